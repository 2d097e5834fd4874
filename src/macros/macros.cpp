// The macro store: slots, names, the scanner swap, macro references and the
// words that report on macros.
#include "macros/macros.h"

#include <cstring>
#include <utility>

#include "core/assign.h"
#include "core/caches.h"
#include "core/driver.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/console.h"
#include "streams/streams.h"

namespace {
// Bumped whenever a slot's name changes or the table is made again: the
// lookups remembered below hang their validity on it.
uint64_t namesEpoch = 1;

// Names looked up lately and the slot each gave, with the table's state.
struct NameMemo {
  // Zero never equals namesEpoch, which starts at 1 and only grows, so an unused entry cannot
  // match.
  uint64_t epoch = 0;
  int lowest = 0;
  int count = 0;
  int slot = 0;
  std::string name;
};
constexpr size_t kNameMemoSize = 8;
NameMemo nameMemo[kNameMemoSize];

// Picks the entry from the length and the first and last bytes: "AB" gives 2*31 + 65*7 + 66 = 583,
// and 583 % 8 = 7. Names that share an entry simply replace each other, since FindMacro compares
// the whole name. The empty name is sent to entry 0 because front() and back() need at least one
// character.
size_t NameMemoEntry(std::string_view name) {
  if (name.empty()) return 0;
  return (name.size() * 31u + static_cast<unsigned char>(name.front()) * 7u +
          static_cast<unsigned char>(name.back())) % kNameMemoSize;
}
}  // namespace

// An empty name becomes an all-blank key, which is how a slot is marked free. Names must be
// changed through here or CreateMacroTable: without the epoch bump, FindMacro and the hints would
// go on giving the old slot.
void SetMacroName(int k, std::string_view name) {
  macros.slots[k].name = MacroKey(name);
  ++namesEpoch;
}

void CreateMacroTable(int count) {
  // Made whole before the old table goes: out of memory keeps the old one.
  std::vector<MacroSlot> slots(static_cast<size_t>(count) + 1);
  for (auto& s : slots) s.name.assign(kMacroNameWidth, ' ');
  // Slot 0 stands for "no macro is current" and is not one of the `count` usable slots, hence the
  // extra element above.
  slots[0].name.assign(kMacroNameWidth, '\0');
  macros.count = count;
  macros.slots = std::move(slots);
  macros.current = 0;
  macros.lowestUserSlot = 1;
  macros.returnStack.clear();
  macros.chaining = false;
  ++namesEpoch;
  NoteTextChanged();
  // Stamped after NoteTextChanged, so that the new slots carry the epoch as it stands after this
  // change.
  for (auto& s : macros.slots) s.changes = textEpoch;
}

// Names are cut or blank-padded to kMacroNameWidth and only a to z are raised, so two names that
// agree in that many characters mean the same macro.
std::string MacroKey(std::string_view name) {
  std::string key(kMacroNameWidth, ' ');
  for (size_t i = 0; i < name.size() && i < kMacroNameWidth; i++) {
    char c = name[i];
    key[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return key;
}

// A slot is free by its name alone, whatever its text. The unsigned cast keeps codes from 128 up
// from counting as negative and thus free.
static bool SlotFree(int k) { return static_cast<unsigned char>(macros.slots[k].name[0]) < '!'; }

namespace {
int SearchMacro(std::string_view name) {
  char key[kMacroNameWidth];
  std::memset(key, ' ', kMacroNameWidth);
  for (size_t i = 0; i < name.size() && i < kMacroNameWidth; i++) {
    char c = name[i];
    key[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  // A blank key would otherwise equal the all-blank name of a free slot.
  if (static_cast<unsigned char>(key[0]) < '!') return 0;  // never a free slot
  for (int k = macros.lowestUserSlot; k <= macros.count; k++) {
    const std::string& stored = macros.slots[k].name;
    if (k > 0 && stored.size() == kMacroNameWidth && std::memcmp(stored.data(), key, kMacroNameWidth) == 0) return k;
  }
  return 0;
}
}  // namespace

// Misses are remembered too, as slot 0. That holds because giving any slot a name bumps namesEpoch
// and so voids the entry.
int FindMacro(std::string_view name) {
  if (!cachesEnabled) return SearchMacro(name);
  NameMemo& memo = nameMemo[NameMemoEntry(name)];
  if (memo.epoch == namesEpoch && memo.lowest == macros.lowestUserSlot && memo.count == macros.count &&
      memo.name == name) {
    return memo.slot;
  }
  const int k = SearchMacro(name);
  memo.epoch = namesEpoch;
  memo.lowest = macros.lowestUserSlot;
  memo.count = macros.count;
  memo.name.assign(name);
  memo.slot = k;
  return k;
}

// The hint does not hold the name, so the caller must keep one hint per fixed name and reset it
// when the name can differ, as PlainStringTerm does when it reads a site anew.
int FindMacroHinted(std::string_view name, MacroHint& hint) {
  if (hint.epoch == namesEpoch && hint.lowest == macros.lowestUserSlot && hint.count == macros.count) {
    return hint.slot;
  }
  hint.slot = FindMacro(name);
  hint.epoch = namesEpoch;
  hint.lowest = macros.lowestUserSlot;
  hint.count = macros.count;
  return hint.slot;
}

int FirstFreeMacro() {
  for (int k = macros.lowestUserSlot < 1 ? 1 : macros.lowestUserSlot; k <= macros.count; k++) {
    if (SlotFree(k)) return k;
  }
  return 0;
}

int FindFreeMacro() {
  const int k = FirstFreeMacro();
  if (k == 0) Fail(kNoMacroMessage);
  return k;
}

// The running macro is refused because its text is in the scanner, not in its slot. A suspended
// one can go: PopReturnRecord passes over records whose slot text is empty.
bool ForgetMacro(int k) {
  if (k == macros.current) return false;
  SetMacroName(k, "");
  SetSlotText(k, std::string());
  macros.slots[k].resume = 0;
  return true;
}

int FindOrCreateMacro(std::string_view name) {
  int k = FindMacro(name);
  if (k) return k;
  k = FindFreeMacro();
  SetMacroName(k, name);
  SetSlotText(k, std::string());
  macros.slots[k].resume = 0;
  return k;
}

std::string MacroName(int slot) {
  if (slot < 1 || slot > macros.count) return "";
  std::string s = macros.slots[slot].name;
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// While a macro runs its slot does not hold its text, so readers should come through here. The
// result is a reference into live storage: copy it before anything changes or swaps the texts.
const std::string& MacroText(int slot) {
  return slot == macros.current ? scan.text : macros.slots[slot].text;
}

// Writes the slot even when k is running; such a text would be thrown away by the next
// HandBackRunningText. SetMacroTextOfSlot handles the running macro.
void SetSlotText(int k, std::string text) {
  macros.slots[k].text = std::move(text);
  NoteSlotTextChanged(k);
}

void SetMacroTextByName(std::string_view name, std::string_view text) {
  SetMacroTextOfSlot(FindOrCreateMacro(name), text);
}

void SetMacroTextOfSlot(int k, std::string_view text) {
  std::string& target = k == macros.current ? scan.text : macros.slots[k].text;
  target.assign(text.data(), text.size());
  NoteSlotTextChanged(k);
  // A text ending in a code above 32 gets a closing line end, so "A" is stored as "A" plus CR. An
  // empty text stays empty, which the engine takes as nothing to run.
  if (!target.empty() && static_cast<unsigned char>(target.back()) > 32) {
    if (target.size() >= kMaxString) Fail("String too long");
    target.push_back('\r');
  }
}

// Leaves macros.current as it was, so the caller must next choose another macro or pop a return
// record. Calling it twice in a row would swap the emptied scanner into the slot and lose the
// text.
void HandBackRunningText() {
  MacroSlot& slot = macros.slots[macros.current];
  slot.resume = scan.pos;
  std::swap(slot.text, scan.text);
  scan.text.clear();
}

// Only the text and macros.current change; the scanner's position and line counts are left for the
// caller to set. A number out of range selects slot 0.
void SwitchScannerToMacro(int k) {
  if (k < 0 || k > macros.count) k = 0;
  HandBackRunningText();
  macros.current = k;
  std::swap(macros.slots[k].text, scan.text);
}

namespace {
std::string refName;

// A reference to the macro named refName (after no stream had that name).
Flow MacroReference() {
  if (vars.deleteMode) {
    int k = FindMacro(refName);
    if (k == 0) return Flow::Next;
    if (!ForgetMacro(k)) {
      ConBell();
      OutMessage(kForgetRunningMessage);
    }
    return Flow::Next;
  }
  int k = FindOrCreateMacro(refName);
  core.str = MacroText(k);
  core.vtype = kTypeString;
  // The record names the target (name, length, kind code), so that an assignment mark after the
  // reference can store into this macro. Without a mark the text is the value.
  ArgRecord().assign(refName);
  Push16(ArgRecord(), static_cast<int>(refName.size()));
  ArgRecord().push_back(static_cast<char>(kTargetMacro));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

void UpperInPlace(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

// A name right after the marker is only skipped when execution passes it. After a blank the label
// is an ordinary term, which is run and leaves its value.
Flow LabelMark() {
  TakeChar();  // '>'
  int c = PeekChar();
  if (c > 32) {
    NameToken();
    return Flow::Next;
  }
  NextTerm();
  return ValueProduced();
}

Flow Colon(int) {
  int c = PeekChar();
  if (c == '>') return LabelMark();
  if (c == '#') return StreamReferenceByDesignator();
  if (c <= ' ' || c == '!' || c == '_' || c == '@' || c == '.' || c == '(' || c == '$') {
    NextTerm();
    // A value flagged as both string and number, but with an empty string, counts as a stream
    // number, not as a name.
    const bool byName = (core.vtype & kTypeString) && !((core.vtype & kTypeNumber) && core.str.empty());
    if (!byName) {
      if (core.vtype & kTypeNumber) return StreamReference(StreamOfValue());
      Fail("Argument error");
    }
    refName = core.str;
    UpperInPlace(refName);
  } else {
    NameTokenInto(refName);
    UpperInPlace(refName);
  }
  // A name is a stream's before it is a macro's.
  if (int stream = FindStream(refName)) return StreamReference(stream);
  return MacroReference();
}

// ---- words -------------------------------------------------------------------
Flow CMACRO() { return ProduceNumber(macros.current); }
Flow MACROS() { return ProduceNumber(macros.count); }
Flow FREEMACROS() {
  int n = 0;
  for (int k = 1; k <= macros.count; k++) n += SlotFree(k);
  return ProduceNumber(n);
}

Flow MACID() {
  NextTerm();
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    // Rounding comes before the range test, so 2.5 means slot 2; NaN fails both comparisons and
    // gives the empty name.
    core.str = (r >= 1 && r <= macros.count) ? MacroName(static_cast<int>(r)) : "";
    core.vtype = kTypeString;
    return ValueProduced();
  }
  return ProduceNumber(FindMacro(core.str));
}

Flow MPOS() {
  NextTerm();
  int k;
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    k = (r >= 0 && r <= macros.count) ? static_cast<int>(r) : -1;
  } else {
    k = FindMacro(core.str);
  }
  if (k < 0) return ProduceNumber(0);
  // The slot's resume is only brought up to date when the macro is left or makes a call, so the
  // running one's position comes from the scanner.
  return ProduceNumber(k == macros.current ? scan.pos : macros.slots[k].resume);
}
}  // namespace

Flow PathNameFrom(int first) {
  // The name's first character has already been taken, so the name starts one position back.
  const int start = scan.pos - 1;
  while (!IsNameEnd(PeekChar())) TakeChar();
  refName.assign(scan.text, start, scan.pos - start);
  UpperInPlace(refName);
  if (int stream = FindStream(refName)) return StreamReference(stream);
  return MacroReference();
}

void InstallMacroActions() {
  SetAction(':', Colon);
  hooks.abortReport = MacroAbortReport;
  hooks.endOfText = MacroEndOfText;
  hooks.switchScannerToMacro = SwitchScannerToMacro;
  hooks.handBackRunningText = HandBackRunningText;
  hooks.pathNameFrom = PathNameFrom;
}

constexpr WordEntry kMacroWords[] = {
    {"CMACRO", CMACRO}, {"MACROS", MACROS}, {"FREEMACROS", FREEMACROS}, {"MACID", MACID},
    {"MPOS", MPOS},
};

WordFamily MacroWords() { return kMacroWords; }

#include "variables/variables.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/assign.h"
#include "core/caches.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/fused.h"
#include "core/fused_strings.h"
#include "core/hooks.h"
#include "core/literals.h"
#include "core/numtext.h"
#include "core/operators.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/memory.h"
#include "variables/trace.h"

namespace {
// Names resolved lately, by a hash of the name, each with its table's change
// count at the time: a loop that names the same variables again finds them
// without a search. Any creation, removal or recreation in a table changes
// its count and so drops that table's entries.
struct LookupHint {
  std::string name;
  int index = 0;
  // -1 is no VarType, so an unused slot cannot match.
  int type = -1;
  unsigned generation = 0;
};
constexpr size_t kHintSlots = 256;
LookupHint lookupHints[kHintSlots];

// The last name each table was asked for, while the table has not changed:
// an assignment that names the variable its statement has just read finds
// it without hashing the name.
struct LastLookup {
  unsigned generation = 0;
  int index = 0;
  uint8_t len = 0;
  char name[40];
};
LastLookup lastLookup[kVarTypeCount];

// Remembers the name for KnownVariable. A name too long for the buffer sets index 0, which
// KnownVariable takes as no entry, so the previous name is not kept by mistake.
void NoteLastLookup(VarType type, std::string_view name, int index) {
  LastLookup& m = lastLookup[type];
  if (name.size() > sizeof m.name) {
    m.index = 0;
    return;
  }
  m.generation = tableGeneration[type];
  m.index = index;
  m.len = static_cast<uint8_t>(name.size());
  std::memcpy(m.name, name.data(), name.size());
}

// An FNV-1a hash with the type mixed into its start value. The upper bits are folded down before
// the mask, which works as a remainder only because kHintSlots is a power of two.
size_t HintSlot(VarType type, std::string_view name) {
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(type);
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return (h ^ (h >> 15)) & (kHintSlots - 1);
}
}  // namespace

namespace {
constexpr const char* kSigils[kVarTypeCount] = {"_", "__", ".", "..", "$"};
constexpr int kTypeNumbers[kVarTypeCount] = {1, 2, 3, 4, 6};

char* NameAt(VarTable& t, int i) { return t.names[static_cast<size_t>(i)].bytes; }

// Puts the name into entry 0, padded with blanks to the full width. Longer names are cut, so two
// names that agree in their first 32 bytes, sigil included, mean the same variable.
void SetKey(VarTable& t, std::string_view name) {
  char* key = NameAt(t, 0);
  std::memset(key, ' ', kVarNameWidth);
  std::memcpy(key, name.data(), name.size() < kVarNameWidth ? name.size() : kVarNameWidth);
}

// Moves entries [from, from + n) of every column to `to` in one step each
// (the ranges may overlap, and `to` may lie in the room on either side). A
// text holder is a block pointer and a length and is carried whole by its
// bytes; the caller fills or clears the place it left without destroying
// what was there. Holders outside the entries are always empty.
void MoveEntries(VarTable& t, int to, int from, int n) {
  if (n <= 0) return;
  std::memmove(t.names.data() + to, t.names.data() + from, static_cast<size_t>(n) * sizeof(VarName));
  std::memmove(t.numbers.data() + to, t.numbers.data() + from, static_cast<size_t>(n) * sizeof(double));
  static_assert(std::is_standard_layout_v<SharedText> && sizeof(VarName) == kVarNameWidth);
  std::memmove(static_cast<void*>(t.strings.data() + to), static_cast<const void*>(t.strings.data() + from),
               static_cast<size_t>(n) * sizeof(SharedText));
}

void Rebase(VarTable& t, int by) {
  t.names.Rebase(by);
  t.numbers.Rebase(by);
  t.strings.Rebase(by);
  t.first += by;
}

void EmptyHolder(VarTable& t, int i) { new (t.strings.data() + i) SharedText(); }

// Puts the entries back in the middle of the room, when the side an entry
// would move into has none left.
void Recenter(VarTable& t) {
  const int by = t.room / 2 - t.first;
  if (by == 0) return;
  MoveEntries(t, by, 0, t.capacity + 1);
  Rebase(t, by);
  // The places the entries left that are now outside them.
  if (by > 0) {
    for (int i = -by; i < 0; i++) EmptyHolder(t, i);
  } else {
    for (int i = t.capacity + 1; i <= t.capacity - by; i++) EmptyHolder(t, i);
  }
}

void BlankEntry(VarTable& t, int i) {
  std::memset(NameAt(t, i), ' ', kVarNameWidth);
  t.numbers[static_cast<size_t>(i)] = 0.0;
}
}  // namespace

const char* VarSigil(VarType type) { return kSigils[type]; }
int VarTypeNumber(VarType type) { return kTypeNumbers[type]; }

namespace {
VarTable NewVarTable(int capacity) {
  VarTable t;
  t.capacity = capacity;
  t.count = 0;
  t.room = capacity + 2;
  t.first = t.room / 2;
  const size_t size = static_cast<size_t>(capacity) + 1 + static_cast<size_t>(t.room);
  VarName blank;
  std::memset(blank.bytes, ' ', kVarNameWidth);
  t.names.Make(size, static_cast<size_t>(t.first), blank);
  t.numbers.Make(size, static_cast<size_t>(t.first), 0.0);
  t.strings.Make(size, static_cast<size_t>(t.first), SharedText());
  return t;
}
}  // namespace

// The new tables are made whole before any replaces its old one, so running
// out of memory (std::bad_alloc) keeps every old table.
void CreateVarTables(const VarType* types, int n, int capacity) {
  std::vector<VarTable> fresh;
  fresh.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) fresh.push_back(NewVarTable(capacity));
  for (int i = 0; i < n; i++) {
    // The count moves before the table is replaced, so indexes cached for the old table stop
    // matching.
    tableGeneration[types[i]]++;
    vars.tables[types[i]] = std::move(fresh[static_cast<size_t>(i)]);
  }
}

void CreateVarTable(VarType type, int capacity) { CreateVarTables(&type, 1, capacity); }

void CreateAllVarTables(int capacity) {
  for (int i = 0; i < kVarTypeCount; i++) CreateVarTable(static_cast<VarType>(i), capacity);
  vars.index = 0;
  vars.resolvedName.clear();
  vars.deleteMode = false;
}

// Leaves the padded name in entry 0 even when nothing is found; CreateVariable copies it from
// there.
int FindVariable(VarType type, std::string_view name) {
  VarTable& t = vars.tables[type];
  SetKey(t, name);
  return SortedNameSearch(reinterpret_cast<const uint8_t*>(t.names.data()), t.count);
}

int LookupOrCreate(VarType type, std::string_view name) {
  if (!cachesEnabled) {
    int found = FindVariable(type, name);
    return found ? found : CreateVariable(type, name);
  }
  LookupHint& hint = lookupHints[HintSlot(type, name)];
  // The slot is shared by all names with the same hash, so type and name are compared as well as
  // the change count.
  if (hint.type == type && hint.generation == tableGeneration[type] && hint.name == name) {
    NoteLastLookup(type, name, hint.index);
    return hint.index;
  }
  int found = FindVariable(type, name);
  if (!found) found = CreateVariable(type, name);
  hint.name.assign(name);
  hint.index = found;
  hint.type = type;
  // Read after the creation, which moves the count. A count taken before it would make the new
  // hint stale at once.
  hint.generation = tableGeneration[type];
  NoteLastLookup(type, name, found);
  return found;
}

// Answers only from the last name noted for the table. 0 means not known here, not that the
// variable is absent, so the caller still has to search.
int KnownVariable(VarType type, const char* name, size_t n) {
  const LastLookup& m = lastLookup[type];
  if (m.index == 0 || m.generation != tableGeneration[type] || m.len != n) return 0;
  for (size_t i = 0; i < n; i++) {
    if (m.name[i] != name[i]) return 0;  // names are short: no call
  }
  return m.index;
}

int CreateVariable(VarType type, std::string_view name) {
  VarTable& t = vars.tables[type];
  tableGeneration[type]++;
  if (t.count >= t.capacity) {
    std::string msg(name);
    msg += ": insufficient allocation";
    Fail(msg);
  }
  // The new entry goes after every name that does not sort after it.
  int low = 1, high = t.count + 1;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (std::memcmp(NameAt(t, 0), NameAt(t, mid), kVarNameWidth) < 0) high = mid;
    else low = mid + 1;
  }
  const int pos = low;
  // The free entry's text holder (with the block it may keep) becomes the
  // new entry's.
  SharedText spare(std::move(t.strings[static_cast<size_t>(t.count) + 1]));
  if (pos < t.count + 1 - pos) {
    // Entries 0 to pos - 1 move down one place; the last free entry leaves.
    if (t.first == 0) Recenter(t);
    SharedText leaving(std::move(t.strings[static_cast<size_t>(t.capacity)]));
    MoveEntries(t, -1, 0, pos);
    Rebase(t, -1);
  } else {
    MoveEntries(t, pos + 1, pos, t.count + 1 - pos);
  }
  t.count++;
  std::memcpy(NameAt(t, pos), NameAt(t, 0), kVarNameWidth);
  t.numbers[static_cast<size_t>(pos)] = 0.0;
  new (&t.strings[static_cast<size_t>(pos)]) SharedText(std::move(spare));
  t.strings[static_cast<size_t>(pos)].clear();
  return pos;
}

void RemoveVariable(VarType type, int index) {
  VarTable& t = vars.tables[type];
  tableGeneration[type]++;
  if (index < 1 || index > t.count) return;
  // The entry's text holder becomes the new last free entry's.
  SharedText gone(std::move(t.strings[static_cast<size_t>(index)]));
  int freed;
  if (index < t.count - index) {
    // Entries 0 to index - 1 move up one place; a free entry comes in last.
    if (t.first == t.room) Recenter(t);
    MoveEntries(t, 1, 0, index);
    Rebase(t, 1);
    EmptyHolder(t, -1);
    freed = t.capacity;
  } else {
    MoveEntries(t, index, index + 1, t.count - index);
    freed = t.count;
  }
  BlankEntry(t, freed);
  new (t.strings.data() + freed) SharedText(std::move(gone));
  t.strings[static_cast<size_t>(freed)].clear();
  t.count--;
}

std::string VariableName(VarType type, int n) {
  VarTable& t = vars.tables[type];
  // Entry 0 is allowed and gives the last search key; entries above the count are blank and give
  // an empty name.
  if (n < 0 || n > t.capacity) return "";
  std::string s(NameAt(t, n), kVarNameWidth);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// An index outside the used entries is ignored.
void StoreString(int index, std::string_view text) {
  VarTable& t = vars.tables[kStringVar];
  if (index >= 1 && index <= t.count) t.strings[index] = text;
}

// The index must come from a lookup in this same table. The value is converted on storing, so a
// read needs no conversion: 2.5 stored as SHORT or LONG reads back as 2.
void StoreNumber(VarType type, int index, double v) {
  VarTable& t = vars.tables[type];
  switch (type) {
    case kShortVar: t.numbers[index] = Round16(v); break;
    case kLongVar: t.numbers[index] = Round32(v); break;
    case kSingleVar: t.numbers[index] = static_cast<float>(v); break;
    default: t.numbers[index] = v; break;
  }
}

namespace {
std::string nameBuffer;  // reused: no allocation per reference

// The names read at each site of a text, with the variable they resolved
// to while the table has not changed since.
struct NameSite {
  // The key ties the entry to a macro, a position and a text length; the type is kept apart and
  // compared separately.
  SiteKey key;
  int end = 0;
  int type = -1;
  unsigned generation = 0;
  int index = 0;
  std::string name;
};
constexpr int kNameSiteBits = 10;
NameSite nameSites[1 << kNameSiteBits];

}  // namespace

void ResolveByPosition(VarType type, int n) {
  VarTable& t = vars.tables[type];
  vars.index = n;
  const char* stored = NameAt(t, n);
  // Names are short: the blanks after them are passed eight at a time.
  size_t len = kVarNameWidth;
  while (len >= 8 && std::memcmp(stored + len - 8, "        ", 8) == 0) len -= 8;
  while (len > 0 && stored[len - 1] == ' ') len--;
  vars.resolvedName.assign(stored, len);
  // The stored name, looked up, gives this entry again: an assignment
  // through it finds the slot without a search.
  if (cachesEnabled) NoteLastLookup(type, vars.resolvedName, n);
}

namespace {
// Resolves a reference whose sigil has been taken; returns the index.
int Resolve(VarType type) {
  vars.index = 0;
  VarTable& t = vars.tables[type];
  int c = PeekChar();
  bool byPosition = false;
  double position = 0;
  if (c == '#' || c == '(') {
    const bool wasDeleting = vars.deleteMode;
    vars.deleteMode = false;
    if (c == '#') {
      TakeChar();
      NextTerm();
      vars.deleteMode = wasDeleting;
      if (!(core.vtype & kTypeNumber)) Fail("Non-existent variable");
      byPosition = true;
      position = core.num;
    } else {
      LastValueOfArgument(Argument());
      vars.deleteMode = wasDeleting;
      if (core.vtype & kTypeNumber) {
        byPosition = true;
        position = core.num;
      } else if (core.vtype & kTypeString) {
        nameBuffer.clear();
        if (core.str.empty() || core.str[0] != kSigils[type][0]) nameBuffer = kSigils[type];
        nameBuffer += core.str;
      } else {
        Fail("Non-existent variable");
      }
    }
  } else if (cachesEnabled && !scan.echo) {
    const int start = scan.pos;
    NameSite& site = nameSites[SiteHash(macros.current, start, kNameSiteBits)];
    if (site.key.Matches(macros.current, start, scan.text.size()) && site.type == type &&
        site.generation == tableGeneration[type]) {
      TakeRunWithoutControls(site.end);
      NoteResolvedVariable(site.index, site.name);
      return vars.index;
    }
    const int n = static_cast<int>(scan.text.size());
    int end = start;
    while (end < n) {
      int ch = static_cast<unsigned char>(scan.text[end]);
      if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) break;
      end++;
    }
    nameBuffer.assign(kSigils[type]);
    nameBuffer.append(scan.text, static_cast<size_t>(start), static_cast<size_t>(end - start));
    TakeRunWithoutControls(end);
    vars.index = LookupOrCreate(type, nameBuffer);
    vars.resolvedName = nameBuffer;
    site.key.Set(macros.current, start, scan.text.size());
    site.end = end;
    site.type = type;
    site.generation = tableGeneration[type];
    site.index = vars.index;
    site.name = nameBuffer;
    return vars.index;
  } else {
    // Letters and digits are no control characters: taken in one step
    // (one by one only when they are echoed).
    const int n = static_cast<int>(scan.text.size());
    int end = scan.pos;
    while (end < n) {
      int ch = static_cast<unsigned char>(scan.text[end]);
      if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) break;
      end++;
    }
    nameBuffer.assign(kSigils[type]);
    nameBuffer.append(scan.text, static_cast<size_t>(scan.pos), static_cast<size_t>(end - scan.pos));
    if (scan.echo) {
      while (scan.pos < end) TakeChar();
    } else {
      TakeRunWithoutControls(end);
    }
  }
  if (byPosition) {
    double r = RoundHalfEven(position);
    if (!(r >= 1 && r <= t.count)) Fail("Non-existent variable");
    ResolveByPosition(type, static_cast<int>(r));
    return vars.index;
  }
  vars.index = LookupOrCreate(type, nameBuffer);
  vars.resolvedName = nameBuffer;
  return vars.index;
}

void WriteOriginRecord(const std::string& name, int code) { WriteVariableOrigin(ArgRecord(), name, code); }

// The value of a numeric variable, as a reference reads it.
void LoadNumber(VarType type, int index) {
  core.num = vars.tables[type].numbers[static_cast<size_t>(index)];
  core.str.clear();
  core.vtype = kTypeNumber;
}

Flow VariableReference(VarType type) {
  Flow fused;
  if (type == kStringVar && FusedStringTarget(fused)) return fused;
  if (FusedAssignment(type, fused)) return fused;
  int index = Resolve(type);
  if (vars.deleteMode) {
    RemoveVariable(type, index);
    return Flow::Next;
  }
  if (type == kStringVar) {
    core.str = vars.tables[type].strings[index];
    core.vtype = kTypeString;
  } else {
    LoadNumber(type, index);
  }
  if (TraceOn()) TraceValue();
  WriteOriginRecord(vars.resolvedName, VarTargetCode(type));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

// One underscore means SHORT and two mean LONG, so _N and __N are separate variables.
Flow Underscore(int) {
  if (PeekChar() == '_') {
    TakeChar();
    return VariableReference(kLongVar);
  }
  return VariableReference(kShortVar);
}

// The next character decides. A digit makes .5 a number, so a bare SINGLE name cannot begin with a
// digit, while ..5 does name a DOUBLE. A backslash after one or two dots begins a path.
Flow Dot(int) {
  int c = PeekChar();
  if (c >= '0' && c <= '9') return DecimalNumberFrom('.');
  if (c == '\\' || (c == '.' && PeekAt(1) == '\\')) return PathNameFrom('.');
  if (c == '.') {
    TakeChar();
    return VariableReference(kDoubleVar);
  }
  return VariableReference(kSingleVar);
}

Flow Dollar(int) {
  if (PeekChar() > 32) return VariableReference(kStringVar);
  return StringPrefix();
}

}  // namespace

// Tests a site as Resolve does but takes nothing from the text. On success, name points into the
// cache slot, so its text holds only until another site fills that slot; on failure the outputs
// are untouched.
bool PeekNameSite(VarType type, int pos, int& end, int& index, const std::string*& name) {
  const NameSite& site = nameSites[SiteHash(macros.current, pos, kNameSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size()) || site.type != type ||
      site.generation != tableGeneration[type]) {
    return false;
  }
  end = site.end;
  index = site.index;
  name = &site.name;
  return true;
}

void LoadVariableValue(VarType type, int index, const std::string& name) {
  NoteResolvedVariable(index, name);
  LoadNumber(type, index);
  WriteOriginRecord(name, VarTargetCode(type));
}

namespace {
// ---- cell references ---------------------------------------------------------
Flow CellReference(int) {
  int kind = 3;
  int c = PeekChar();
  if (c == '#') {
    TakeChar();
    kind = 1;
  } else if (c == '$') {
    TakeChar();
    kind = 2;
  }
  double plane = core.plane, level = PlaneLevel(core.plane);
  if (PeekChar() == '(') {
    Argument();
    const std::string& rec = ArgRecord();
    double n1 = 0, n2 = 0;
    size_t p = rec.size();
    if (p >= 18 && static_cast<unsigned char>(rec[p - 1]) == kTagNumber &&
        static_cast<unsigned char>(rec[p - 10]) == kTagNumber) {
      std::memcpy(&n2, rec.data() + p - 9, 8);
      std::memcpy(&n1, rec.data() + p - 18, 8);
    } else {
      Fail("Argument error");
    }
    plane = n1;
    level = n2;
  }
  plane = RoundHalfEven(plane);
  level = RoundHalfEven(level);
  if (!(plane >= kLowestPlane && plane <= core.highPlane && level >= 0 && level <= core.highLevel)) {
    Fail("Plane or Level exceeds bounds");
  }
  const int pl = static_cast<int>(plane), lv = static_cast<int>(level);
  const int index = CellIndex(pl, lv);
  ArgRecord().clear();
  if (kind & 1) core.num = AccOf(index);
  if (kind & 2) core.str = AccStrOf(index); else core.str.clear();
  core.vtype = kind;
  if (TraceOn()) TraceValue();
  if (kind & 1) {
    Push16(ArgRecord(), pl);
    Push16(ArgRecord(), lv);
    ArgRecord().push_back(static_cast<char>(kTargetNumCell));
  }
  if (kind & 2) {
    Push16(ArgRecord(), pl);
    Push16(ArgRecord(), lv);
    ArgRecord().push_back(static_cast<char>(kTargetStrCell));
  }
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

// ---- words ---------------------------------------------------------------------
VarType TypeSelector() {
  // A type can be given by its sigil or its number: "$" and 6 both select the STRING table, and 5
  // selects none. A string that is no sigil still gets a chance through its numeric part.
  NextTerm();
  if (core.vtype & kTypeString) {
    for (int i = 0; i < kVarTypeCount; i++)
      if (core.str == kSigils[i]) return static_cast<VarType>(i);
  }
  // A parenthesized number, VARS(1), comes back with a string part too.
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    for (int i = 0; i < kVarTypeCount; i++)
      if (r == kTypeNumbers[i]) return static_cast<VarType>(i);
  }
  Fail("Bad variable type");
}

// Gives the entries in use, which is also the highest position a # reference accepts; VARS gives
// the room allotted.
Flow LASTVAR() {
  SetNumber(vars.tables[TypeSelector()].count);
  return ValueProduced();
}

Flow VARS() {
  SetNumber(vars.tables[TypeSelector()].capacity);
  return ValueProduced();
}

// The term's own value is dropped. It is evaluated for the index and name its variable reference
// leaves behind.
Flow VARID() {
  NextTerm();
  core.str = vars.resolvedName;
  core.num = vars.index;
  core.vtype = kTypeBoth;
  return ValueProduced();
}

// Removes the listed items one at a time. Later entries move up after each removal, so FORGET
// _#1,_#1 takes out the first two SHORT variables.
Flow FORGET() {
  for (;;) {
    // One item is dispatched; its handler removes instead of reading.
    vars.deleteMode = true;
    DispatchOneToken();
    vars.deleteMode = false;
    if (PeekChar() != ',') break;
    TakeChar();
  }
  return Flow::Next;
}
}  // namespace

void InstallVariableActions() {
  SetAction('_', Underscore);
  SetAction('.', Dot);
  SetAction('$', Dollar);
  SetAction('@', CellReference);
  hooks.knownVariable = KnownVariable;
  hooks.noteLookup = [](VarType type, const char* name, size_t n, int index) {
    NoteLastLookup(type, std::string_view(name, n), index);
  };
  hooks.peekNameSite = PeekNameSite;
  hooks.loadVariableValue = LoadVariableValue;
  hooks.resolveByPosition = ResolveByPosition;
}

constexpr WordEntry kVariableWords[] = {
    {"LASTVAR", LASTVAR}, {"VARS", VARS}, {"VARID", VARID}, {"FORGET", FORGET},
};

WordFamily VariableWords() { return kVariableWords; }

// The macro engine: entering and leaving macros, the return stack, labels and
// their search, the control words, the end of a text and the loop words.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "core/assign.h"
#include "core/caches.h"
#include "core/compiled.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/fused.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "macros/macros.h"
#include "platform/memory.h"

namespace {
constexpr size_t kRecordSize = 8;

int ReadField(const std::string& s, size_t at) {
  int16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}
}  // namespace

void PushReturnRecord() {
  if (macros.returnStack.size() + kRecordSize > kMaxString) Fail("Calls nested too deeply");
  macros.slots[macros.current].resume = scan.pos;
  // The four 16-bit fields appended in one step.
  const int16_t record[4] = {static_cast<int16_t>(scan.line), static_cast<int16_t>(scan.col),
                             static_cast<int16_t>(scan.pos), static_cast<int16_t>(macros.current)};
  static_assert(sizeof record == kRecordSize);
  macros.returnStack.append(reinterpret_cast<const char*>(record), kRecordSize);
}

namespace {
// Drops the last record without going there.
void DropReturnRecord() {
  if (macros.returnStack.size() >= kRecordSize) macros.returnStack.resize(macros.returnStack.size() - kRecordSize);
}

// Every text that ran is back in its slot by now: no macro is current, so
// that nothing hands the empty scanner back over a macro's text.
[[noreturn]] void RunIsOver() {
  macros.current = 0;
  ThrowTransfer(TransferKind::RunEnd);
}
}  // namespace

void PopReturnRecord() {
  for (;;) {
    if (macros.returnStack.size() < kRecordSize) RunIsOver();
    const size_t at = macros.returnStack.size() - kRecordSize;
    // The four 16-bit fields read in one step.
    int16_t record[4];
    std::memcpy(record, macros.returnStack.data() + at, kRecordSize);
    const int line = record[0];
    const int col = record[1];
    const int pos = static_cast<uint16_t>(record[2]);
    const int k = record[3];
    macros.returnStack.resize(at);
    if (k < 0 || k > macros.count) continue;
    macros.current = k;
    if (macros.slots[k].text.empty()) continue;  // removed while suspended
    std::swap(macros.slots[k].text, scan.text);
    scan.line = line;
    scan.col = col;
    scan.pos = pos > static_cast<int>(scan.text.size()) ? static_cast<int>(scan.text.size()) : pos;
    return;
  }
}

namespace {
// A macro whose text opens with "#!" (a macro file run as a command, as in
// #!/usr/bin/env qz) runs as if that line were empty: the scanner starts at
// its line end, so the line counts stay as they are.
void SkipCommandLine() {
  if (macros.current == 0 || scan.pos != 0 || scan.text.size() < 2 || scan.text[0] != '#' || scan.text[1] != '!') {
    return;
  }
  const size_t end = scan.text.find_first_of("\r\n");
  scan.pos = static_cast<int>(end == std::string::npos ? scan.text.size() : end);
}
}  // namespace

void EnterMacroTop(int k) {
  HandBackRunningText();
  macros.current = k;
  scan.pos = 0;
  scan.line = 0;
  scan.col = 0;
  if (macros.slots[k].text.empty()) {
    PopReturnRecord();
    return;
  }
  std::swap(macros.slots[k].text, scan.text);
  SkipCommandLine();
}

void MacroEndOfText(bool ranPast) {
  const int end = static_cast<int>(scan.text.size());
  const bool record = passRecording && ranPast && scan.pos == end && !macros.chaining;
  if (ranPast) StepBackAtEnd();
  if (macros.current == 0) ThrowTransfer(TransferKind::LineEnd);
  const int from = macros.current;
  HandBackRunningText();
  if (record) {
    PopReturnRecord();
    // The end of the text taken as a token.
    RecordJump(kEndReturnJump, from, end, end, macros.current, scan.pos, 1);
    return;
  }
  if (macros.chaining) {
    for (int k = macros.current + 1; k <= macros.count; k++) {
      if (!macros.slots[k].text.empty()) {
        macros.current = k;
        scan.pos = scan.line = scan.col = 0;
        std::swap(macros.slots[k].text, scan.text);
        SkipCommandLine();
        return;
      }
    }
  }
  PopReturnRecord();
}

void RunMacroFromTop(int k) {
  macros.current = 0;
  scan.text.clear();
  EnterMacroTop(k);
  for (;;) TokenLoop();
}

namespace {
// ---- argument forms -------------------------------------------------------------
// The conditional prefix: a '{' right after the word.
int ConditionFlag() {
  if (PeekChar() != '{') return -1;
  NextTerm();
  return (core.vtype & kTypeNumber) ? Round16(core.num) : 0;
}

// A scanner state the label search leaves.
struct ScanPoint {
  int pos = 0, cur = -1, col = 0, line = 0, prevLine = 0, prevCol = 0;
  int tokStart = -1, tokLen = 0;  // tokStart -1: no name token read yet
};

// Where the literal read at a site of a text begins and ends: its opening
// and closing quotes and the position after the blank that follows.
struct LiteralSite {
  SiteKey key;
  int open = 0, close = 0, end = 0;
  bool blanks = false;  // other blanks follow `end`, taken as the value's end takes them
  MacroHint macro;  // the macro the literal names, for GOSUB and GOTO
  // For CALL and JUMP: the search of the literal's label in this same text,
  // and where it left the scanner (valid with the key: the text is unchanged).
  bool searched = false;
  bool found = false;
  ScanPoint point;
};
constexpr int kLiteralSiteBits = 8;
constexpr uintptr_t kLiteralStackMargin = 16384;
LiteralSite literalSites[1 << kLiteralSiteBits];

// The shape of a plain literal term at the position, read from the text:
// false when the text holds another shape there.
bool ReadPlainLiteral(LiteralSite& site) {
  const char* t = scan.text.data();
  const size_t n = scan.text.size();
  size_t p = static_cast<size_t>(scan.pos);
  if (p < n && t[p] == ' ') p++;
  if (p >= n || (t[p] != '"' && t[p] != '`')) return false;
  const char quote = t[p];
  size_t q = p + 1;
  while (q < n && t[q] != quote && static_cast<unsigned char>(t[q]) > 13) q++;
  if (q >= n || t[q] != quote) return false;
  size_t e = q + 1;
  if (e >= n) return false;
  bool blanks = false;
  if (static_cast<unsigned char>(t[e]) <= 32) {
    if (t[e] == ' ' && e + 1 < n && static_cast<unsigned char>(t[e + 1]) > 32) {
      e++;
    } else {
      // A line end, a tab, several blanks: the value's end takes them one by
      // one (up to the text's end, where it steps back); a '%' after them
      // is a hold.
      size_t b = e;
      while (b < n && static_cast<unsigned char>(t[b]) <= 32) b++;
      if (b < n && t[b] == '%') return false;
      blanks = true;
    }
  }
  if (!blanks && t[e] == '%') return false;
  site.open = static_cast<int>(p);
  site.close = static_cast<int>(q);
  site.end = static_cast<int>(e);
  site.blanks = blanks;
  return true;
}

// The next term when it is a plain string literal: NextTerm's road taken in
// one step, for a quote at the position or after one space, no character of
// 13 or less up to the closing quote, and after it blanks (taken as the
// plain road takes them) up to a character that is not '%' or to the end of
// the text. Nothing on that road can act
// then but the scanner and the value (no control effect, no echo, no
// monitor, no hold to release, the nesting below its limit). Gives the
// literal's site; nullptr, with nothing taken, for any other shape: the
// caller takes the plain road then.
LiteralSite* PlainStringTerm() {
  // The nested token loop's own checks: the nesting, the native stack (with
  // room for the frame it would add) and the break key's poll, which stays
  // on its count.
  if (!cachesEnabled || scan.echo || monitorActive || core.nesting >= kMaxNesting ||
      ((tokenPollCounter + 1) & 63) == 0 || CurrentCell().percentHold != 0 ||
      reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + kLiteralStackMargin) {
    return nullptr;
  }
  LiteralSite& site = literalSites[SiteHash(macros.current, scan.pos, kLiteralSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size())) {
    if (!ReadPlainLiteral(site)) return nullptr;
    site.key.Set(macros.current, scan.pos, scan.text.size());
    site.macro = MacroHint();
    site.searched = false;
  }
  const char* t = scan.text.data();
  const int p = site.open, q = site.close, e = site.end;
  // Emptied, then appended to: the register keeps its own block, and an
  // append costs less than a replace.
  core.str.clear();
  core.str.append(std::string_view(t + p + 1, static_cast<size_t>(q - p - 1)));
  core.vtype = kTypeString;
  TakeRunWithoutControls(e);
  if (site.blanks) SkipBlanks();
  ++tokenPollCounter;
  return &site;
}

std::string macroName;

void MacroNameArgument() {
  if (!PlainStringTerm()) LastValueOfArgument(Argument());
  if (core.vtype & kTypeNumber) {
    double r = RoundHalfEven(core.num);
    macroName = (r >= 1 && r <= macros.count) ? MacroName(static_cast<int>(r)) : "";
  } else if (core.vtype & kTypeString) {
    macroName = core.str;
    for (char& c : macroName)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  } else {
    macroName.clear();
  }
}

struct Label {
  bool numeric = false;
  double number = 0;
  bool exactlyNumber = false;
  std::string own;
  std::string_view text;  // `own`, or the value register while nothing can change it
};

// The label the value names; its text is the value register's own bytes
// (`inPlace`, for a caller that changes no value before the search) or a copy.
void LabelOfValue(Label& l, bool inPlace) {
  if (core.vtype & kTypeNumber) {
    l.numeric = true;
    l.number = Round16(core.num);
    l.exactlyNumber = core.vtype == kTypeNumber;
    l.own.clear();
    l.text = l.own;
  } else {
    l.numeric = false;
    l.number = 0;
    l.exactlyNumber = false;
    if (inPlace) {
      l.text = std::string_view(core.str);
    } else {
      l.own.assign(std::string_view(core.str));
      l.text = l.own;
    }
  }
}

// Reads the label argument (a copy of its text).
void LabelArgument(Label& l) {
  if (!PlainStringTerm()) NextTerm();
  LabelOfValue(l, false);
}

// Reads a label's token at the position (the marker has been taken).
// Returns true for a number token. A blank after the marker introduces a
// number or a string literal; the search reads it without running anything.
bool ReadLabelToken(double& number, std::string& text) {
  int c = PeekChar();
  if (c > 32) {
    NameTokenInto(text);
    return false;
  }
  while (!AtEnd() && PeekChar() <= 32) TakeChar();
  c = PeekChar();
  if (c == '"' || c == '`') {
    TakeChar();
    while (!AtEnd()) {
      int ch = TakeChar();
      if (ch == c) break;
      text.push_back(static_cast<char>(ch));
    }
    return false;
  }
  if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
    std::string buf(1, ' ');
    if (c == '-') {
      buf[0] = '-';
      TakeChar();
    }
    while (!AtEnd()) {
      int ch = PeekChar();
      if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == ',')) break;
      TakeChar();
      if (ch != ',') buf.push_back(static_cast<char>(ch));
    }
    buf.push_back('A');
    number = ConvertNumberBuffer(buf);
    return true;
  }
  NameTokenInto(text);
  return false;
}

// A label's token as the search reads it.
struct LabelToken {
  int ordinal = 0;
  bool isNumber = false;
  double value = 0;
  std::string text;
};

bool Matches(const Label& label, const LabelToken& t) {
  if (label.numeric) return t.isNumber ? t.value == label.number : t.ordinal == label.number;
  return !t.isNumber && t.text == label.text;
}

// Takes characters up to and including the next label's token, skipping
// strings and comments; false when the text runs out first.
bool ScanToNextLabel(LabelToken& t) {
  for (;;) {
    int c = PeekChar();
    if (c < 0) return false;
    TakeChar();
    if (c == '"' || c == '`') {
      while (!AtEnd() && TakeChar() != c) {
      }
    } else if (c == '*' && PeekChar() == '*') {
      TakeChar();
      while (!AtEnd()) {
        if (TakeChar() == '*' && PeekChar() == '*') {
          TakeChar();
          break;
        }
      }
    } else if (c == ':' && PeekChar() == '>') {
      TakeChar();
      t.ordinal++;
      t.value = 0;
      t.text.clear();
      t.isNumber = ReadLabelToken(t.value, t.text);
      return true;
    }
  }
}

// The label cache: for each slot, every label of its text with the scanner
// state right after the label's token (a ScanPoint), and the state at the
// end of the text, as the search from the top leaves them. Valid while that
// text has not changed: a change of another text leaves it standing.

ScanPoint TakePoint() {
  return {scan.pos, scan.cur, scan.col, scan.line, scan.prevLine, scan.prevCol, scan.tokStart, scan.tokLen};
}

void GoToPoint(const ScanPoint& p) {
  scan.pos = p.pos;
  scan.cur = p.cur;
  scan.col = p.col;
  scan.line = p.line;
  scan.prevLine = p.prevLine;
  scan.prevCol = p.prevCol;
  if (p.tokStart != -1) {
    scan.tokStart = p.tokStart;
    scan.tokLen = p.tokLen;
  }
}

struct LabelIndex {
  uint64_t changes = 0;  // the text's change count when it was indexed
  size_t textSize = 0;
  std::vector<std::pair<LabelToken, ScanPoint>> labels;
  // The first label of each name (a text token), so that a macro of many
  // labels finds one by name without going through them all.
  std::map<std::string, size_t, std::less<>> byName;
  ScanPoint end;
};
std::vector<LabelIndex> labelIndex;

// Indexes the text now in the scanner (at its top, echo off).
void BuildLabelIndex(LabelIndex& index) {
  const int tokStart = scan.tokStart, tokLen = scan.tokLen;
  scan.tokStart = -1;
  index.labels.clear();
  index.byName.clear();
  LabelToken t;
  while (ScanToNextLabel(t)) {
    if (!t.isNumber) index.byName.emplace(t.text, index.labels.size());
    index.labels.emplace_back(t, TakePoint());
  }
  index.end = TakePoint();
  index.changes = TextChanges(macros.current);
  index.textSize = scan.text.size();
  scan.tokStart = tokStart;
  scan.tokLen = tokLen;
}

bool SearchLabelIndexed(const Label& label, ScanPoint& left) {
  const size_t k = static_cast<size_t>(macros.current);
  if (labelIndex.size() <= k) labelIndex.resize(k + 1);
  LabelIndex& index = labelIndex[k];
  if (index.changes != TextChanges(macros.current) || index.textSize != scan.text.size()) {
    BuildLabelIndex(index);
  }
  if (!label.numeric) {
    const auto named = index.byName.find(label.text);
    if (named != index.byName.end()) {
      left = index.labels[named->second].second;
      GoToPoint(left);
      return true;
    }
    left = index.end;
    GoToPoint(index.end);
    return false;
  }
  for (const auto& [token, point] : index.labels) {
    if (Matches(label, token)) {
      left = point;
      GoToPoint(point);
      return true;
    }
  }
  left = index.end;
  GoToPoint(index.end);
  return false;
}

// Searches the label in the text now in the scanner, from its top. `site`:
// the label was the literal there, in this same text, whose last search is
// kept with it.
bool SearchLabel(const Label& label, LiteralSite* site = nullptr) {
  scan.pos = 0;
  scan.line = 0;
  scan.col = 0;
  SkipCommandLine();
  if (label.numeric && label.exactlyNumber && label.number == 0) return true;
  const int savedEcho = scan.echo;
  scan.echo = 0;
  bool found = false;
  if (cachesEnabled && site && site->searched) {
    GoToPoint(site->point);
    found = site->found;
  } else if (cachesEnabled) {
    ScanPoint left;
    found = SearchLabelIndexed(label, left);
    if (site) {
      site->searched = true;
      site->found = found;
      site->point = left;
    }
  } else {
    LabelToken t;
    while (!found && ScanToNextLabel(t)) found = Matches(label, t);
  }
  scan.echo = savedEcho;
  return found;
}

[[noreturn]] void LabelNotFound() {
  HandBackRunningText();
  PopReturnRecord();
  Fail("Can't find label");
}

// ---- control words -----------------------------------------------------------------
Flow CallOrJump(bool keep) {
  // The word's first letter (the token was just read).
  const int wordStart = scan.tokStart - 1;
  int flag = ConditionFlag();
  LiteralSite* site = PlainStringTerm();
  if (site && site->searched) {
    // A literal label already searched in this same text: where that search
    // left the scanner is where this one would (the echo is off).
    if (flag == 0) return Flow::Next;
    PushReturnRecord();
    GoToPoint(site->point);
    if (!site->found) LabelNotFound();
    if (!keep) DropReturnRecord();
    // The word's token and the literal's.
    if (passRecording && keep && flag < 0) {
      RecordJump(kCallJump, macros.current, wordStart, site->end, macros.current, site->point.pos, 2);
    }
    return Flow::Next;
  }
  if (!site) NextTerm();
  // The label's text stays the value register's: nothing between the
  // argument and the search changes a value.
  Label label;
  LabelOfValue(label, true);
  if (flag == 0) return Flow::Next;
  PushReturnRecord();
  if (!SearchLabel(label, site)) LabelNotFound();
  if (!keep) DropReturnRecord();
  return Flow::Next;
}

Flow CALL() { return CallOrJump(true); }
Flow JUMP() { return CallOrJump(false); }

int FindOrLoadMacro(const std::string& name) {
  int k = FindMacro(name);
  if (k) return k;
  k = FindFreeMacro();
  LoadMacroFile(name, k);
  return k;
}

Flow LongCallOrJump(bool keep) {
  int flag = ConditionFlag();
  Label label;
  if (PeekChar() == '(') {
    // (macro, label) as one list
    Argument();
    double n = 0;
    std::string s;
    int tag = ReadArgumentItem(n, s);
    if (tag == kTagString) {
      label.own = s;
      label.text = label.own;
    } else {
      label.numeric = true;
      label.number = Round16(n);
      label.exactlyNumber = true;
    }
    tag = ReadArgumentItem(n, s);
    if (tag == kTagString) {
      macroName = s;
      for (char& c : macroName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    } else if (tag != 0) {
      double r = RoundHalfEven(n);
      macroName = (r >= 1 && r <= macros.count) ? MacroName(static_cast<int>(r)) : "";
    } else {
      macroName.clear();
    }
  } else {
    MacroNameArgument();
    LabelArgument(label);
  }
  if (flag == 0) return Flow::Next;
  if (macroName.empty()) Fail("Can't find label");
  PushReturnRecord();
  int k = FindOrLoadMacro(macroName);
  EnterMacroTop(k);
  if (!SearchLabel(label)) LabelNotFound();
  if (!keep) DropReturnRecord();
  return Flow::Next;
}

Flow LONGCALL() { return LongCallOrJump(true); }
Flow LONGJUMP() { return LongCallOrJump(false); }

Flow GosubOrGoto(bool push) {
  // The word's first letter (the token was just read).
  const int wordStart = scan.tokStart - 1;
  const bool prefix = PeekChar() == '{';
  int flag = ConditionFlag();
  if (LiteralSite* site = PlainStringTerm()) {
    // The name as written: the lookup makes the same key of it as of the
    // upper-case name, which is made only when the file must be loaded.
    if ((flag & static_cast<int>(core.str.size())) == 0) return Flow::Next;
    if (push) PushReturnRecord();
    int k = FindMacroHinted(core.str, site->macro);
    if (k == 0) {
      macroName = std::string_view(core.str);
      for (char& c : macroName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      k = FindOrLoadMacro(macroName);
    }
    const int from = macros.current;
    EnterMacroTop(k);
    // Into the macro's text (not an empty one, which returned at once): the
    // word's token and the literal's.
    if (passRecording && push && !prefix && macros.current == k) {
      RecordJump(kGosubJump, from, wordStart, site->end, k, scan.pos, 2);
    }
    return Flow::Next;
  }
  MacroNameArgument();
  if ((flag & static_cast<int>(macroName.size())) == 0) return Flow::Next;
  if (push) PushReturnRecord();
  int k = FindOrLoadMacro(macroName);
  EnterMacroTop(k);
  return Flow::Next;
}

Flow GOSUB() { return GosubOrGoto(true); }
Flow GOTO() { return GosubOrGoto(false); }

void PopOnce() {
  if (macros.returnStack.size() < kRecordSize) Fail("Return with no matching Call / Gosub");
  if (cachesEnabled) {
    // A return into the running macro itself: its text would go to its slot
    // and straight back, so it stays in the scanner; the rest is as below.
    const size_t at = macros.returnStack.size() - kRecordSize;
    const int k = ReadField(macros.returnStack, at + 6);
    if (k == macros.current && !scan.text.empty()) {
      MacroSlot& slot = macros.slots[k];
      slot.resume = scan.pos;
      slot.text.clear();
      const int pos = static_cast<uint16_t>(ReadField(macros.returnStack, at + 4));
      scan.line = ReadField(macros.returnStack, at);
      scan.col = ReadField(macros.returnStack, at + 2);
      scan.pos = pos > static_cast<int>(scan.text.size()) ? static_cast<int>(scan.text.size()) : pos;
      macros.returnStack.resize(at);
      return;
    }
  }
  HandBackRunningText();
  PopReturnRecord();
}

Flow RETURN() {
  int flag = ConditionFlag();
  if (PeekChar() == '(') {
    LastValueOfArgument(Argument());
    if (flag == 0) return Flow::Next;
    if (core.vtype & kTypeNumber) {
      double r = RoundHalfEven(core.num);
      for (double i = 0; i < r; i++) PopOnce();
    } else if (core.vtype & kTypeString) {
      std::string key = MacroKey(core.str);
      if (core.str.empty()) return Flow::Next;
      do {
        PopOnce();
      } while (macros.slots[macros.current].name != key);
    }
    return Flow::Next;
  }
  if (flag != 0) {
    const int wordStart = scan.tokStart - 1;
    const int end = scan.pos;
    const int text = macros.current;
    PopOnce();
    // The word's token alone.
    if (passRecording && flag < 0) RecordJump(kReturnJump, text, wordStart, end, macros.current, scan.pos, 1);
  }
  return Flow::Next;
}

Flow ENDMAC() {
  if (ConditionFlag() != 0) EndOfTextStep(false);
  return Flow::Next;
}

Flow CHAIN() {
  if (ConditionFlag() != 0) macros.chaining = true;
  return Flow::Next;
}

Flow ENDCHAIN() {
  if (ConditionFlag() != 0) macros.chaining = false;
  return Flow::Next;
}

Flow CHAINING() { return ProduceNumber(macros.chaining ? -1 : 0); }
Flow CLOOP() { return ProduceNumber(core.loopTop); }
Flow LOOPS() { return ProduceNumber(core.loopDepth); }

// The loop number: "(" term ")" right after the word, else the loop top.
int LoopNumber() {
  if (PeekChar() != '(') return core.loopTop;
  double n = NumberArgument();
  double r = RoundHalfEven(n);
  if (!(r >= 0 && r <= core.loopDepth)) Fail("Loop number out of range");
  return static_cast<int>(r);
}

Flow LoopWord(int code) {
  int n = LoopNumber();
  const LoopEntry& loop = core.loops[n];
  SetNumber(code == kTargetLcount ? loop.counter : loop.cont);
  WriteLoopOrigin(ArgRecord(), n, code);
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

Flow LCOUNT() { return LoopWord(kTargetLcount); }
Flow LTRUTH() { return LoopWord(kTargetLtruth); }

// ---- cell words ----------------------------------------------------------------------
int PlaneOf(int index) {
  const int span = core.highLevel + 1;
  return index >= 0 ? index / span : -((-index + span - 1) / span);
}

Flow CPLANE() { return ProduceNumber(core.plane); }
Flow CLEVEL() {
  double p = RoundHalfEven(NumberArgument());
  if (!(p >= kLowestPlane && p <= core.highPlane)) Fail("Plane or Level exceeds bounds");
  return ProduceNumber(PlaneLevel(static_cast<int>(p)));
}
Flow FPLANE() { return ProduceNumber(PlaneOf(core.receivingCell)); }
Flow FLEVEL() {
  return ProduceNumber(core.receivingCell - PlaneOf(core.receivingCell) * (core.highLevel + 1));
}
Flow PLANES() { return ProduceNumber(core.highPlane); }
Flow LEVELS() { return ProduceNumber(core.highLevel); }
}  // namespace

constexpr WordEntry kMacroControlWords[] = {
    {"CALL", CALL}, {"JUMP", JUMP}, {"LONGCALL", LONGCALL}, {"LONGJUMP", LONGJUMP},
    {"GOSUB", GOSUB}, {"GOTO", GOTO}, {"RETURN", RETURN}, {"ENDMAC", ENDMAC}, {"CHAIN", CHAIN},
    {"ENDCHAIN", ENDCHAIN}, {"CHAINING", CHAINING}, {"CLOOP", CLOOP}, {"LOOPS", LOOPS},
    {"LCOUNT", LCOUNT}, {"LTRUTH", LTRUTH}, {"CPLANE", CPLANE}, {"CLEVEL", CLEVEL},
    {"FPLANE", FPLANE}, {"FLEVEL", FLEVEL}, {"PLANES", PLANES}, {"LEVELS", LEVELS},
};

WordFamily MacroControlWords() { return kMacroControlWords; }

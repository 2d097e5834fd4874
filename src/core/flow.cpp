#include "core/flow.h"

#include "core/assign.h"
#include "core/driver.h"
#include "core/target_codes.h"
#include "core/engines.h"
#include "core/caches.h"
#include "core/fused.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory.h"

Action dispatchTable[257];

namespace {
void (*monitorHook)() = nullptr;

// Ctrl-C check: the keyboard is looked at no more than about once per
// millisecond; in between only a counter (tokenPollCounter) is bumped.
double lastPoll = 0;

constexpr double kBreakPollInterval = 0.001;

void CheckBreakKey() {
  const double now = ClockSteadySeconds();
  if (now - lastPoll < kBreakPollInterval) return;
  lastPoll = now;
  if (KeyPollWaiting() == 3 && BreakEnabled()) {
    KeyDiscardWaiting();
    Fail("Break");
  }
}

// A constructor that fails gets no destructor call, so it zeroes the count itself; the outer
// guards then find 0 while unwinding and leave it there.
struct NestGuard {
  NestGuard() {
    if (++core.nesting > kMaxNesting || NativeStackNearEnd()) {
      core.nesting = 0;
      Fail("Expression too complex");
    }
  }
  ~NestGuard() {
    if (core.nesting > 0) core.nesting--;
  }
};

// Lowers a counter again when the evaluation that raised it is left, also
// when the line is abandoned on the way.
struct CountGuard {
  // An index, not a reference: the cell may be gone when the guard ends, which CellExists checks.
  int cellIndex;
  int16_t Cell::*field;
  bool active;
  CountGuard(int16_t Cell::*f, bool on = true) : cellIndex(core.cell), field(f), active(on) {
    if (active) CellAt(cellIndex).*field += 1;
  }
  ~CountGuard() {
    if (active && CellExists(cellIndex)) {
      int16_t& v = CellAt(cellIndex).*field;
      if (v > 0) v--;
    }
  }
};

// Puts the current value into the accumulators for an operator to work on. The string is pushed
// before the number because ReleaseHold pops the number first.
void Hold() {
  PushString(core.heldStack, core.accStr);
  PushDouble(core.heldStack, core.acc);
  LoadAccumulatorsFromValue();
}

// Moves the accumulators into the value, only the parts named by core.vtype, so StepHold sets that
// type first. Then the accumulators saved by Hold come back.
void ReleaseHold() {
  core.num = (core.vtype & kTypeNumber) ? core.acc : 0.0;
  if (core.vtype & kTypeString) core.str = core.accStr; else core.str.clear();
  double a = 0.0;
  if (PopDouble(core.heldStack, a)) {
    core.acc = a;
    PopString(core.heldStack, core.accStr);
  }
}

// One step of a hold counter in the value-produced step: true means return.
bool StepHold(int16_t& counter) {
  // The low two bits are the held type and each waiting operator adds 4. A counter of 5 drops to 1
  // and returns to the operator; at 1 the hold is released as type 1.
  if (counter > 3) {
    counter -= 4;
    return true;
  }
  core.vtype = counter & 3;
  counter = 0;
  ReleaseHold();
  return false;
}
}  // namespace

bool BreakPollWouldLook() { return !(ClockSteadySeconds() - lastPoll < kBreakPollInterval); }

void CountTokenPolls(unsigned polls) {
  const unsigned before = tokenPollCounter;
  tokenPollCounter += polls;
  // True when the count crossed a multiple of 64, even if it jumped over it: 60 plus 5 polls gives
  // 65, which differs from 60 above the low six bits.
  if ((before ^ tokenPollCounter) & ~63u) CheckBreakKey();
}

void (*SetMonitorHook(void (*hook)()))() {
  auto old = monitorHook;
  monitorHook = hook;
  return old;
}

void SetAction(int c, Action action) { dispatchTable[c + 1] = action; }

// Before each token after a Next (not after a Skip): the monitor and the
// break-key poll.
void ContinueTokenLoop(Flow f) {
  for (;;) {
    if (f == Flow::Next) {
      if (monitorActive && monitorHook) monitorHook();
      if ((++tokenPollCounter & 63) == 0) CheckBreakKey();
    }
    int c = NextSignificant();
    f = dispatchTable[c + 1](c);
    if (f == Flow::Return) return;
  }
}

void TokenLoop() {
  NestGuard guard;
  ContinueTokenLoop(Flow::Next);
}

Flow ProduceNumber(double v) {
  SetNumber(v);
  return ValueProduced();
}

Flow ProduceString(const std::string& s) {
  core.str = s;
  core.vtype = kTypeString;
  return ValueProduced();
}

// Runs without the nesting guard, monitor or break poll, and leaves the resulting Flow to the
// caller.
Flow DispatchOneToken() {
  int c = NextSignificant();
  return dispatchTable[c + 1](c);
}

// The order of the tests matters: argument lists and terms must return before any hold is stepped
// or target assigned, and targets are applied only when no operator still waits on them.
Flow ValueProduced() {
  SkipBlanks();
  Cell& cell = CurrentCell();
  if (PeekChar() == '%') {
    int16_t& h = Targets().empty() ? cell.percentHold : cell.targetHold;
    if (h == 0) {
      h = static_cast<int16_t>(core.vtype & 3);
      Hold();
      TakeChar();
      return Flow::Next;
    }
    if (h > 3) {
      // The '%' is not taken here, so the waiting operator's own value step meets it again.
      h -= 4;
      return Flow::Return;
    }
    return Flow::Next;
  }
  if (cell.argDepth > 0) return Flow::Return;
  if (cell.targetWaits > 0) return Flow::Return;
  if (!Targets().empty()) {
    if (cell.targetHold != 0 && StepHold(cell.targetHold)) return Flow::Return;
    if (cell.hold != 0 && StepHold(cell.hold)) return Flow::Return;
    ApplyTargets();
  }
  if (cell.percentHold != 0 && StepHold(cell.percentHold)) return Flow::Return;
  if (cell.operandWaits > 0) return Flow::Return;
  return Flow::Next;
}

void NextTerm() {
  // The nested loop's value-produced step returns at once (the counters
  // raised here say so) unless it would release a '%' hold: then the plain
  // road runs.
  const Cell& cell = CurrentCell();
  if ((!Targets().empty() || cell.argDepth > 0 || cell.targetWaits > 0 || cell.percentHold == 0) &&
      FusedOperand()) {
    return;
  }
  // Without this count, the value step would assign the bare term to the pending targets.
  CountGuard targetWait(&Cell::targetWaits, !Targets().empty());
  CountGuard operandWait(&Cell::operandWaits);
  if (FusedTermParen()) return;
  TokenLoop();
}

// With targets pending and a left value of type 1, hold becomes 1 + 4 = 5. The operand brings it
// back to 1; the operator then works on the accumulators, and its ValueProduced releases the
// result.
void OperatorStart() {
  Cell& cell = CurrentCell();
  if (!Targets().empty()) {
    if (cell.targetHold != 0) {
      cell.targetHold += 4;
    } else {
      if (cell.hold == 0) {
        cell.hold = static_cast<int16_t>(core.vtype & 3);
        Hold();
      }
      cell.hold += 4;
    }
  } else if (cell.percentHold != 0) {
    cell.percentHold += 4;
  }
  if (FusedOperand()) {
    // The hold step of the nested loop's value-produced step: it takes back
    // the 4 added above, as it does before returning.
    if (cell.argDepth == 0 && cell.targetWaits == 0) {
      if (!Targets().empty()) {
        if (cell.targetHold != 0) cell.targetHold -= 4; else cell.hold -= 4;
      } else if (cell.percentHold != 0) {
        cell.percentHold -= 4;
      }
    }
    return;
  }
  CountGuard operandWait(&Cell::operandWaits);
  TokenLoop();
}

void OperatorEnd() {}

namespace {
// ---- the token loop of an argument list ----------------------------------
// The commonest items of a list (a number, a variable, LCOUNT, a string
// literal) are read from one decoded record per place in the text instead of
// a dispatch, a handler and their site lookups; each leaves what its handler
// leaves, and its value-produced step runs as it does. Every other token is
// dispatched as the token loop dispatches it.
enum ListItemKind : uint8_t { kItemNone, kItemNumber, kItemVariable, kItemLoopCount, kItemLiteral };

struct ListItem {
  SiteKey key;
  ListItemKind kind = kItemNone;
  VarType type = kDoubleVar;
  unsigned char cur = 0;    // the character before `end`
  int first = 0;            // the item's first character
  int end = 0;              // just after the item
  double value = 0.0;       // a number's value
  int index = 0;            // a variable's index while its table has
  unsigned generation = 0;  // this change count
  std::string name;         // and its full name; a literal's text
};
constexpr int kListItemBits = 10;
ListItem listItems[1 << kListItemBits];
int lcountWord = -1;

inline bool IsNameChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Decodes the item whose blanks start at `pos`; false when a site cache it
// needs has no entry yet (the plain road makes it), so that it is tried
// again. Blanks are a plain space followed by a character above 32, as the
// token loop takes them inline.
bool DecodeListItem(ListItem& it, int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  it.kind = kItemNone;
  int first = pos;
  if (first >= n) return true;
  if (static_cast<unsigned char>(t[first]) <= 32) {
    if (t[first] != ' ' || first + 1 >= n || static_cast<unsigned char>(t[first + 1]) <= 32) return true;
    first++;
  }
  const int c = static_cast<unsigned char>(t[first]);
  const int last = n - 1;
  int end = first + 1;
  ListItemKind kind = kItemNone;
  if (c >= '0' && c <= '9') {
    // A whole number of up to 15 digits that no number character follows:
    // exact as the number reader reads it, on either of its roads.
    int64_t value = c - '0';
    while (end < n && t[end] >= '0' && t[end] <= '9') value = value * 10 + (t[end++] - '0');
    if (end - first > 15 || end >= last) return true;
    const char after = t[end];
    if (after == '.' || after == '+' || after == '-' || (after == ',' && t[end + 1] >= '0' && t[end + 1] <= '9')) {
      return true;
    }
    it.value = static_cast<double>(value);
    kind = kItemNumber;
  } else if (c == '"' || c == '`') {
    // Taken in one step: no control character before the closing quote.
    while (end < n && t[end] != c && static_cast<unsigned char>(t[end]) > 13) end++;
    if (end >= n || t[end] != c) return true;
    it.name.assign(t, static_cast<size_t>(first + 1), static_cast<size_t>(end - first - 1));
    end++;
    kind = kItemLiteral;
  } else if (c == '.' || c == '_' || c == '$') {
    int sigils = 1;
    if (c == '$') {
      if (first + 1 >= n || static_cast<unsigned char>(t[first + 1]) <= 32) return true;
      it.type = kStringVar;
    } else {
      sigils = NumericSigils(t, first, it.type);
      if (sigils == 0) return true;
    }
    const int at = first + sigils;
    if (at >= n || t[at] == '#' || t[at] == '(') return true;
    const std::string* name = nullptr;
    if (!hooks.peekNameSite(it.type, at, end, it.index, name)) return false;
    it.generation = tableGeneration[it.type];
    it.name = *name;
    kind = kItemVariable;
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (first + 1 < n && t[first + 1] == ':') return true;
    int index = 0;
    if (!PeekWordSite(first + 1, end, index)) return false;
    if (lcountWord < 0) {
      const int saved = core.opcode;
      lcountWord = LookupWord("LCOUNT");
      core.opcode = saved;
    }
    if (index != lcountWord) return true;
    const int after = end < n ? static_cast<unsigned char>(t[end]) : -1;
    if (after == '#' || after == '$' || after == '(') return true;
    kind = kItemLoopCount;
  } else {
    return true;
  }
  // No ':' after the blanks that follow (an assignable item's ":=" is the
  // handler's to take).
  int next = end;
  while (next < n && static_cast<unsigned char>(t[next]) <= 32) next++;
  if (next < n && t[next] == ':') return true;
  it.kind = kind;
  it.first = first;
  it.end = end;
  it.cur = static_cast<unsigned char>(t[end - 1]);
  return true;
}

// The decoded item at the position, or null when there is none to take.
const ListItem* ListItemAt(int pos) {
  ListItem& it = listItems[SiteHash(macros.current, pos, kListItemBits)];
  if (!it.key.Matches(macros.current, pos, scan.text.size())) {
    it.key = SiteKey();
    if (!DecodeListItem(it, pos)) return nullptr;
    it.key.Set(macros.current, pos, scan.text.size());
  }
  if (it.kind == kItemNone) return nullptr;
  if (it.kind == kItemVariable) {
    if (it.generation != tableGeneration[it.type]) {
      it.key = SiteKey();
      return nullptr;
    }
    if (TraceOn() || vars.deleteMode) return nullptr;
  }
  return &it;
}

void LeaveListItem(const ListItem& it, Cell& cell);

// Takes the item's characters (plain, one column each) and leaves what its
// handler leaves.
void TakeListItem(const ListItem& it) {
  scan.col += it.end - scan.pos;
  scan.prevCol = scan.col - 1;
  scan.prevLine = scan.line;
  scan.cur = it.cur;
  scan.pos = it.end;
  LeaveListItem(it, *core.current);
}

// The token loop run by an argument list (TokenLoop with the items above).
void ListTokenLoop() {
  NestGuard guard;
  Flow f = Flow::Next;
  for (;;) {
    if (f == Flow::Next) {
      if (monitorActive && monitorHook) monitorHook();
      if ((++tokenPollCounter & 63) == 0) CheckBreakKey();
    }
    const ListItem* it = cachesEnabled && !scan.echo && !monitorActive ? ListItemAt(scan.pos) : nullptr;
    if (it) {
      TakeListItem(*it);
      f = ValueProduced();
    } else {
      const int c = NextSignificant();
      f = dispatchTable[c + 1](c);
    }
    if (f == Flow::Return) return;
  }
}

// ---- argument lists of plain items in one step ---------------------------
// A list whose items are all plain (the items above, or '#' and a
// parenthesis of up to four numbers, numeric variables and LCOUNT joined by
// + - * /), one plain space at most around them, is run without entering
// the argument plane: its cells are written as the token loop in them would
// leave them, the current cell stays, and the scanner, the records, the
// registers and the counters come out as the plain road leaves them. It is
// taken only when nothing on the way can fail, poll the keyboard or be
// traced; otherwise the plain road runs.
constexpr int kMaxListItems = 6;
constexpr int kMaxParenTerms = 4;

struct FusedItem {
  ListItem item;                     // a plain item, or the first term
  int terms = 0;                     // above 0: '#' and a parenthesis of terms
  char ops[kMaxParenTerms] = {};     // the operator before each term ('+' first)
  ListItem more[kMaxParenTerms - 1]; // the terms after the first
  // Of the terms, the last that leaves a record, the last variable and the
  // last LCOUNT (-1: none).
  int8_t lastRecord = -1, lastVariable = -1, lastCount = -1;
  const ListItem& Term(int k) const { return k == 0 ? item : more[k - 1]; }
};

struct ListSite {
  SiteKey key;
  bool fusable = false;
  bool hasParen = false;
  int count = 0;
  FusedItem items[kMaxListItems];
  int after = 0;           // where the step after the ')' leaves the scanner
  unsigned char cur = 0;   // the character before it
  unsigned polls = 0;      // the token loop's polls for the whole list
  // The variables its items and terms read, which must still be valid.
  int variables = 0;
  const ListItem* variable[kMaxListItems * kMaxParenTerms] = {};
  OneStepList shape;       // what a fused word path is told of it
};
constexpr int kListSiteBits = 7;  // a site is 2.6 KB: 128 of them hold a busy loop's lists
ListSite listSites[1 << kListSiteBits];

// The list a fused parenthesis has checked, with everything FusedArgumentList
// checks, for the state its word's handler reaches it in (nothing the checks
// look at changes in between): that list runs without checking again.
const ListSite* checkedList = nullptr;

void FillShape(ListSite& site) {
  OneStepList& shape = site.shape;
  shape.count = site.count;
  shape.numbers = true;
  for (int k = 0; k < site.count; k++) {
    const FusedItem& f = site.items[k];
    if (f.terms == 0 && f.item.kind != kItemNumber && f.item.kind != kItemLoopCount &&
        !(f.item.kind == kItemVariable && f.item.type != kStringVar)) {
      shape.numbers = false;
    }
  }
  const FusedItem& last = site.items[site.count - 1];
  shape.lastLiteral = last.terms == 0 && last.item.kind == kItemNumber;
  shape.lastValue = last.item.value;
  shape.after = site.after;
  shape.polls = site.polls;
}

// The significant character after the blanks at `p` when they are taken
// inline (none, or one plain space before a character above 32); -1 otherwise.
inline int AfterPlainBlank(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  if (p >= n) return -1;
  if (static_cast<unsigned char>(t[p]) > 32) return p;
  if (t[p] != ' ' || p + 1 >= n || static_cast<unsigned char>(t[p + 1]) <= 32) return -1;
  return p + 1;
}

// An operator the token loop reads as a plain binary one (no variant).
bool PlainBinary(int op, int after) {
  switch (op) {
    case '+': return after != '#' && after != '$';
    case '-': return after >= 0 && after <= 32;
    case '*': return after != '*' && after != '#' && after != '$';
    case '/':
      return after != '/' && after != '#' && after != '$' && !((after >= 'A' && after <= 'Z') || (after >= 'a' && after <= 'z'));
    default: return false;
  }
}

// Decodes the list whose items start at `pos` (just after its '('). False
// when a site cache it needs is still empty.
bool DecodeListSite(ListSite& site, int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  site.hasParen = false;
  site.count = 0;
  site.variables = 0;
  unsigned polls = 0;
  for (int k = 0;; k++) {
    if (k == kMaxListItems) return true;
    FusedItem& f = site.items[k];
    f.terms = 0;
    int end;
    const int start = AfterPlainBlank(t, pos);
    if (start < 0) return true;
    if (t[start] == '#' && start + 1 < n && t[start + 1] == '(') {
      // '#' and a parenthesis of numeric terms: no option after the '('.
      int p = start + 2;
      if (p < n && (t[p] == '\'' || t[p] == ';')) return true;
      char op = '+';
      for (int j = 0;; j++) {
        if (j == kMaxParenTerms) return true;
        ListItem& term = j == 0 ? f.item : f.more[j - 1];
        if (!DecodeListItem(term, p)) return false;
        if (term.kind != kItemNumber && term.kind != kItemLoopCount &&
            !(term.kind == kItemVariable && term.type != kStringVar)) {
          return true;
        }
        f.ops[j] = op;
        const int next = AfterPlainBlank(t, term.end);
        if (next < 0) return true;
        if (t[next] == ')') {
          if (next + 1 < n && t[next + 1] == '\'') return true;
          f.terms = j + 1;
          end = next + 1;
          break;
        }
        const int after = next + 1 < n ? static_cast<unsigned char>(t[next + 1]) : -1;
        if (!PlainBinary(static_cast<unsigned char>(t[next]), after)) return true;
        op = t[next];
        p = next + 1;
      }
      site.hasParen = true;
      polls += 2 + 2 * static_cast<unsigned>(f.terms);
      f.lastRecord = f.lastVariable = f.lastCount = -1;
      for (int j = 0; j < f.terms; j++) {
        const ListItem& term = f.Term(j);
        if (term.kind == kItemVariable) {
          f.lastRecord = f.lastVariable = static_cast<int8_t>(j);
          site.variable[site.variables++] = &term;
        }
        if (term.kind == kItemLoopCount) f.lastRecord = f.lastCount = static_cast<int8_t>(j);
      }
    } else {
      if (!DecodeListItem(f.item, pos)) return false;
      if (f.item.kind == kItemNone) return true;
      if (f.item.kind == kItemLiteral && f.item.name.size() >= kTextViewLength) return true;
      end = f.item.end;
      polls += 1;
      if (f.item.kind == kItemVariable) site.variable[site.variables++] = &f.item;
    }
    // The comma or the ')' (one poll each), no '%' hold on the way.
    const int next = AfterPlainBlank(t, end);
    if (next < 0) return true;
    polls += 1;
    site.count = k + 1;
    if (t[next] == ',') {
      pos = next + 1;
      continue;
    }
    if (t[next] != ')') return true;
    // No accumulator option after the ')', and the step after it stops at
    // once: no '%' after its blanks, which it takes inline.
    if (next + 1 < n && t[next + 1] == '\'') return true;
    const int after = AfterPlainBlank(t, next + 1);
    if (after < 0 || t[after] == '%') return true;
    site.after = after;
    site.cur = static_cast<unsigned char>(t[after - 1]);
    site.polls = polls;
    site.fusable = true;
    FillShape(site);
    return true;
  }
}

// What a plain item leaves, evaluated in `cell` (not the current one).
void LeaveListItem(const ListItem& it, Cell& cell) {
  switch (it.kind) {
    case kItemNumber:
      SetNumber(it.value);
      break;
    case kItemLiteral:
      core.str.assign(it.name);
      core.vtype = kTypeString;
      break;
    case kItemVariable:
      NoteResolvedVariable(it.index, it.name);
      if (it.type == kStringVar) {
        core.str = vars.tables[kStringVar].strings[static_cast<size_t>(it.index)];
        core.vtype = kTypeString;
      } else {
        core.num = vars.tables[it.type].numbers[static_cast<size_t>(it.index)];
        core.str.clear();
        core.vtype = kTypeNumber;
      }
      WriteVariableOrigin(cell.argRecord, it.name, VarTargetCode(it.type));
      break;
    default:  // LCOUNT, as the word token and the loop word leave it
      scan.tokStart = it.first + 1;
      scan.tokLen = it.end - it.first;
      scan.suffix = 0;
      core.opcode = lcountWord;
      SetNumber(core.loops[core.loopTop].counter);
      WriteLoopOrigin(cell.argRecord, core.loopTop, kTargetLcount);
      break;
  }
}

inline double TermValue(const ListItem& it) {
  switch (it.kind) {
    case kItemNumber: return it.value;
    case kItemVariable: return vars.tables[it.type].numbers[static_cast<size_t>(it.index)];
    default: return core.loops[core.loopTop].counter;
  }
}

// '#' and its parenthesis, the parenthesis run in `inner` (the level above
// the list's): the value, then what the operands leave, of which only the
// last writer of each register and record stays.
void LeaveHashParen(const FusedItem& f, Cell& inner) {
  double acc = 0.0;
  for (int k = 0; k < f.terms; k++) {
    const double v = TermValue(f.Term(k));
    switch (f.ops[k]) {
      case '+': acc += v; break;
      case '-': acc -= v; break;
      case '*': acc *= v; break;
      default: acc /= v; break;
    }
  }
  const int lastRecord = f.lastRecord, lastVariable = f.lastVariable, lastCount = f.lastCount;
  if (lastVariable >= 0) NoteResolvedVariable(f.Term(lastVariable).index, f.Term(lastVariable).name);
  if (lastCount >= 0) {
    const ListItem& it = f.Term(lastCount);
    scan.tokStart = it.first + 1;
    scan.tokLen = it.end - it.first;
    scan.suffix = 0;
    core.opcode = lcountWord;
  }
  if (lastRecord < 0) {
    inner.argRecord.clear();
  } else {
    const ListItem& it = f.Term(lastRecord);
    if (it.kind == kItemVariable) WriteVariableOrigin(inner.argRecord, it.name, VarTargetCode(it.type));
    else WriteLoopOrigin(inner.argRecord, core.loopTop, kTargetLcount);
  }
  inner.acc = acc;
  if (!inner.accStr.empty()) inner.accStr.clear();
  core.num = acc;
  if (!core.str.empty()) core.str.clear();
  core.vtype = kTypeNumber;
}

inline bool QuietListCell(const Cell& c) {
  return c.targets.empty() && c.argDepth == 0 && c.targetWaits == 0 && c.percentHold == 0 && c.operandWaits == 0;
}

// Stack the plain road may use below this frame in a list (its token loop,
// a term's and a parenthesis's): within it of the floor the plain road runs.
constexpr uintptr_t kListStackMargin = 65536;

// The list site whose items start at `pos` when it would run in one step
// with cell `cellIndex` current (at the level that many above the current
// one), `nestingAdd` token loops deeper and `pollsBefore` polls later; null
// otherwise. With cellIndex the current cell it is the check of the list
// about to run.
[[gnu::always_inline]] inline ListSite* ReadyListSite(int pos, int cellIndex, int nestingAdd, unsigned pollsBefore,
                                                   uintptr_t stackMargin) {
  if (!cachesEnabled || monitorActive || scan.echo || vars.deleteMode || TraceOn()) return nullptr;
  ListSite& site = listSites[SiteHash(macros.current, pos, kListSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) {
    site.key = SiteKey();
    if (!DecodeListSite(site, pos)) return nullptr;
    site.key.Set(macros.current, pos, scan.text.size());
  }
  if (!site.fusable) return nullptr;
  // A poll of the token loop on the way that falls due must find that the
  // keyboard is not looked at yet; the nesting and the stack stay within
  // their limits.
  if (((tokenPollCounter + pollsBefore) & 63) + site.polls >= 64 && BreakPollWouldLook()) return nullptr;
  if (core.nesting + nestingAdd + 3 >= kMaxNesting ||
      reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + stackMargin) {
    return nullptr;
  }
  // The argument plane's cell at its level and the one or two above it,
  // which the list enters; the receiving cell takes plain number items.
  if (core.plane <= kArgumentPlane) return nullptr;
  const int level = PlaneLevel(kArgumentPlane);
  if (level < 0 || level + (site.hasParen ? 2 : 1) > core.highLevel) return nullptr;
  if (cellIndex != CellIndex(core.plane, PlaneLevel(core.plane) + (cellIndex - core.cell)) ||
      !CellExists(core.receivingCell)) {
    return nullptr;
  }
  const Cell& receiving = CellAt(cellIndex);
  if (receiving.typedCount > 0) return nullptr;
  const int base = CellIndex(kArgumentPlane, level);
  if (!QuietListCell(CellAt(base + 1))) return nullptr;
  if (site.hasParen && (!QuietListCell(CellAt(base + 2)) || LastEngineFault() != EngineFault::kNone)) return nullptr;
  const bool kept = cellIndex == referenceMode.cell;
  if (kept && referenceMode.uncopied != 0) return nullptr;
  for (int k = 0; k < site.variables; k++) {
    const ListItem& it = *site.variable[k];
    if (it.generation != tableGeneration[it.type]) return nullptr;
    if (it.type == kStringVar &&
        vars.tables[kStringVar].strings[static_cast<size_t>(it.index)].size() >= kTextViewLength) {
      return nullptr;
    }
  }
  return &site;
}

bool FusedArgumentList() {
  const int pos = scan.pos + 1;
  const ListSite* ready = checkedList;
  checkedList = nullptr;
  if (!ready || !ready->key.Matches(macros.current, pos, scan.text.size())) {
    ready = ReadyListSite(pos, core.cell, 0, 0, kListStackMargin);
    if (!ready) return false;
  }
  const ListSite& site = *ready;
  const int level = PlaneLevel(kArgumentPlane);
  Cell& receiving = CurrentCell();
  const int base = CellIndex(kArgumentPlane, level);
  Cell& inner = CellAt(base + 1);
  const bool kept = core.cell == referenceMode.cell;
  // Nothing can fail from here on.
  const int savedReceiving = core.receivingCell;
  core.receivingCell = core.cell;
  receiving.argRecord.clear();
  Cell& argCell = CellAt(base);
  argCell.acc = 0.0;
  if (!argCell.accStr.empty()) argCell.accStr.clear();
  argCell.argRecord.clear();
  inner.argRecord.clear();
  for (int k = 0; k < site.count; k++) {
    const FusedItem& f = site.items[k];
    if (f.terms == 0) LeaveListItem(f.item, inner);
    else LeaveHashParen(f, CellAt(base + 2));
    if (!kept && core.vtype == kTypeNumber) {
      // A plain number to a list that keeps nothing: its item alone.
      core.lastAppendedHasNumber = true;
      core.lastAppendedNumber = core.num;
      AppendNumberItem(receiving.argRecord, core.num);
    } else {
      AppendValueEvaluatedIn(inner);
    }
    if (k + 1 < site.count) {
      inner.acc = 0.0;
      if (!inner.accStr.empty()) inner.accStr.clear();
    }
  }
  tokenPollCounter += site.polls;
  scan.col += site.after - scan.pos;
  scan.prevCol = scan.col - 1;
  scan.prevLine = scan.line;
  scan.cur = site.cur;
  scan.pos = site.after;
  core.valueAppended = false;
  core.argReadPos = static_cast<int>(receiving.argRecord.size());
  core.receivingCell = savedReceiving;
  return true;
}

// The argument list whose '(' is at the position.
void ArgumentList() {
  if (FusedArgumentList()) return;
  // The receiving cell's level and plane are saved while this list runs.
  const int span = core.highLevel + 1;
  int rp = core.receivingCell >= 0 ? core.receivingCell / span : -((-core.receivingCell + span - 1) / span);
  Push16(core.argNestStack, core.receivingCell - rp * span);
  Push16(core.argNestStack, rp);
  core.receivingCell = core.cell;
  ArgRecord().clear();
  Push16(core.planeStack, core.plane);
  if (core.plane > kArgumentPlane) {
    SelectPlane(kArgumentPlane);
    ResetAccumulators();
    ArgRecord().clear();
  }
  {
    CountGuard depth(&Cell::argDepth);
    TakeChar();
    LevelUp();
    ArgRecord().clear();
    ListTokenLoop();
  }
  if (core.valueAppended) {
    core.valueAppended = false;
  } else {
    AppendValueToArgRecord();
  }
  int plane;
  if (!Pop16(core.planeStack, plane)) Fail("Plane stack empty");
  SelectPlane(plane);
  core.argReadPos = static_cast<int>(ArgRecord().size());
  int rl;
  if (Pop16(core.argNestStack, rp) && Pop16(core.argNestStack, rl)) core.receivingCell = CellIndex(rp, rl);
}

}  // namespace

int PeekOneStepList(int open, OneStepList& shape) {
  const int pos = open + 1;
  ListSite& site = listSites[SiteHash(macros.current, pos, kListSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) {
    site.key = SiteKey();
    if (!DecodeListSite(site, pos)) return 0;
    site.key.Set(macros.current, pos, scan.text.size());
  }
  if (!site.fusable) return 1;
  shape = site.shape;
  return 2;
}

bool OneStepListAhead(int open, int cellIndex, int nestingAdd, unsigned pollsBefore, OneStepList& shape) {
  const ListSite* site = ReadyListSite(open + 1, cellIndex, nestingAdd, pollsBefore, 2 * kListStackMargin);
  if (!site) return false;
  shape = site->shape;
  // Kept values go through the reference mode's own append.
  if (cellIndex == referenceMode.cell) shape.numbers = false;
  return true;
}

bool CheckedOneStepList(int open) {
  const int pos = open + 1;
  const ListSite& site = listSites[SiteHash(macros.current, pos, kListSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size()) || !site.fusable) return false;
  checkedList = &site;
  return true;
}

void ForgetCheckedList() { checkedList = nullptr; }

// True means the arguments are in the record, false that a single term is in the value registers.
bool Argument() {
  if (PeekChar() == '(') {
    ArgumentList();
    return true;
  }
  NextTerm();
  return false;
}

double NumberArgument() {
  if (Argument()) {
    if (!core.lastAppendedHasNumber) Fail("Argument error");
    core.num = core.lastAppendedNumber;
    return core.num;
  }
  if (!(core.vtype & kTypeNumber)) Fail("Argument error");
  return core.num;
}

void StringArgument() {
  if (Argument()) {
    double n;
    core.argReadPos = static_cast<int>(ArgRecord().size());
    if (ReadArgumentItem(n, core.str) != kTagString) Fail("Argument error");
    // Back to the end, so the caller can read the list again from its last item.
    core.argReadPos = static_cast<int>(ArgRecord().size());
    core.vtype = kTypeString;
    return;
  }
  if (!(core.vtype & kTypeString)) Fail("Argument error");
}

Flow PlusIntoAccumulators() {
  OperatorStart();
  if (core.vtype & kTypeString) {
    if (core.accStr.size() + core.str.size() > kMaxString) Fail("String too long");
    core.accStr += core.str;
  }
  if (core.vtype & kTypeNumber) core.acc += core.num;
  OperatorEnd();
  return ValueProduced();
}

void CheckEngineFault() {
  // Taking the fault clears it before Fail throws.
  switch (TakeEngineFault()) {
    case EngineFault::kNone: return;
    case EngineFault::kStringTooLong: Fail("String too long");
    case EngineFault::kOverflow: Fail("Overflow");
  }
}

int16_t Round16(double v) {
  int16_t out;
  if (!ToInt16(v, out)) Fail("Overflow");
  return out;
}

int32_t Round32(double v) {
  int32_t out;
  if (!ToInt32(v, out)) Fail("Overflow");
  return out;
}

// ---- parentheses and the comma ----------------------------------------------
namespace {
// The apostrophe option after '(' or ')', '#' or '$' after it choosing one
// accumulator: reports which parts it names (none without an apostrophe).
int AccumulatorOption() {
  if (PeekChar() != '\'') return 0;
  TakeChar();
  int c = PeekChar();
  if (c == '#') { TakeChar(); return kTypeNumber; }
  if (c == '$') { TakeChar(); return kTypeString; }
  return kTypeBoth;
}
}  // namespace

// Pushes number then string; CloseLevel pops in the opposite order.
void PushAccumulatorsOption() {
  const int parts = AccumulatorOption();
  if (parts & kTypeNumber) PushDouble(core.accStack, core.acc);
  if (parts & kTypeString) PushString(core.accStack, core.accStr);
}

namespace {
Flow OpenParen(int) {
  if (FusedParen()) return ValueProduced();
  LevelUp();
  ArgRecord().clear();
  PushAccumulatorsOption();
  // After ';' the accumulators carry on into the parentheses, except one cleared by '#' or '$'.
  if (PeekChar() == ';') {
    TakeChar();
    int c = PeekChar();
    if (c == '#') { TakeChar(); core.acc = 0.0; }
    else if (c == '$') { TakeChar(); core.accStr.clear(); }
    return Flow::Next;
  }
  ResetAccumulators();
  // An implied plus adds the first value to the emptied accumulators.
  return PlusIntoAccumulators();
}

Flow CloseParen(int) { return CloseLevel(); }

Flow Comma(int) {
  AppendValueToArgRecord();
  ResetAccumulators();
  return Flow::Next;
}
}  // namespace

Flow CloseLevel() {
  int level = PlaneLevel(core.plane);
  // The level test keeps cell - 1 within this plane. The value must be saved before the pops below
  // overwrite the accumulators.
  if (level > 0 && CellExists(core.cell - 1) && CellAt(core.cell - 1).argDepth > 0) {
    AppendValueToArgRecord();
    core.valueAppended = true;
  } else {
    core.num = core.acc;
    core.str = core.accStr;
    core.vtype = kTypeBoth;
  }
  const int parts = AccumulatorOption();
  if (parts & kTypeString) PopString(core.accStack, core.accStr);
  if (parts & kTypeNumber) PopDouble(core.accStack, core.acc);
  LevelDown();
  return ValueProduced();
}

namespace {
Flow Ignored(int) { return Flow::Skip; }
}  // namespace

void InstallCoreActions() {
  // Overwrites every slot, so other actions must be installed after this call.
  for (auto& a : dispatchTable) a = Ignored;
  SetAction('(', OpenParen);
  SetAction(')', CloseParen);
  SetAction(',', Comma);
}

// ---- argument helpers of the words ---------------------------------------
void LastValueOfArgument(bool wasList) {
  if (!wasList) return;
  const std::string& rec = ArgRecord();
  if (rec.empty()) {
    core.vtype = kTypeNone;
    return;
  }
  core.argReadPos = static_cast<int>(rec.size());
  double n = 0;
  int tag = ReadArgumentItem(n, core.str);
  if (tag == kTagString) {
    core.vtype = kTypeString;
  } else if (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle) {
    SetNumber(n);
  } else {
    core.vtype = kTypeNone;
  }
  core.argReadPos = static_cast<int>(rec.size());
}

std::vector<ArgumentItem> ArgumentItems() {
  std::vector<ArgumentItem> items;
  core.argReadPos = static_cast<int>(ArgRecord().size());
  for (;;) {
    ArgumentItem it{0, 0, {}};
    it.tag = ReadArgumentItem(it.number, it.text);
    if (it.tag == 0) break;
    items.push_back(std::move(it));
  }
  return {items.rbegin(), items.rend()};
}

std::string TextArgument() {
  LastValueOfArgument(Argument());
  if (!(core.vtype & kTypeString)) Fail("Argument error");
  return core.str.str();
}

char CharacterOfCode(double code) {
  const double c = RoundHalfEven(code);
  if (!(c >= 0 && c <= 255)) Fail("Character code out of range (0 to 255): " + NumberText(c));
  return static_cast<char>(static_cast<int>(c));
}

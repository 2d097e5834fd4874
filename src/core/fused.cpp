#include "core/fused.h"

#include <cstdint>
#include <cstring>

#include "core/assign.h"
#include "core/caches.h"
#include "core/compiled.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/fused_words.h"
#include "core/hooks.h"
#include "core/numtext.h"
#include "core/operators.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/memory.h"

namespace {
// Stack the plain road may use below this frame before its own nesting check
// (a nested token loop and one handler): within it of the floor the plain road
// runs, so that "Expression too complex" comes exactly where it would.
constexpr uintptr_t kStackMargin = 16384;

int lcountIndex = -1;

// kPositional: a numeric variable by position, "..#(" parenthesis ")", whose
// parenthesis is one of plain operands.
// kWordCall: a word whose only effect is its value, with a one-step
// argument list of plain numbers, taken in a parenthesis only.
enum OperandKind : uint8_t { kNoOperand, kNumber, kVariable, kLoopCount, kPositional, kWordCall };

// The words a parenthesis may run as operands (their handlers read only
// their argument list, fault only as WordListSafe rules out, and produce a
// number), by word index; ROUND's is kept for its own rule.
bool valueWord[kWordCount + 1] = {};
int roundIndex = -1;

// The blank the plain road takes in one inline step: a plain space followed
// by a character above 32. Gives the position of the character that follows
// the blanks at `p`, or -1 when the blanks are of another kind or the text
// ends there.
inline int AfterBlank(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  if (p >= n) return -1;
  if (static_cast<unsigned char>(t[p]) > 32) return p;
  if (t[p] != ' ' || p + 1 >= n || static_cast<unsigned char>(t[p + 1]) <= 32) return -1;
  return p + 1;
}

// What an operand decodes to, from the position where its blanks start to
// where the value-produced step after it stops.
struct Operand {
  OperandKind kind = kNoOperand;
  unsigned char cur = 0;    // the character before `next`
  int first = 0;            // the operand's first character
  int end = 0;              // just after the operand
  int next = 0;             // the significant character after it
  double value = 0.0;       // a number's value
  VarType type = kDoubleVar;
  int index = 0;            // a variable's index while its table has
  int open = 0;             // by position: just after the '(' of the index; a word's '('
  unsigned polls = 0;       // a word's list: the token loop's polls for it
  unsigned generation = 0;  // this change count
  std::string name;         // and its full name
};

enum Decoded { kMissing, kNotFusable, kFusable };

struct ParenSite;
// The decoded parenthesis whose '(' ends just before `pos`, as the site
// cache holds it now: kMissing when there is none, kNotFusable when it is
// not one of plain operands.
Decoded PeekIndexParen(int pos, int& close);

// Reads the operand whose blanks start at `pos` from the text and the
// families' site caches. kMissing when a cache the operand needs has no entry
// yet (the plain road will make it).
Decoded DecodeWordCall(int first, int end, Operand& op);

// Whether a word run with a one-step list of this shape cannot fault.
bool WordListSafe(int index, const OneStepList& list) {
  if (!list.numbers || list.count < 1) return false;
  if (index != roundIndex) return true;
  // ROUND: a value and a number of decimals that fits its 16 bits.
  int16_t digits;
  return list.count >= 2 && list.lastLiteral && ToInt16(list.lastValue, digits);
}

Decoded DecodeOperandAt(int pos, Operand& op, bool allowWord = false) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  op.kind = kNoOperand;
  const int first = AfterBlank(t, pos);
  if (first < 0) return kNotFusable;
  const int c = static_cast<unsigned char>(t[first]);
  OperandKind kind;
  int end = 0;
  if (c >= '0' && c <= '9') {
    if (!PeekNumberSite(first + 1, end, op.value)) return kMissing;
    kind = kNumber;
  } else if (c == '.' || c == '_') {
    const int sigils = NumericSigils(t, first, op.type);
    if (sigils == 0) return kNotFusable;
    if (first + sigils + 1 < n && t[first + sigils] == '#' && t[first + sigils + 1] == '(') {
      // By position: the index parenthesis must have been read already (the
      // plain road reads it the first time).
      int close = 0;
      const Decoded index = PeekIndexParen(first + sigils + 2, close);
      if (index != kFusable) return index;
      end = close + 1;
      op.open = first + sigils + 2;
      kind = kPositional;
    } else {
      if (first + sigils < n && (t[first + sigils] == '#' || t[first + sigils] == '(')) return kNotFusable;
      const std::string* name = nullptr;
      if (!hooks.peekNameSite(op.type, first + sigils, end, op.index, name)) return kMissing;
      op.generation = tableGeneration[op.type];
      op.name = *name;
      kind = kVariable;
    }
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    if (first + 1 < n && t[first + 1] == ':') return kNotFusable;
    if (!PeekWordSite(first + 1, end, op.index)) return kMissing;
    if (op.index != lcountIndex) return allowWord ? DecodeWordCall(first, end, op) : kNotFusable;
    // No type suffix and no loop number in parentheses.
    const int after = end < n ? static_cast<unsigned char>(t[end]) : -1;
    if (after == '#' || after == '$' || after == '(') return kNotFusable;
    kind = kLoopCount;
  } else {
    return kNotFusable;
  }
  // The value-produced step after the operand must return at once: no '%'
  // hold and, for an assignable item, no ":=".
  const int next = AfterBlank(t, end);
  if (next < 0 || t[next] == '%') return kNotFusable;
  if (kind != kNumber && t[next] == ':' && next + 1 < n && t[next + 1] == '=') return kNotFusable;
  op.kind = kind;
  op.first = first;
  op.end = end;
  op.next = next;
  op.cur = static_cast<unsigned char>(t[next - 1]);
  return kFusable;
}

// A word at `first` (its name up to `end`) with its list right after it, no
// type suffix, and nothing after the list that its value-produced step would
// stop at.
Decoded DecodeWordCall(int first, int end, Operand& op) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  if (op.index < 1 || op.index > kWordCount || !valueWord[op.index] || end >= n || t[end] != '(') {
    return kNotFusable;
  }
  OneStepList list;
  const int peek = PeekOneStepList(end, list);
  if (peek == 0) return kMissing;
  if (peek == 1 || !WordListSafe(op.index, list)) return kNotFusable;
  const int next = list.after;
  if (next + 1 < n && t[next] == ':' && t[next + 1] == '=') return kNotFusable;
  op.kind = kWordCall;
  op.first = first;
  op.end = end;
  op.open = end;
  op.polls = list.polls;
  op.next = next;
  op.cur = static_cast<unsigned char>(t[next - 1]);
  return kFusable;
}

// The checks every fused path makes first: what the nested token loops of the
// plain road check before a token (the monitor, the nesting limit, the
// native stack) and what would make the handlers take another road (echo,
// FORGET's removal). The break-key poll is counted by CountTokenPolls.
inline bool FusedPathOpen() {
  return cachesEnabled && !monitorActive && !scan.echo && !vars.deleteMode && core.nesting < kMaxNesting &&
         reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) >= nativeStackFloor + kStackMargin;
}

// The plain road looks at the keyboard when its poll count reaches a multiple
// of 64 and a millisecond has passed since the last look; a path that stands
// for several tokens leaves such a look to the plain road, since a Ctrl-C
// there ends the line between the tokens.
inline bool NoPollWithin(unsigned polls) {
  return (tokenPollCounter & 63) + polls < 64 || !BreakPollWouldLook();
}

// A variable operand is valid while its table has not changed; the value
// trace must be off for it.
inline bool OperandValid(const Operand& op) {
  return op.kind != kVariable || (op.generation == tableGeneration[op.type] && !TraceOn());
}

// Takes the characters from the position to `next` (plain spaces or above 32:
// one column each, the line unchanged) as the plain road takes them.
[[gnu::always_inline]] inline void TakePlainRun(int next, unsigned char cur) {
  scan.col += next - scan.pos;
  scan.prevCol = scan.col - 1;
  scan.prevLine = scan.line;
  scan.cur = cur;
  scan.pos = next;
}

// The origin record an assignable operand leaves.
void WriteOrigin(const Operand& op, std::string& rec) {
  if (op.kind == kVariable) {
    WriteVariableOrigin(rec, op.name, VarTargetCode(op.type));
    return;
  }
  WriteLoopOrigin(rec, core.loopTop, kTargetLcount);
}

// What reading the operand leaves in the registers and the current cell.
void LoadOperand(const Operand& op) {
  switch (op.kind) {
    case kNumber:
      SetNumber(op.value);
      break;
    case kVariable:
      hooks.loadVariableValue(op.type, op.index, op.name);
      break;
    case kLoopCount: {
      scan.tokStart = op.first + 1;
      scan.tokLen = op.end - op.first;
      scan.suffix = 0;
      core.opcode = lcountIndex;
      SetNumber(core.loops[core.loopTop].counter);
      WriteOrigin(op, ArgRecord());
      break;
    }
    default:
      break;
  }
}

struct OperandSite {
  SiteKey key;
  Operand op;
};
constexpr int kOperandSiteBits = 10;
OperandSite operandSites[1 << kOperandSiteBits];

// A parenthesis of up to kMaxTerms numeric operands joined by + - * /, read
// from the position after its '(' to its ')'.
constexpr int kMaxTerms = 4;
struct ParenSite {
  SiteKey key;
  int terms = 0;                // 0: not fusable
  char ops[kMaxTerms] = {};     // the operator before each term ('+' for the first)
  Operand operands[kMaxTerms];
  int close = 0;                // the position of ')'
  bool positional = false;      // an operand is a variable by position
  bool words = false;           // an operand is a word with its list
};
constexpr int kParenSiteBits = 9;
ParenSite parenSites[1 << kParenSiteBits];

Decoded PeekIndexParen(int pos, int& close) {
  const ParenSite& site = parenSites[SiteHash(macros.current, pos, kParenSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) return kMissing;
  if (site.terms == 0 || site.positional || site.words) return kNotFusable;
  close = site.close;
  return kFusable;
}

// An operator the plain road reads as a binary one with no variant suffix,
// with the character after it.
bool PlainBinaryOperator(int op, int after) {
  switch (op) {
    case '+': return after != '#' && after != '$';
    case '-': return after >= 0 && after <= 32;
    case '*': return after != '*' && after != '#' && after != '$';
    case '/':
      return after != '/' && after != '#' && after != '$' && !((after >= 'A' && after <= 'Z') || (after >= 'a' && after <= 'z'));
    default: return false;
  }
}

Decoded DecodeParen(ParenSite& site, int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.terms = 0;
  site.positional = false;
  site.words = false;
  // No accumulator option and no ';' after the '('.
  if (pos < n && (t[pos] == '\'' || t[pos] == ';')) return kNotFusable;
  char op = '+';
  for (int k = 0;; k++) {
    if (k == kMaxTerms) return kNotFusable;
    Operand& term = site.operands[k];
    const Decoded d = DecodeOperandAt(pos, term, true);
    if (d != kFusable) return d;
    site.ops[k] = op;
    if (term.kind == kPositional) site.positional = true;
    if (term.kind == kWordCall) site.words = true;
    if (site.positional && site.words) return kNotFusable;
    const int next = term.next;
    const int c = static_cast<unsigned char>(t[next]);
    if (c == ')') {
      // No accumulator option after the ')'.
      if (next + 1 < n && t[next + 1] == '\'') return kNotFusable;
      // With a variable by position, only + - * (no engine fault between
      // the operands).
      if (site.positional) {
        for (int j = 1; j <= k; j++)
          if (site.ops[j] == '/') return kNotFusable;
      }
      site.terms = k + 1;
      site.close = next;
      return kFusable;
    }
    const int after = next + 1 < n ? static_cast<unsigned char>(t[next + 1]) : -1;
    if (!PlainBinaryOperator(c, after)) return kNotFusable;
    op = static_cast<char>(c);
    pos = next + 1;
  }
}

// A condition block "{" operand comparison operand "}".
struct ConditionSite {
  SiteKey key;
  bool fusable = false;
  CompareOp compare = kLess;
  Operand operands[2];
  int close = 0;  // the position of '}'
};
constexpr int kConditionSiteBits = 9;
ConditionSite conditionSites[1 << kConditionSiteBits];

Decoded DecodeCondition(ConditionSite& site) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  Decoded d = DecodeOperandAt(scan.pos, site.operands[0]);
  if (d != kFusable) return d;
  int p = site.operands[0].next;
  const int length = ComparisonAt(t, p, site.compare);
  if (length == 0) return kNotFusable;
  p += length;
  // No variant suffix.
  if (p < n && (t[p] == '#' || t[p] == '$')) return kNotFusable;
  d = DecodeOperandAt(p, site.operands[1]);
  if (d != kFusable) return d;
  if (site.operands[0].kind == kPositional || site.operands[1].kind == kPositional) return kNotFusable;
  if (t[site.operands[1].next] != '}') return kNotFusable;
  site.close = site.operands[1].next;
  site.fusable = true;
  return kFusable;
}

inline double OperandValue(const Operand& op) {
  switch (op.kind) {
    case kNumber: return op.value;
    case kVariable: return vars.tables[op.type].numbers[static_cast<size_t>(op.index)];
    default: return core.loops[core.loopTop].counter;
  }
}

// The registers and records the operands leave, in the cell they are read in:
// only the last writer of each stays, so only those are written. `clear`
// empties the record when no operand leaves one.
void LeaveOperands(const Operand* operands, int terms, Cell& cell, bool clear) {
  int lastRecord = -1, lastVariable = -1, lastCount = -1;
  for (int k = 0; k < terms; k++) {
    if (operands[k].kind == kVariable) lastRecord = lastVariable = k;
    if (operands[k].kind == kLoopCount) lastRecord = lastCount = k;
  }
  if (lastVariable >= 0) NoteResolvedVariable(operands[lastVariable].index, operands[lastVariable].name);
  if (lastCount >= 0) {
    const Operand& op = operands[lastCount];
    scan.tokStart = op.first + 1;
    scan.tokLen = op.end - op.first;
    scan.suffix = 0;
    core.opcode = lcountIndex;
  }
  if (lastRecord < 0) {
    if (clear) cell.argRecord.clear();
  } else {
    WriteOrigin(operands[lastRecord], cell.argRecord);
  }
}

StepOperand StepOperandOf(const Operand& op) {
  StepOperand s;
  s.kind = op.kind == kNumber ? kStepNumber : (op.kind == kVariable ? kStepVariable : kStepLoopCount);
  s.type = op.type;
  s.index = op.index;
  s.value = op.value;
  return s;
}

const ParenSite* IndexParen(const Operand& op);
unsigned ParenPolls(const ParenSite& site);

// The slots the last run of a parenthesis with variables by position
// resolved, by operand (for the pass watch).
int positionalSlots[kMaxTerms];

// Adds the index parenthesis of the variable by position `op`, resolved to
// `slot`, to the step; false when the step has no room or the index is gone.
bool AddStepIndex(CompiledStep& step, const Operand& op, int slot, StepOperand& as) {
  const ParenSite* index = IndexParen(op);
  if (!index || step.indexCount == kMaxStepIndexes) return false;
  StepIndex& x = step.indexes[step.indexCount];
  x.type = op.type;
  x.terms = index->terms;
  for (int k = 0; k < index->terms; k++) {
    x.ops[k] = index->ops[k];
    x.operands[k] = StepOperandOf(index->operands[k]);
  }
  step.slots[step.indexCount] = slot;
  as.kind = kStepPositional;
  as.type = op.type;
  as.index = step.indexCount++;
  return true;
}

// What a watched loop pass is told of the fused statements it runs (out of
// the fused paths' own code, which the watch must not slow). `target` is the
// target by position resolved to `targetSlot`, or null. A step that cannot be
// told leaves a gap, and the pass is not whole.
[[gnu::noinline, gnu::cold]] void RecordAssignmentStep(VarType type, int index, const ParenSite& paren, int pos,
                                                       int end, const Operand* target, int targetSlot) {
  if (core.current != &CellAt(core.cell)) return;
  CompiledStep step;
  step.type = type;
  step.index = index;
  step.targetCell = core.cell;
  // The token of the sigils, the '(' and the parenthesis's own.
  step.polls = 2 + ParenPolls(paren);
  if (target) {
    StepOperand as;
    if (!AddStepIndex(step, *target, targetSlot, as)) return;
    step.positionalTarget = true;
    step.index = 0;
    // The index's '(' and its own.
    step.polls += 1 + static_cast<unsigned>(2 * step.indexes[0].terms);
  }
  step.terms = paren.terms;
  for (int k = 0; k < paren.terms; k++) {
    step.ops[k] = paren.ops[k];
    if (paren.operands[k].kind == kPositional) {
      if (!AddStepIndex(step, paren.operands[k], positionalSlots[k], step.operands[k])) return;
    } else {
      step.operands[k] = StepOperandOf(paren.operands[k]);
    }
  }
  step.cell = core.cell + 1;
  step.start = pos - (type == kDoubleVar || type == kLongVar ? 2 : 1);
  step.end = end;
  RecordStep(step);
}

[[gnu::noinline, gnu::cold]] void RecordConditionStep(const ConditionSite& site, int open, int end) {
  CompiledStep step;
  step.condition = true;
  step.terms = 2;
  step.ops[0] = step.ops[1] = '+';
  step.operands[0] = StepOperandOf(site.operands[0]);
  step.operands[1] = StepOperandOf(site.operands[1]);
  step.compare = site.compare;
  step.cell = CellIndex(kConditionPlane, 1);
  step.start = open;
  step.end = end;
  // The '{' token, the two operands, the comparison and the '}'.
  step.polls = 5;
  RecordStep(step);
}

// The cell a block enters must let its value-produced steps go on at once.
inline bool QuietCell(const Cell& c) {
  return c.targets.empty() && c.argDepth == 0 && c.targetWaits == 0 && c.percentHold == 0 && c.operandWaits == 0;
}
}  // namespace

void InstallFusedPaths() {
  const int saved = core.opcode;
  lcountIndex = LookupWord("LCOUNT");
  for (const char* name : {"ABS", "ATAN", "COS", "SIN", "TAN", "INT", "FRAC", "SIGN", "TRUNC", "ROUND"}) {
    const int index = LookupWord(name);
    if (index > 0) valueWord[index] = true;
  }
  roundIndex = LookupWord("ROUND");
  core.opcode = saved;
}

bool FusedOperand() {
  if (!FusedPathOpen()) return false;
  OperandSite& site = operandSites[SiteHash(macros.current, scan.pos, kOperandSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size())) {
    site.key = SiteKey();
    const Decoded d = DecodeOperandAt(scan.pos, site.op);
    if (d == kMissing) return false;
    site.key.Set(macros.current, scan.pos, scan.text.size());
  }
  const Operand& op = site.op;
  if (op.kind == kNoOperand || op.kind == kPositional) return false;
  if (op.kind == kVariable && op.generation != tableGeneration[op.type]) {
    // The table changed: decoded again once the plain road has read the
    // name afresh.
    site.key = SiteKey();
    return false;
  }
  if (!OperandValid(op)) return false;
  // Nothing but a waiting Ctrl-C can end the path from here on: the poll of
  // the nested loop comes where the plain road has it, with the scanner at
  // the same place and the counters raised for the nested loop let down again.
  CountTokenPolls(1);
  TakePlainRun(op.next, op.cur);
  LoadOperand(op);
  return true;
}

namespace {
// The value of a parenthesis of operands, taken in order as the operators
// fold them into the accumulator.
inline double ParenValue(const ParenSite& site) {
  double acc = 0.0;
  for (int k = 0; k < site.terms; k++) {
    const double v = OperandValue(site.operands[k]);
    switch (site.ops[k]) {
      case '+': acc += v; break;
      case '-': acc -= v; break;
      case '*': acc *= v; break;
      default: acc /= v; break;
    }
  }
  return acc;
}

// The index parenthesis of a variable by position while it holds plain
// operands that are still valid; null otherwise.
const ParenSite* IndexParen(const Operand& op) {
  const ParenSite& site = parenSites[SiteHash(macros.current, op.open, kParenSiteBits)];
  if (!site.key.Matches(macros.current, op.open, scan.text.size()) || site.terms == 0 || site.positional ||
      site.words) {
    return nullptr;
  }
  for (int k = 0; k < site.terms; k++) {
    const Operand& x = site.operands[k];
    if (x.kind == kVariable && x.generation != tableGeneration[x.type]) return nullptr;
    if (!OperandValid(x)) return nullptr;
  }
  return &site;
}

// The position a variable by position stands for, 0 when it is outside the
// table (the plain road then reports it).
inline int PositionOf(const ParenSite& index, VarType type) {
  const double r = RoundHalfEven(ParenValue(index));
  return r >= 1 && r <= vars.tables[type].count ? static_cast<int>(r) : 0;
}

// The break-key polls of the plain road's token loops for a parenthesis:
// once per operand and once per operator and the ')'; a variable by
// position adds its sigils' token, the index's '(' and the index's own.
unsigned ParenPolls(const ParenSite& site) {
  unsigned polls = static_cast<unsigned>(2 * site.terms);
  if (site.words) {
    for (int k = 0; k < site.terms; k++) polls += site.operands[k].polls;
    return polls;
  }
  if (!site.positional) return polls;
  for (int k = 0; k < site.terms; k++) {
    const Operand& op = site.operands[k];
    if (op.kind == kPositional) polls += 1 + static_cast<unsigned>(2 * IndexParen(op)->terms);
  }
  return polls;
}

// Whether the words of a parenthesis will run with their one-step lists and
// cannot fault, `polls` polls after now. The lists are asked as from the
// token loop two deeper (the parenthesis may be a nested term's).
bool WordsReady(const ParenSite& site, unsigned polls) {
  if (core.nesting + 8 >= kMaxNesting ||
      reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + 8 * kStackMargin) {
    return false;
  }
  for (int k = 0; k < site.terms; k++) {
    const Operand& op = site.operands[k];
    polls += 1;
    if (op.kind == kWordCall) {
      OneStepList list;
      // Its items were found safe for the word when the parenthesis was
      // decoded (the same text gives the same list); what can change since is
      // whether the cell keeps its values.
      if (!OneStepListAhead(op.open, core.cell + 1, 2, polls, list) || !list.numbers || list.polls != op.polls) {
        return false;
      }
      polls += op.polls;
    }
    polls += 1;
  }
  return true;
}

// The parenthesis whose '(' ends just before `pos`, when it can be fused with
// `polls` more break-key polls before it; null otherwise.
ParenSite* ReadyParen(int pos, unsigned polls) {
  if (!cachesEnabled) return nullptr;
  ParenSite& site = parenSites[SiteHash(macros.current, pos, kParenSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) {
    site.key = SiteKey();
    const Decoded d = DecodeParen(site, pos);
    if (d == kMissing) return nullptr;
    site.key.Set(macros.current, pos, scan.text.size());
  }
  const int terms = site.terms;
  if (terms == 0 || !FusedPathOpen()) return nullptr;
  for (int k = 0; k < terms; k++) {
    const Operand& op = site.operands[k];
    if (op.kind == kVariable && op.generation != tableGeneration[op.type]) {
      site.key = SiteKey();
      return nullptr;
    }
    if (op.kind == kPositional) {
      // Its index and its position in the table: one outside goes to the
      // plain road, which reports it.
      const ParenSite* index = IndexParen(op);
      if (!index || TraceOn() || PositionOf(*index, op.type) == 0) return nullptr;
    }
    if (!OperandValid(op)) return nullptr;
  }
  if (!NoPollWithin(polls + ParenPolls(site))) return nullptr;
  // The level above, entered and left again, must be free and quiet: its
  // value-produced steps go on at once, the ')' is no argument list's end,
  // and no engine fault is waiting for the operators' check.
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level + 1 > core.highLevel || core.cell != CellIndex(core.plane, level)) return nullptr;
  if (CurrentCell().argDepth != 0 || LastEngineFault() != EngineFault::kNone) return nullptr;
  if (!QuietCell(CellAt(core.cell + 1))) return nullptr;
  if (site.words && !WordsReady(site, polls)) return nullptr;
  if (site.positional) {
    // The index parentheses open the level above that one; the nested
    // loops and references of the plain road stay within their limits.
    if (level + 2 > core.highLevel || !QuietCell(CellAt(core.cell + 2))) return nullptr;
    if (core.nesting + 4 >= kMaxNesting ||
        reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + 4 * kStackMargin) {
      return nullptr;
    }
  }
  return &site;
}

// Runs a ready parenthesis with words: the level entered as '(' enters it,
// each operand as the token loop takes it (a word's handler run as its token
// runs it, with the counters of the nested loop raised), the values folded
// as the operators fold them, and the level left as ')' leaves it.
[[gnu::noinline]] void RunWordParen(const ParenSite& site) {
  LevelUp();
  ArgRecord().clear();
  ResetAccumulators();
  for (int k = 0; k < site.terms; k++) {
    const Operand& op = site.operands[k];
    tokenPollCounter += 1;
    if (op.kind == kWordCall) {
      TakePlainRun(op.end, static_cast<unsigned char>(scan.text[static_cast<size_t>(op.end) - 1]));
      scan.tokStart = op.first + 1;
      scan.tokLen = op.end - op.first;
      struct Nested {
        int cell = core.cell;
        Nested() {
          ++core.nesting;
          CellAt(cell).operandWaits += 1;
        }
        ~Nested() {
          if (CellExists(cell) && CellAt(cell).operandWaits > 0) CellAt(cell).operandWaits--;
          if (core.nesting > 0) core.nesting--;
        }
      } nested;
      struct Checked {
        ~Checked() { ForgetCheckedList(); }
      } checked;
      CheckedOneStepList(op.open);
      RunWord(op.index);
    } else {
      TakePlainRun(op.next, op.cur);
      LoadOperand(op);
    }
    tokenPollCounter += 1;
    if (!(core.vtype & kTypeNumber)) continue;
    switch (site.ops[k]) {
      case '+': core.acc += core.num; break;
      case '-': core.acc -= core.num; break;
      case '*': core.acc *= core.num; break;
      default: core.acc /= core.num; break;
    }
  }
  TakePlainRun(site.close + 1, ')');
  core.num = core.acc;
  core.str = core.accStr;
  core.vtype = kTypeBoth;
  LevelDown();
}

// Runs a ready parenthesis with variables by position: every operand's
// registers and records in order (a reference by position also notes the
// name it resolved for later lookups), the index parentheses in the level
// above the parenthesis's own.
void RunPositionalParen(const ParenSite& site) {
  const int terms = site.terms;
  Cell& inner = CellAt(core.cell + 1);
  Cell& indexCell = CellAt(core.cell + 2);
  tokenPollCounter += ParenPolls(site);
  double acc = 0.0;
  int lastRecord = -1;
  for (int k = 0; k < terms; k++) {
    const Operand& op = site.operands[k];
    double v = 0.0;
    switch (op.kind) {
      case kPositional: {
        const ParenSite& index = *IndexParen(op);
        const double at = ParenValue(index);
        LeaveOperands(index.operands, index.terms, indexCell, true);
        indexCell.acc = at;
        indexCell.accStr.clear();
        const int n = static_cast<int>(RoundHalfEven(at));
        hooks.resolveByPosition(op.type, n);
        positionalSlots[k] = n;
        v = vars.tables[op.type].numbers[static_cast<size_t>(n)];
        lastRecord = k;
        break;
      }
      case kVariable:
        NoteResolvedVariable(op.index, op.name);
        v = OperandValue(op);
        lastRecord = k;
        break;
      case kLoopCount:
        scan.tokStart = op.first + 1;
        scan.tokLen = op.end - op.first;
        scan.suffix = 0;
        core.opcode = lcountIndex;
        v = OperandValue(op);
        lastRecord = k;
        break;
      default:
        v = op.value;
        break;
    }
    switch (site.ops[k]) {
      case '+': acc += v; break;
      case '-': acc -= v; break;
      case '*': acc *= v; break;
      default: acc /= v; break;
    }
  }
  if (lastRecord < 0) {
    inner.argRecord.clear();
  } else if (site.operands[lastRecord].kind == kPositional) {
    // No operand after it resolved another name.
    WriteVariableOrigin(inner.argRecord, vars.resolvedName, VarTargetCode(site.operands[lastRecord].type));
  } else {
    WriteOrigin(site.operands[lastRecord], inner.argRecord);
  }
  inner.acc = acc;
  inner.accStr.clear();
  TakePlainRun(site.close + 1, ')');
  core.num = acc;
  core.str.clear();
  core.vtype = kTypeBoth;
}

// Runs a ready parenthesis from the position after its '('.
void RunParen(const ParenSite& site) {
  if (site.words) {
    RunWordParen(site);
    return;
  }
  if (site.positional) {
    RunPositionalParen(site);
    return;
  }
  // The values are taken in order; of the registers and records the
  // operands leave, only the last writer's stay (each origin record replaces
  // the one before), so only those are written.
  const int terms = site.terms;
  Cell& inner = CellAt(core.cell + 1);
  tokenPollCounter += static_cast<unsigned>(2 * terms);
  const double acc = ParenValue(site);
  LeaveOperands(site.operands, terms, inner, true);
  inner.acc = acc;
  inner.accStr.clear();
  TakePlainRun(site.close + 1, ')');
  core.num = acc;
  core.str.clear();
  core.vtype = kTypeBoth;
}

// A statement "variable := (parenthesis)": the variable's name, where the
// parenthesis starts, and whether a '%' follows it.
// The quick road of a statement "variable := (parenthesis)" with a named
// target and a parenthesis of numbers, named variables and LCOUNT, as the
// general road has run it once: what it needs and what it leaves besides
// the numbers (the resolved name, the origin records' bytes, the token
// registers, the polls) follows from the text and the tables' change
// counts, so it is worked out then and kept while the site's key and those
// counts hold. Each run checks only what can change between runs.
struct QuickOperand {
  OperandKind kind = kNoOperand;
  VarType type = kDoubleVar;
  int index = 0;
  double value = 0.0;
};
enum QuickRecord : uint8_t { kRecordCleared, kRecordVariable, kRecordLoopCount };
struct QuickAssignment {
  bool ready = false;
  int terms = 0;
  char ops[kMaxTerms] = {};
  QuickOperand operands[kMaxTerms];
  // The tables the statement reads or writes, each with its change count
  // (the general road found every name valid at that count).
  int tables = 0;
  VarType tableType[kMaxTerms + 1] = {};
  unsigned tableGeneration[kMaxTerms + 1] = {};
  int close = 0;                 // the position of ')'
  int after = 0;                 // the significant character after it, or -1
  unsigned polls = 0;            // the '(' token's and the parenthesis's
  int resolvedIndex = 0;         // the last variable noted: the last variable operand, else the target
  std::string resolvedName;
  std::string statementRecord;   // the target's origin record, in the statement's cell
  QuickRecord inner = kRecordCleared;  // what the parenthesis's cell's record holds
  std::string innerRecord;       // a variable operand's origin record
  bool loopCount = false;        // LCOUNT is read: its token registers
  int tokStart = 0;
  int tokLen = 0;
};

struct AssignmentSite {
  SiteKey key;
  bool fusable = false;
  Operand target;           // the variable, read as an operand would be
  int open = 0;             // the position of '('
  QuickAssignment quick;
};
constexpr int kAssignmentSiteBits = 9;
AssignmentSite assignmentSites[1 << kAssignmentSiteBits];

Decoded DecodeAssignment(AssignmentSite& site, VarType type, int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  Operand& v = site.target;
  v.type = type;
  if (pos + 1 < n && t[pos] == '#' && t[pos + 1] == '(') {
    // By position: its index parenthesis read already by the plain road.
    int close = 0;
    const Decoded index = PeekIndexParen(pos + 2, close);
    if (index != kFusable) return index;
    v.kind = kPositional;
    v.open = pos + 2;
    v.end = close + 1;
  } else {
    if (pos < n && (t[pos] == '#' || t[pos] == '(')) return kNotFusable;
    const std::string* name = nullptr;
    if (!hooks.peekNameSite(type, pos, v.end, v.index, name)) return kMissing;
    v.kind = kVariable;
    v.generation = tableGeneration[type];
    v.name = *name;
  }
  const int mark = AfterBlank(t, v.end);
  if (mark < 0 || mark + 1 >= n || t[mark] != ':' || t[mark + 1] != '=') return kNotFusable;
  const int open = AfterBlank(t, mark + 2);
  if (open < 0 || t[open] != '(') return kNotFusable;
  site.open = open;
  site.fusable = true;
  return kFusable;
}
}  // namespace

bool FusedParen() {
  const ParenSite* site = ReadyParen(scan.pos, 0);
  if (!site) return false;
  RunParen(*site);
  return true;
}

namespace {
// Whether the value-produced step after a ')' finds a '%' (a hold) once it
// has taken the blanks from `p` on.
bool PercentAfter(int p) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  while (p < n && static_cast<unsigned char>(t[p]) <= 32) p++;
  return p < n && t[p] == '%';
}
}  // namespace

bool FusedTermParen() {
  if (!cachesEnabled) return false;
  const int open = AfterBlank(scan.text, scan.pos);
  if (open < 0 || scan.text[open] != '(') return false;
  // One poll for the '(' token, then the parenthesis's own.
  const ParenSite* paren = ReadyParen(open + 1, 1);
  if (!paren || PercentAfter(paren->close + 1)) return false;
  // The plain road nests two loops here, the term's and the one of the
  // parenthesis's operands: both must be within the limit.
  if (core.nesting + 2 > kMaxNesting) return false;
  // The nested token loop's nesting (the stack was checked with the path)
  // and its first token.
  ++core.nesting;
  struct Unnest {
    ~Unnest() {
      if (core.nesting > 0) core.nesting--;
    }
  } unnest;
  tokenPollCounter += 1;
  TakePlainRun(open + 1, '(');
  RunParen(*paren);
  // With no '%' after the ')' the step returns at once (the counters the
  // caller raised say so); the nested loop would go on only after a hold.
  const Flow f = ValueProduced();
  if (f != Flow::Return) ContinueTokenLoop(f);
  return true;
}

namespace {
// Only a name followed by ":=" and a '(' can start a string append: every
// other string reference leaves here, without a site.
inline bool MayBeTextAppend(int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  int p = pos;
  for (; p < n; p++) {
    const unsigned c = static_cast<unsigned char>(t[static_cast<size_t>(p)]);
    if (c - '0' > 9 && (c | 32) - 'a' > 25) break;
  }
  const int mark = AfterBlank(t, p);
  if (mark < 0 || mark + 2 >= n || t[static_cast<size_t>(mark)] != ':' || t[static_cast<size_t>(mark) + 1] != '=') {
    return false;
  }
  const int open = AfterBlank(t, mark + 2);
  return open >= 0 && t[static_cast<size_t>(open)] == '(';
}
[[gnu::noinline]] bool TextAppendAt(int pos, Flow& flow);

// Places of a text known to start no string append, by a tag of the place
// (its text, position, length and the change count): a reference read again
// there leaves after one comparison. Two places with one tag only cost an
// append its fused path, never a wrong one.
constexpr int kNoAppendBits = 8;
uint64_t noAppendTags[1 << kNoAppendBits];
inline uint64_t PlaceTag(int pos) {
  return (textEpoch * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(macros.current) << 48) ^
         (static_cast<uint64_t>(scan.text.size()) << 24) ^ static_cast<uint64_t>(pos) ^ 1u;
}
inline bool StringAssignment(Flow& flow) {
  const int pos = scan.pos;
  uint64_t& known = noAppendTags[SiteHash(macros.current, pos, kNoAppendBits)];
  const uint64_t tag = PlaceTag(pos);
  if (known == tag) return false;
  if (!MayBeTextAppend(pos)) {
    known = tag;
    return false;
  }
  return TextAppendAt(pos, flow);
}
}  // namespace

namespace {
// Keeps what the quick road of the site needs, from the parenthesis the
// general road has just run, when the statement is of its shape.
[[gnu::noinline, gnu::cold]] void MakeQuick(AssignmentSite& site, const ParenSite& paren) {
  QuickAssignment& q = site.quick;
  q.ready = false;
  const Operand& v = site.target;
  if (v.kind != kVariable || paren.terms < 1 || paren.terms > kMaxTerms) return;
  int lastVariable = -1, lastRecord = -1, lastCount = -1;
  for (int k = 0; k < paren.terms; k++) {
    const Operand& op = paren.operands[k];
    QuickOperand& x = q.operands[k];
    switch (op.kind) {
      case kVariable: lastRecord = lastVariable = k; break;
      case kLoopCount: lastRecord = lastCount = k; break;
      case kNumber: break;
      default: return;
    }
    x.kind = op.kind;
    x.type = op.type;
    x.index = op.index;
    x.value = op.value;
    q.ops[k] = paren.ops[k];
  }
  q.terms = paren.terms;
  q.tables = 0;
  auto noteTable = [&q](VarType type) {
    for (int j = 0; j < q.tables; j++) {
      if (q.tableType[j] == type) return;
    }
    q.tableType[q.tables] = type;
    q.tableGeneration[q.tables++] = tableGeneration[type];
  };
  noteTable(v.type);
  for (int k = 0; k < paren.terms; k++) {
    if (paren.operands[k].kind == kVariable) noteTable(paren.operands[k].type);
  }
  q.close = paren.close;
  q.after = AfterBlank(scan.text, paren.close + 1);
  q.polls = 1 + ParenPolls(paren);
  const Operand& named = lastVariable >= 0 ? paren.operands[lastVariable] : v;
  q.resolvedIndex = named.index;
  q.resolvedName = named.name;
  WriteVariableOrigin(q.statementRecord, v.name, VarTargetCode(v.type));
  q.innerRecord.clear();
  if (lastRecord < 0) {
    q.inner = kRecordCleared;
  } else if (paren.operands[lastRecord].kind == kVariable) {
    q.inner = kRecordVariable;
    WriteOrigin(paren.operands[lastRecord], q.innerRecord);
  } else {
    q.inner = kRecordLoopCount;
  }
  q.loopCount = lastCount >= 0;
  if (q.loopCount) {
    q.tokStart = paren.operands[lastCount].first + 1;
    q.tokLen = paren.operands[lastCount].end - paren.operands[lastCount].first;
  }
  q.ready = true;
}

// The quick road: the checks of the general road that can change from one
// run to the next, then what it leaves, each register and record written
// once with its last writer's value. False, with nothing changed, when a
// check fails or the value does not fit the target (the general road then
// runs and reports it).
inline bool RunQuick(AssignmentSite& site, VarType type) {
  QuickAssignment& q = site.quick;
  if (!FusedPathOpen() || TraceOn()) return false;
  // The target's table first: most statements read no other.
  bool valid = q.tableGeneration[0] == tableGeneration[q.tableType[0]];
  for (int j = 1; valid && j < q.tables; j++) valid = q.tableGeneration[j] == tableGeneration[q.tableType[j]];
  if (!valid) {
    q.ready = false;
    return false;
  }
  const int terms = q.terms;
  if (!NoPollWithin(q.polls)) return false;
  // The statement's cell and the level of the parenthesis above it, as the
  // general road checks them.
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level + 1 > core.highLevel || core.cell != CellIndex(core.plane, level)) return false;
  Cell& cell = CurrentCell();
  if (!cell.targets.empty() || cell.argDepth != 0 || cell.targetWaits != 0 || cell.targetHold != 0 ||
      cell.hold != 0 || cell.percentHold != 0 || cell.operandWaits != 0) {
    return false;
  }
  if (interp.engines.fault != EngineFault::kNone) return false;
  Cell& inner = CellAt(core.cell + 1);
  if (!QuietCell(inner)) return false;
  if (CellExists(core.receivingCell) && CellAt(core.receivingCell).typedCount > 0) return false;
  double acc = 0.0;
  for (int k = 0; k < terms; k++) {
    const QuickOperand& op = q.operands[k];
    double x;
    switch (op.kind) {
      case kNumber: x = op.value; break;
      case kVariable: x = vars.tables[op.type].numbers[static_cast<size_t>(op.index)]; break;
      default: x = core.loops[core.loopTop].counter; break;
    }
    switch (q.ops[k]) {
      case '+': acc += x; break;
      case '-': acc -= x; break;
      case '*': acc *= x; break;
      default: acc /= x; break;
    }
  }
  double stored;
  if (!StoredNumber(type, acc, stored)) return false;
  // Nothing can fail from here on.
  tokenPollCounter += q.polls;
  vars.index = q.resolvedIndex;
  CopyShortText(vars.resolvedName, q.resolvedName);
  CopyShortText(cell.argRecord, q.statementRecord);
  switch (q.inner) {
    case kRecordCleared: inner.argRecord.clear(); break;
    case kRecordVariable: CopyShortText(inner.argRecord, q.innerRecord); break;
    default: WriteLoopOrigin(inner.argRecord, core.loopTop, kTargetLcount); break;
  }
  if (q.loopCount) {
    scan.tokStart = q.tokStart;
    scan.tokLen = q.tokLen;
    scan.suffix = 0;
    core.opcode = lcountIndex;
  }
  inner.acc = acc;
  inner.accStr.clear();
  core.num = acc;
  core.str.clear();
  core.vtype = kTypeBoth;
  // The ')' and the blanks of the value-produced step: a plain run up to
  // the character after them when it is one, as the two steps leave it.
  if (q.after >= 0) {
    TakePlainRun(q.after, static_cast<unsigned char>(scan.text[static_cast<size_t>(q.after) - 1]));
  } else {
    TakePlainRun(q.close + 1, ')');
    SkipBlanks();
  }
  vars.tables[type].numbers[static_cast<size_t>(site.target.index)] = stored;
  return true;
}
}  // namespace

namespace {
[[gnu::noinline]] bool GeneralAssignment(AssignmentSite& site, VarType type, Flow& flow);

// The quick road, and the general one when it declines (both reached by a
// tail call, so that the entry saves no registers).
[[gnu::noinline, gnu::flatten]] bool QuickAssignment(AssignmentSite& site, VarType type, Flow& flow) {
  if (RunQuick(site, type)) {
    flow = Flow::Next;
    return true;
  }
  return GeneralAssignment(site, type, flow);
}
}  // namespace

bool FusedAssignment(VarType type, Flow& flow) {
  if (!cachesEnabled) return false;
  if (type == kStringVar) return StringAssignment(flow);
  AssignmentSite& site = assignmentSites[SiteHash(macros.current, scan.pos, kAssignmentSiteBits)];
  if (site.quick.ready && !passRecording && site.key.Matches(macros.current, scan.pos, scan.text.size()) &&
      site.target.type == type) {
    return QuickAssignment(site, type, flow);
  }
  return GeneralAssignment(site, type, flow);
}

namespace {
bool GeneralAssignment(AssignmentSite& site, VarType type, Flow& flow) {
  const int pos = scan.pos;
  if (!site.key.Matches(macros.current, pos, scan.text.size()) || site.target.type != type) {
    site.key = SiteKey();
    site.quick.ready = false;
    if (DecodeAssignment(site, type, pos) == kMissing) return false;
    site.key.Set(macros.current, pos, scan.text.size());
  }
  if (!site.fusable) return false;
  const Operand& v = site.target;
  const bool positional = v.kind == kPositional;
  if (!positional && v.generation != tableGeneration[type]) {
    site.key = SiteKey();
    return false;
  }
  // One poll for the '(' token, then the parenthesis's own; by position,
  // first the index's '(' and the index's own.
  unsigned indexPolls = 0;
  if (positional) {
    const ParenSite* index = IndexParen(v);
    if (!index) return false;
    indexPolls = 1 + static_cast<unsigned>(2 * index->terms);
  }
  const ParenSite* paren = ReadyParen(site.open + 1, 1 + indexPolls);
  if (!paren || TraceOn()) return false;
  // The index is looked at after the parenthesis, which may have taken its
  // site's entry.
  const ParenSite* index = positional ? IndexParen(v) : nullptr;
  int at = 0;
  if (positional) {
    if (!index || 1 + static_cast<unsigned>(2 * index->terms) != indexPolls) return false;
    // Outside the table the plain road reports it.
    at = PositionOf(*index, type);
    if (at == 0) return false;
    // The level of the index parenthesis and the nested loops of the plain
    // road stay within their limits.
    if (core.nesting + 4 >= kMaxNesting ||
        reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + 4 * kStackMargin) {
      return false;
    }
  }
  // The statement's cell: no pending targets, nothing held or waiting, so
  // that the value-produced step after the ')' assigns and goes on.
  Cell& cell = CurrentCell();
  if (!cell.targets.empty() || cell.argDepth != 0 || cell.targetWaits != 0 || cell.targetHold != 0 ||
      cell.hold != 0 || cell.percentHold != 0 || cell.operandWaits != 0) {
    return false;
  }
  if (CellExists(core.receivingCell) && CellAt(core.receivingCell).typedCount > 0) return false;
  if (PercentAfter(paren->close + 1)) return false;
  // The reference and its ":=": its name, its origin record (the pending
  // target's record), the scanner after the mark and the '('.
  int slotIndex = v.index;
  if (positional) {
    // The index parenthesis, run as the nested term of the reference.
    tokenPollCounter += 1;
    TakePlainRun(v.open, '(');
    RunParen(*index);
    hooks.resolveByPosition(type, at);
    slotIndex = at;
    WriteVariableOrigin(ArgRecord(), vars.resolvedName, VarTargetCode(type));
  } else {
    NoteResolvedVariable(v.index, v.name);
    WriteVariableOrigin(ArgRecord(), v.name, VarTargetCode(type));
  }
  tokenPollCounter += 1;
  TakePlainRun(site.open + 1, '(');
  RunParen(*paren);
  // The value-produced step: blanks, then the assignment of the one target.
  SkipBlanks();
  double& slot = vars.tables[type].numbers[static_cast<size_t>(slotIndex)];
  const double value = core.num;
  const bool stored = StoredNumber(type, value, slot);
  if (!stored) {
    // Out of the type's range: the plain assignment reports it, from the
    // pending list the ":=" made.
    Targets() += ArgRecord();
    ApplyTargets();
  } else {
    if (passRecording && !paren->words) {
      RecordAssignmentStep(type, v.index, *paren, pos, scan.pos, positional ? &v : nullptr, slotIndex);
    }
    if (!site.quick.ready && !positional && !paren->positional && !paren->words) MakeQuick(site, *paren);
  }
  flow = Flow::Next;
  return true;
}
}  // namespace

bool FusedCondition(double& sign) {
  if (!cachesEnabled) return false;
  const int first = AfterBlank(scan.text, scan.pos);
  if (first >= 0 && scan.text[static_cast<size_t>(first)] == '$') return FusedLengthCondition(sign);
  ConditionSite& site = conditionSites[SiteHash(macros.current, scan.pos, kConditionSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size())) {
    site.key = SiteKey();
    if (DecodeCondition(site) == kMissing) return false;
    site.key.Set(macros.current, scan.pos, scan.text.size());
  }
  // A word with one argument as an operand has a path of its own.
  if (!site.fusable) return FusedWordCondition(sign);
  // The plain road polls for each operand, the comparison and the '}'.
  if (!FusedPathOpen() || !NoPollWithin(4)) return false;
  for (const Operand& op : site.operands) {
    if (op.kind == kVariable && op.generation != tableGeneration[op.type]) {
      site.key = SiteKey();
      return false;
    }
    if (!OperandValid(op)) return false;
  }
  // A block entered from outside the condition plane, whose first level is
  // free: the plane saved at the '{' is the one the '}' comes back to.
  if (core.plane == kConditionPlane || PlaneLevel(kConditionPlane) != 0 || core.highLevel < 1) return false;
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level > core.highLevel || core.cell != CellIndex(core.plane, level)) return false;
  Cell& block = CellAt(CellIndex(kConditionPlane, 1));
  if (!QuietCell(block)) return false;
  // Nothing can fail from here on.
  const int open = scan.pos - 1;
  tokenPollCounter += 4;
  const double a = 0.0 + OperandValue(site.operands[0]);
  const double x = CompareNumbers(site.compare, a, OperandValue(site.operands[1])) ? -1.0 : 0.0;
  LeaveOperands(site.operands, 2, block, false);
  block.acc = x;
  block.accStr.clear();
  block.condMode = 0;
  if (x == 0.0) {
    // The condition rule skips the empty rest of the block.
    scan.braceDepth = 0;
    scan.skipEcho = false;
  }
  TakePlainRun(site.close + 1, '}');
  sign = x;
  core.num = x;
  core.str.clear();
  core.vtype = kTypeNumber;
  if (passRecording) RecordConditionStep(site, open, scan.pos);
  return true;
}

bool FusedApplyTargets() {
  if (!cachesEnabled || TraceOn()) return false;
  std::string& list = Targets();
  const size_t size = list.size();
  if (size < 3) return false;
  VarType type;
  switch (static_cast<unsigned char>(list[size - 1])) {
    case kTargetShort: type = kShortVar; break;
    case kTargetLong: type = kLongVar; break;
    case kTargetSingle: type = kSingleVar; break;
    case kTargetDouble: type = kDoubleVar; break;
    default: return false;
  }
  uint16_t len;
  std::memcpy(&len, list.data() + size - 3, 2);
  if (static_cast<size_t>(len) + 3 != size) return false;
  const int index = hooks.knownVariable(type, list.data(), len);
  if (index == 0) return false;
  double& slot = vars.tables[type].numbers[static_cast<size_t>(index)];
  const double v = core.num;
  if (!StoredNumber(type, v, slot)) return false;
  list.clear();
  return true;
}

// ---- strings: appends and length conditions --------------------------------
namespace {
// A string variable by name whose blanks start at a position, as the name
// sites of the plain road hold it.
struct TextVariable {
  int end = 0;   // just after the name
  int next = 0;  // the significant character after it
  int index = 0;
  unsigned generation = 0;
  std::string name;
};

// The name at `pos` (just after the '$'); false when it is none the name
// sites know or not a plain name.
Decoded DecodeTextName(int pos, TextVariable& v) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  if (pos >= n) return kNotFusable;
  // '$' and a blank is the string prefix; by position and by a name in
  // parentheses are not fused.
  const int c = static_cast<unsigned char>(t[static_cast<size_t>(pos)]);
  if (c <= 32 || c == '#' || c == '(') return kNotFusable;
  const std::string* name = nullptr;
  if (!hooks.peekNameSite(kStringVar, pos, v.end, v.index, name)) return kMissing;
  if (v.end == pos) return kNotFusable;
  v.generation = tableGeneration[kStringVar];
  v.name = *name;
  return kFusable;
}

// A string variable read as a term: its value-produced step returns at once
// (no '%' hold, no ":=").
Decoded DecodeTextVariable(int pos, TextVariable& v) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  const int first = AfterBlank(t, pos);
  if (first < 0 || t[static_cast<size_t>(first)] != '$') return kNotFusable;
  const Decoded d = DecodeTextName(first + 1, v);
  if (d != kFusable) return d;
  const int next = AfterBlank(t, v.end);
  if (next < 0 || t[static_cast<size_t>(next)] == '%') return kNotFusable;
  if (t[static_cast<size_t>(next)] == ':' && next + 1 < n && t[static_cast<size_t>(next) + 1] == '=') {
    return kNotFusable;
  }
  v.next = next;
  return kFusable;
}

inline bool TextValid(const TextVariable& v) { return v.generation == tableGeneration[kStringVar]; }
inline SharedText& TextOf(int index) { return vars.tables[kStringVar].strings[static_cast<size_t>(index)]; }

// A statement "$a := ($b + x)".
struct TextAppendSite {
  SiteKey key;
  bool fusable = false;
  TextVariable target;   // $a
  int open = 0;          // its '('
  TextVariable source;   // $b
  bool literal = false;  // x is a literal (its text), else a variable
  std::string text;
  TextVariable added;
  int close = 0;         // the ')'
};
constexpr int kTextAppendSiteBits = 4;
TextAppendSite textAppendSites[1 << kTextAppendSiteBits];

Decoded DecodeTextAppend(TextAppendSite& site, int pos) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  Decoded d = DecodeTextName(pos, site.target);
  if (d != kFusable) return d;
  const int mark = AfterBlank(t, site.target.end);
  if (mark < 0 || mark + 1 >= n || t[static_cast<size_t>(mark)] != ':' || t[static_cast<size_t>(mark) + 1] != '=') {
    return kNotFusable;
  }
  const int open = AfterBlank(t, mark + 2);
  if (open < 0 || t[static_cast<size_t>(open)] != '(') return kNotFusable;
  // No accumulator option and no ';' after the '('.
  if (open + 1 < n && (t[static_cast<size_t>(open) + 1] == '\'' || t[static_cast<size_t>(open) + 1] == ';')) {
    return kNotFusable;
  }
  site.open = open;
  d = DecodeTextVariable(open + 1, site.source);
  if (d != kFusable) return d;
  // '+' or '+$': the same for a string term.
  int p = site.source.next;
  if (t[static_cast<size_t>(p)] != '+') return kNotFusable;
  const int variant = p + 1 < n ? static_cast<unsigned char>(t[static_cast<size_t>(p) + 1]) : -1;
  if (variant == '#') return kNotFusable;
  p += variant == '$' ? 2 : 1;
  const int first = AfterBlank(t, p);
  if (first < 0) return kNotFusable;
  int next = 0;
  const char quote = t[static_cast<size_t>(first)];
  if (quote == '"' || quote == '`') {
    // A literal with no control character in it, closed in this text.
    int q = first + 1;
    while (q < n && t[static_cast<size_t>(q)] != quote) {
      if (static_cast<unsigned char>(t[static_cast<size_t>(q)]) <= 13) return kNotFusable;
      q++;
    }
    if (q >= n) return kNotFusable;
    site.literal = true;
    site.text.assign(t, static_cast<size_t>(first) + 1, static_cast<size_t>(q - first - 1));
    next = AfterBlank(t, q + 1);
    if (next < 0) return kNotFusable;
  } else {
    d = DecodeTextVariable(p, site.added);
    if (d != kFusable) return d;
    site.literal = false;
    site.text.clear();
    next = site.added.next;
  }
  // No accumulator option after the ')'.
  if (t[static_cast<size_t>(next)] != ')' || (next + 1 < n && t[static_cast<size_t>(next) + 1] == '\'')) {
    return kNotFusable;
  }
  site.close = next;
  site.fusable = true;
  return kFusable;
}

[[gnu::noinline, gnu::cold]] void RecordTextAppendStep(const TextAppendSite& site, int pos, int end) {
  CompiledStep step;
  step.append = true;
  step.type = kStringVar;
  step.index = site.target.index;
  step.terms = 2;
  step.ops[0] = step.ops[1] = '+';
  step.operands[0].kind = kStepText;
  step.operands[0].type = kStringVar;
  step.operands[0].index = site.source.index;
  step.operands[1].kind = site.literal ? kStepTextLiteral : kStepText;
  step.operands[1].type = kStringVar;
  step.operands[1].index = site.literal ? 0 : site.added.index;
  step.literal = site.text;
  step.cell = core.cell + 1;
  step.start = pos - 1;
  step.end = end;
  // The tokens of the '$', the '(', the two terms, the '+' and the ')'.
  step.polls = 6;
  RecordStep(step);
}

// "{$s <$ n}".
struct LengthConditionSite {
  SiteKey key;
  bool fusable = false;
  TextVariable text;
  CompareOp compare = kLess;
  Operand bound;
  int close = 0;  // the '}'
};
constexpr int kLengthConditionSiteBits = 4;
LengthConditionSite lengthConditionSites[1 << kLengthConditionSiteBits];

Decoded DecodeLengthCondition(LengthConditionSite& site) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  Decoded d = DecodeTextVariable(scan.pos, site.text);
  if (d != kFusable) return d;
  int p = site.text.next;
  const int length = ComparisonAt(t, p, site.compare);
  if (length == 0) return kNotFusable;
  p += length;
  // The string variant, whose number term compares the length.
  if (p >= n || t[static_cast<size_t>(p)] != '$') return kNotFusable;
  d = DecodeOperandAt(p + 1, site.bound);
  if (d != kFusable) return d;
  if (site.bound.kind == kPositional || t[static_cast<size_t>(site.bound.next)] != '}') return kNotFusable;
  site.close = site.bound.next;
  site.fusable = true;
  return kFusable;
}

[[gnu::noinline, gnu::cold]] void RecordLengthConditionStep(const LengthConditionSite& site, int open, int end) {
  CompiledStep step;
  step.condition = true;
  step.terms = 2;
  step.ops[0] = step.ops[1] = '+';
  step.operands[0].kind = kStepTextLength;
  step.operands[0].type = kStringVar;
  step.operands[0].index = site.text.index;
  step.operands[1] = StepOperandOf(site.bound);
  step.compare = site.compare;
  step.cell = CellIndex(kConditionPlane, 1);
  step.start = open;
  step.end = end;
  // The '{' token, the two terms, the comparison and the '}'.
  step.polls = 5;
  RecordStep(step);
}
}  // namespace

namespace {
bool TextAppendAt(int pos, Flow& flow) {
  TextAppendSite& site = textAppendSites[SiteHash(macros.current, pos, kTextAppendSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) {
    site.key = SiteKey();
    if (DecodeTextAppend(site, pos) == kMissing) return false;
    site.key.Set(macros.current, pos, scan.text.size());
  }
  // The plain road polls for the '(', the terms, the '+' and the ')'.
  if (!site.fusable || !FusedPathOpen() || TraceOn() || !NoPollWithin(5)) return false;
  if (!TextValid(site.target) || !TextValid(site.source) || (!site.literal && !TextValid(site.added))) {
    site.key = SiteKey();
    return false;
  }
  // The statement's cell: no pending targets, nothing held or waiting, so
  // that the value-produced step after the ')' assigns and goes on.
  Cell& cell = CurrentCell();
  if (!cell.targets.empty() || cell.argDepth != 0 || cell.targetWaits != 0 || cell.targetHold != 0 ||
      cell.hold != 0 || cell.percentHold != 0 || cell.operandWaits != 0) {
    return false;
  }
  if (CellExists(core.receivingCell) && CellAt(core.receivingCell).typedCount > 0) return false;
  // The level of the parenthesis, entered and left again, is free and quiet,
  // and no engine fault is waiting.
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level + 1 > core.highLevel || core.cell != CellIndex(core.plane, level)) return false;
  if (LastEngineFault() != EngineFault::kNone) return false;
  Cell& inner = CellAt(core.cell + 1);
  if (!QuietCell(inner) || PercentAfter(site.close + 1)) return false;
  // Beyond the longest string the plain road reports it.
  const SharedText& source = TextOf(site.source.index);
  const size_t added = site.literal ? site.text.size() : TextOf(site.added.index).size();
  if (source.size() > kMaxString || source.size() + added > kMaxString) return false;
  // Nothing can fail from here on.
  tokenPollCounter += 5;
  WriteVariableOrigin(ArgRecord(), site.target.name, kTargetString);
  SharedText value = source;
  if (site.literal) {
    value.append(std::string_view(site.text));
  } else {
    value.append(TextOf(site.added.index));
  }
  const TextVariable& last = site.literal ? site.source : site.added;
  NoteResolvedVariable(last.index, last.name);
  WriteVariableOrigin(inner.argRecord, last.name, kTargetString);
  inner.acc = 0.0;
  inner.accStr = value;
  TextOf(site.target.index) = value;
  core.str = std::move(value);
  core.num = 0.0;
  core.vtype = kTypeBoth;
  TakePlainRun(site.close + 1, ')');
  SkipBlanks();
  if (passRecording) RecordTextAppendStep(site, pos, scan.pos);
  flow = Flow::Next;
  return true;
}
}  // namespace

bool FusedTextAppend(Flow& flow) { return MayBeTextAppend(scan.pos) && TextAppendAt(scan.pos, flow); }

bool FusedLengthCondition(double& sign) {
  LengthConditionSite& site = lengthConditionSites[SiteHash(macros.current, scan.pos, kLengthConditionSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size())) {
    site.key = SiteKey();
    if (DecodeLengthCondition(site) == kMissing) return false;
    site.key.Set(macros.current, scan.pos, scan.text.size());
  }
  // The plain road polls for each term, the comparison and the '}'.
  if (!site.fusable || !FusedPathOpen() || TraceOn() || !NoPollWithin(4)) return false;
  const Operand& bound = site.bound;
  if (!TextValid(site.text) || (bound.kind == kVariable && bound.generation != tableGeneration[bound.type])) {
    site.key = SiteKey();
    return false;
  }
  // A block entered from outside the condition plane, whose first level is
  // free, as FusedCondition has it.
  if (core.plane == kConditionPlane || PlaneLevel(kConditionPlane) != 0 || core.highLevel < 1) return false;
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level > core.highLevel || core.cell != CellIndex(core.plane, level)) return false;
  Cell& block = CellAt(CellIndex(kConditionPlane, 1));
  if (!QuietCell(block)) return false;
  const SharedText& value = TextOf(site.text.index);
  if (value.size() > kMaxString) return false;
  // Nothing can fail from here on.
  const int open = scan.pos - 1;
  tokenPollCounter += 4;
  const double x = CompareNumbers(site.compare, static_cast<double>(value.size()), OperandValue(bound)) ? -1.0 : 0.0;
  NoteResolvedVariable(site.text.index, site.text.name);
  WriteVariableOrigin(block.argRecord, site.text.name, kTargetString);
  LeaveOperands(&bound, 1, block, false);
  block.acc = x;
  block.accStr = value;
  block.condMode = 0;
  if (x == 0.0) {
    // The condition rule skips the empty rest of the block.
    scan.braceDepth = 0;
    scan.skipEcho = false;
  }
  TakePlainRun(site.close + 1, '}');
  sign = x;
  core.num = x;
  core.str.clear();
  core.vtype = kTypeNumber;
  if (passRecording) RecordLengthConditionStep(site, open, scan.pos);
  return true;
}

#include "core/fused_words.h"

#include <cstdint>
#include <string>

#include "core/caches.h"
#include "core/flow.h"
#include "core/fused.h"
#include "core/hooks.h"
#include "core/operators.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/memory.h"

namespace {
// Stack the plain road may use below this frame (two nested token loops and
// their handlers) before its own nesting check.
constexpr uintptr_t kStackMargin = 16384;

WordValue wordValues[kWordCount + 1] = {};
int lcountIndex = -1;

enum TermKind : uint8_t { kNumberTerm, kVariableTerm, kLoopCountTerm };

// A number, a numeric variable or LCOUNT: an operand of the comparison or the
// argument of a word.
struct Term {
  TermKind kind = kNumberTerm;
  VarType type = kDoubleVar;
  int index = 0;            // a variable's index while its table has
  unsigned generation = 0;  // this change count
  std::string name;         // and its full name
  double value = 0.0;       // a number's value
  int first = 0;            // the first character
  int end = 0;              // just after it
  int next = 0;             // the significant character after it
};

// One side of the comparison: a term, or a word (index `word`) whose
// argument is the term.
struct Side {
  int word = 0;
  int wordFirst = 0, wordEnd = 0;
  Term term;
};

struct WordConditionSite {
  SiteKey key;
  bool fusable = false;
  bool variables = false;  // a side reads a variable
  CompareOp compare = kLess;
  Side sides[2];
  WordValue values[2] = {};  // each side's word, null for a plain term
  int close = 0;        // the position of '}'
  unsigned polls = 0;   // the break-key polls of the plain road
  // What stays of what the sides leave (only the last writer of each): the
  // term whose origin record, the variable whose name, and the word or
  // LCOUNT whose token registers stay; -1 for none.
  int recordTerm = -1, variableTerm = -1;
  int tokenFirst = -1, tokenEnd = 0, tokenIndex = 0;
};
constexpr int kWordConditionSiteBits = 8;
WordConditionSite sites[1 << kWordConditionSiteBits];

enum Decoded { kMissing, kNotFusable, kFusable };

// The blank the plain road takes in one inline step (a plain space followed
// by a character above 32): the position after it, or -1.
inline int AfterBlank(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  if (p >= n) return -1;
  if (static_cast<unsigned char>(t[p]) > 32) return p;
  if (t[p] != ' ' || p + 1 >= n || static_cast<unsigned char>(t[p + 1]) <= 32) return -1;
  return p + 1;
}

inline bool Letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The term or word that starts at `first` (its first significant character)
// read from the site caches, as the fused operand reads it: kMissing when a
// cache has no entry yet. A word gives its index in `word` and where it ends.
Decoded DecodeTerm(int first, Term& term, int& word) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  word = 0;
  const int c = static_cast<unsigned char>(t[first]);
  int end = 0;
  if (c >= '0' && c <= '9') {
    if (!PeekNumberSite(first + 1, end, term.value)) return kMissing;
    term.kind = kNumberTerm;
  } else if (c == '.' || c == '_') {
    const int sigils = NumericSigils(t, first, term.type);
    if (sigils == 0) return kNotFusable;
    if (first + sigils < n && (t[first + sigils] == '#' || t[first + sigils] == '(')) return kNotFusable;
    const std::string* name = nullptr;
    if (!hooks.peekNameSite(term.type, first + sigils, end, term.index, name)) return kMissing;
    term.generation = tableGeneration[term.type];
    term.name = *name;
    term.kind = kVariableTerm;
  } else if (Letter(c)) {
    if (first + 1 < n && t[first + 1] == ':') return kNotFusable;
    int index = 0;
    if (!PeekWordSite(first + 1, end, index)) return kMissing;
    // No type suffix and no argument list.
    const int after = end < n ? static_cast<unsigned char>(t[end]) : -1;
    if (after == '#' || after == '$' || after == '(') return kNotFusable;
    if (index == lcountIndex) {
      term.kind = kLoopCountTerm;
    } else if (index > 0 && wordValues[index]) {
      word = index;
    } else {
      return kNotFusable;
    }
  } else {
    return kNotFusable;
  }
  term.first = first;
  term.end = end;
  return kFusable;
}

// Where the value-produced step after a term at an end stops: it must return
// at once (no '%' hold and, after a variable, no ":=").
bool StopsAfter(Term& term) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  const int next = AfterBlank(t, term.end);
  if (next < 0 || t[next] == '%') return false;
  if (term.kind != kNumberTerm && t[next] == ':' && next + 1 < n && t[next + 1] == '=') return false;
  term.next = next;
  return true;
}

// One side of the comparison, its blanks starting at `pos`.
Decoded DecodeSide(int pos, Side& side) {
  const std::string& t = scan.text;
  const int first = AfterBlank(t, pos);
  if (first < 0) return kNotFusable;
  int word = 0;
  Decoded d = DecodeTerm(first, side.term, word);
  if (d != kFusable) return d;
  side.word = word;
  if (word != 0) {
    // The argument: a number or a numeric variable after the word.
    side.wordFirst = first;
    side.wordEnd = side.term.end;
    const int arg = AfterBlank(t, side.wordEnd);
    if (arg < 0) return kNotFusable;
    int inner = 0;
    d = DecodeTerm(arg, side.term, inner);
    if (d != kFusable) return d;
    if (inner != 0 || side.term.kind == kLoopCountTerm) return kNotFusable;
  }
  return StopsAfter(side.term) ? kFusable : kNotFusable;
}

// Out of the path's own code, so that its frame stays small.
[[gnu::noinline, gnu::cold]] Decoded DecodeCondition(WordConditionSite& site) {
  const std::string& t = scan.text;
  const int n = static_cast<int>(t.size());
  site.fusable = false;
  Decoded d = DecodeSide(scan.pos, site.sides[0]);
  if (d != kFusable) return d;
  int p = site.sides[0].term.next;
  const int length = ComparisonAt(t, p, site.compare);
  if (length == 0) return kNotFusable;
  p += length;
  // No variant suffix.
  if (p < n && (t[p] == '#' || t[p] == '$')) return kNotFusable;
  d = DecodeSide(p, site.sides[1]);
  if (d != kFusable) return d;
  if (site.sides[0].word == 0 && site.sides[1].word == 0) return kNotFusable;
  if (t[site.sides[1].term.next] != '}') return kNotFusable;
  site.close = site.sides[1].term.next;
  // Each operand's nested loop, the comparison, the '}', and the nested loop
  // of each word's argument.
  site.polls = 4 + (site.sides[0].word != 0) + (site.sides[1].word != 0);
  // The order the plain road reads them in: a variable notes its name and
  // writes its origin record, LCOUNT writes its record and the token
  // registers, a word the token registers after its argument's.
  site.recordTerm = site.variableTerm = site.tokenFirst = -1;
  site.variables = false;
  for (int k = 0; k < 2; k++) {
    const Side& side = site.sides[k];
    const Term& term = side.term;
    site.values[k] = side.word != 0 ? wordValues[side.word] : nullptr;
    if (term.kind == kVariableTerm) {
      site.recordTerm = site.variableTerm = k;
      site.variables = true;
    } else if (term.kind == kLoopCountTerm) {
      site.recordTerm = k;
      site.tokenFirst = term.first;
      site.tokenEnd = term.end;
      site.tokenIndex = lcountIndex;
    }
    if (side.word != 0) {
      site.tokenFirst = side.wordFirst;
      site.tokenEnd = side.wordEnd;
      site.tokenIndex = side.word;
    }
  }
  site.fusable = true;
  return kFusable;
}

[[gnu::always_inline]] inline double TermValue(const Term& term) {
  switch (term.kind) {
    case kNumberTerm: return term.value;
    case kVariableTerm: return vars.tables[term.type].numbers[static_cast<size_t>(term.index)];
    default: return core.loops[core.loopTop].counter;
  }
}

// The cell a block enters must let its value-produced steps go on at once.
inline bool QuietCell(const Cell& c) {
  return c.targets.empty() && c.argDepth == 0 && c.targetWaits == 0 && c.percentHold == 0 && c.operandWaits == 0;
}

// What the sides leave besides the block's value.
void LeaveSides(const WordConditionSite& site, Cell& block) {
  if (site.variableTerm >= 0) {
    const Term& v = site.sides[site.variableTerm].term;
    NoteResolvedVariable(v.index, v.name);
  }
  if (site.tokenFirst >= 0) {
    scan.tokStart = site.tokenFirst + 1;
    scan.tokLen = site.tokenEnd - site.tokenFirst;
    scan.suffix = 0;
    core.opcode = site.tokenIndex;
  }
  if (site.recordTerm < 0) return;
  const Term& r = site.sides[site.recordTerm].term;
  if (r.kind == kVariableTerm) {
    WriteVariableOrigin(block.argRecord, r.name, VarTargetCode(r.type));
  } else {
    WriteLoopOrigin(block.argRecord, core.loopTop, kTargetLcount);
  }
}

// Takes the characters up to `next` (plain spaces or above 32: one column
// each, the line unchanged) as the plain road takes them.
inline void TakePlainRun(int next, unsigned char cur) {
  scan.col += next - scan.pos;
  scan.prevCol = scan.col - 1;
  scan.prevLine = scan.line;
  scan.cur = cur;
  scan.pos = next;
}
}  // namespace

void SetWordValue(const char* name, WordValue value) {
  const int saved = core.opcode;
  if (lcountIndex < 0) lcountIndex = LookupWord("LCOUNT");
  const int index = LookupWord(name);
  core.opcode = saved;
  if (index > 0) wordValues[index] = value;
}

bool FusedWordCondition(double& sign) {
  if (!cachesEnabled) return false;
  WordConditionSite& site = sites[SiteHash(macros.current, scan.pos, kWordConditionSiteBits)];
  if (!site.key.Matches(macros.current, scan.pos, scan.text.size())) {
    site.key = SiteKey();
    if (DecodeCondition(site) == kMissing) return false;
    site.key.Set(macros.current, scan.pos, scan.text.size());
  }
  if (!site.fusable) return false;
  // What the nested token loops of the plain road check before a token, and
  // what would make its handlers take another road.
  if (monitorActive || scan.echo || vars.deleteMode || core.nesting + 2 >= kMaxNesting ||
      reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < nativeStackFloor + kStackMargin) {
    return false;
  }
  if (site.variables) {
    if (TraceOn()) return false;
    for (const Side& side : site.sides) {
      const Term& term = side.term;
      if (term.kind == kVariableTerm && term.generation != tableGeneration[term.type]) {
        site.key = SiteKey();
        return false;
      }
    }
  }
  // A block entered from outside the condition plane, whose first level is
  // free: the plane saved at the '{' is the one the '}' comes back to.
  if (core.plane == kConditionPlane || PlaneLevel(kConditionPlane) != 0 || core.highLevel < 1) return false;
  const int level = PlaneLevel(core.plane);
  if (level < 0 || level > core.highLevel || core.cell != CellIndex(core.plane, level)) return false;
  Cell& block = CellAt(CellIndex(kConditionPlane, 1));
  if (!QuietCell(block)) return false;
  // A break-key poll that falls due within the path would look at the
  // keyboard between its tokens: the plain road runs then.
  if ((tokenPollCounter & 63) + site.polls >= 64 && BreakPollWouldLook()) return false;
  double a = TermValue(site.sides[0].term), b = TermValue(site.sides[1].term);
  if (site.values[0] && !site.values[0](a, a)) return false;
  if (site.values[1] && !site.values[1](b, b)) return false;
  // Nothing can fail from here on.
  tokenPollCounter += site.polls;
  const double x = CompareNumbers(site.compare, 0.0 + a, b) ? -1.0 : 0.0;
  LeaveSides(site, block);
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
  return true;
}

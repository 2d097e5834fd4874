// Fused paths of the token loop: the commonest shapes of numeric work (and
// string appends with their length conditions) done in one step instead of a nested token loop, a dispatch and a value-produced
// step each. Every path checks at run time that the plain road would come to
// exactly the same state (scanner, registers, records, counters) with no
// fault on the way, and otherwise leaves everything untouched and lets the
// plain road run. All of them stand aside when the caches are off.
#pragma once
#include <string>

#include "core/context.h"
#include "core/flow.h"
#include "core/operators.h"

void InstallFusedPaths();

// The comparison operator at `p` of `t` (< <= <> > >= =): its length, 0
// where there is none.
inline int ComparisonAt(const std::string& t, int p, CompareOp& compare) {
  const int n = static_cast<int>(t.size());
  if (p >= n) return 0;
  const int c = static_cast<unsigned char>(t[static_cast<size_t>(p)]);
  const int c2 = p + 1 < n ? static_cast<unsigned char>(t[static_cast<size_t>(p) + 1]) : -1;
  if (c == '<') {
    compare = c2 == '=' ? kLessEq : (c2 == '>' ? kNotEq : kLess);
  } else if (c == '>') {
    compare = c2 == '=' ? kGreaterEq : kGreater;
  } else if (c == '=') {
    compare = kEq;
  } else {
    return 0;
  }
  return (c != '=' && c2 == '=') || (c == '<' && c2 == '>') ? 2 : 1;
}

// The sigils of a numeric variable at `first` of `t`, whose first character
// is '.' or '_': how many there are ('..' and '__' are two) and the type they
// give; 0 where the text is no such variable ('.5', '.\', '..\').
inline int NumericSigils(const std::string& t, int first, VarType& type) {
  const int n = static_cast<int>(t.size());
  const int d = first + 1 < n ? static_cast<unsigned char>(t[first + 1]) : -1;
  if (t[first] == '_') {
    type = d == '_' ? kLongVar : kShortVar;
    return d == '_' ? 2 : 1;
  }
  if ((d >= '0' && d <= '9') || d == '\\') return 0;
  if (d != '.') {
    type = kSingleVar;
    return 1;
  }
  if (first + 2 < n && t[first + 2] == '\\') return 0;
  type = kDoubleVar;
  return 2;
}

// The operand of an operator, '(' or '{' (a number literal, a variable or
// LCOUNT read from the site caches), taken as the nested token loop would
// take it and stop after it. False when the shape or a precondition does not
// hold; nothing has changed then.
bool FusedOperand();

// A parenthesis of numeric operands joined by + - * / whose '(' has just
// been taken, up to and with its ')': the registers, the level above (its
// accumulators and argument record), the scanner and the counters are left
// as the plain road leaves them before its closing value-produced step.
bool FusedParen();

// A statement "variable := (parenthesis)" of a numeric variable whose sigils
// have just been taken, through the value-produced step after the ')' that
// assigns it: `flow` is that step's result.
bool FusedAssignment(VarType type, Flow& flow);

// A condition block of one comparison of two numeric operands whose '{' has
// just been taken, up to and with its '}': leaves everything as the plain
// road leaves it before the step after the '}' (which the caller runs with
// the block's sign).
bool FusedCondition(double& sign);

// A statement "$a := ($b + x)", x a string literal or a string variable
// ('+$' means the same for a string term), whose '$' has just been taken,
// through the value-produced step after the ')' that assigns it. The text is
// appended to the shared value of $b, in place when nobody has appended to
// that block beyond its length: no copy of the string.
bool FusedTextAppend(Flow& flow);

// A condition block of one length comparison "{$s <$ n}" (any comparison
// with the '$' variant; n a number, a numeric variable or LCOUNT) whose '{'
// has just been taken, up to and with its '}', as FusedCondition.
bool FusedLengthCondition(double& sign);

// The next term when it is a fusable parenthesis: the nested token loop's
// first token, run in one step, then that loop goes on from its value-
// produced step (ContinueTokenLoop) until it returns.
bool FusedTermParen();
// The rest of a nested token loop whose first token gave `f`.
void ContinueTokenLoop(Flow f);

// Assignment of the current value to a pending list of one numeric variable
// whose slot is known, as ApplyTargets would do it. False when it cannot be
// done without a lookup, a fault or a trace; nothing has changed then.
bool FusedApplyTargets();

// ---- site peeks (each family's own cache, read without taking anything) ----
// A decimal number cached at `pos` (just after its first digit): where it
// ends and its value.
bool PeekNumberSite(int pos, int& end, double& value);
// A word cached at `pos` (just after its first letter): where it ends and its
// index; false when there is none.
bool PeekWordSite(int pos, int& end, int& index);

// Counts the polls of the tokens a fused path stands for; when the count
// passes a multiple of 64 the keyboard is looked at (and a waiting Ctrl-C
// ends the run from where the path starts), as the token loop does.
void CountTokenPolls(unsigned polls);

// The operators: accumulating operators with their '#' and '$' variants,
// comparisons, and the prefix operators '-', '#', '$' and '!'.
#include "core/operators.h"

#include <cmath>

#include "core/blocks.h"
#include "core/driver.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/literals.h"
#include "core/scanner.h"
#include "core/state.h"

namespace {
// Values returned by ReadVariant: which half of the operand an operator may use.
enum Variant { kPlain = 0, kNumberOnly = 1, kStringOnly = 2 };

// Only a '#' or '$' directly at the position is taken. Any other character stays for the operand
// reader, and the end (-1) counts as plain.
int ReadVariant() {
  int c = PeekChar();
  if (c == '#') {
    TakeChar();
    return kNumberOnly;
  }
  if (c == '$') {
    TakeChar();
    return kStringOnly;
  }
  return kPlain;
}

enum ArithOp { kAdd, kSub, kMul, kDiv, kIntDiv, kPow };
// Indexed by ArithOp, so both lists must keep the same order and length: kMul (2) picks
// kStrInterleave.
constexpr int kStringCode[] = {kStrConcat, kStrRemoveLast, kStrInterleave, kStrRemoveAll, kStrUninterleave, kStrSpread};

// Both sides go through Round32 first, and the zero test looks at the rounded divisor, not at b.
double IntDivide(double a, double b) {
  int32_t x = Round32(a), y = Round32(b);
  if (y == 0) Fail("Division by zero");
  // Divides in 64 bits because -2147483648 / -1 gives 2147483648, which does not fit in 32. The
  // quotient is cut toward zero: -7 and 2 give -3.
  return static_cast<double>(static_cast<int64_t>(x) / y);
}

// Callers test kTypeNumber first. Only kIntDiv rounds its operands; the others work on the doubles
// as they are.
void NumberPart(ArithOp op) {
  switch (op) {
    case kAdd: core.acc += core.num; break;
    case kSub: core.acc -= core.num; break;
    case kMul: core.acc *= core.num; break;
    case kDiv: core.acc /= core.num; break;
    case kIntDiv: core.acc = IntDivide(core.acc, core.num); break;
    case kPow: core.acc = std::pow(core.acc, core.num); break;
  }
}

// The left side is in core.acc and core.accStr, the right side in core.num and core.str. The
// variant is an argument, so its '#' or '$' is already taken when OperatorStart runs.
Flow Accumulate(ArithOp op, int variant) {
  OperatorStart();
  const int code = kStringCode[op];
  switch (variant) {
    case kPlain:
      // An operand with both types changes both accumulators. The string half runs, and its fault
      // is checked, before core.acc is touched.
      if (core.vtype & kTypeString) StringEngine(code, core.accStr, core.str, core.num);
      CheckEngineFault();
      if (core.vtype & kTypeNumber) NumberPart(op);
      break;
    case kNumberOnly:
      if (core.vtype & kTypeNumber) NumberPart(op);
      break;
    case kStringOnly:
      if (core.vtype & kTypeString) {
        StringEngine(code, core.accStr, core.str, core.num);
        CheckEngineFault();
      } else if (op != kAdd || (core.vtype & kTypeNumber)) {
        // The operand has no string here. kAdd gets this far only with a number; the other
        // operations come here whatever the type bits are.
        StringNumberEngine(code, core.accStr, core.str, core.num);
        CheckEngineFault();
      }
      break;
  }
  OperatorEnd();
  return ValueProduced();
}

Flow Plus(int) { return Accumulate(kAdd, ReadVariant()); }
Flow Times(int) {
  // Must come before ReadVariant, which could take a '#' or '$' that belongs to the comment.
  if (TakeCommentAfterStar()) return Flow::Next;
  return Accumulate(kMul, ReadVariant());
}
Flow Power(int) { return Accumulate(kPow, ReadVariant()); }
Flow IntDiv(int) { return Accumulate(kIntDiv, ReadVariant()); }

Flow PrefixMinus() {
  NextTerm();
  if (core.vtype & kTypeNumber) core.num = -core.num;
  if (core.vtype & kTypeString) StringEngine(kStrComplement, core.accStr, core.str, core.num);
  CheckEngineFault();
  return ValueProduced();
}

// The character after '-' decides: "-5" negates the next term, "- 5" subtracts. "-#" subtracts
// numbers only.
Flow Minus(int) {
  int c = PeekChar();
  if (c > 32 && c != '#' && c != '$') return PrefixMinus();
  // The '-' is already taken, so offset 1 is the character after '$'. "-$A" negates a string term,
  // while "-$ A" is the string variant of subtraction.
  if (c == '$' && PeekAt(1) > 32) return PrefixMinus();
  return Accumulate(kSub, ReadVariant());
}

// ---- comparisons -----------------------------------------------------------
int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  // memcmp orders bytes as unsigned values. It is skipped for length 0, where a view's data
  // pointer may be null.
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r != 0) return r;
  // With equal common bytes the shorter text is less: "AB" against "ABC" gives -1.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Comparing the three-way result with 0 lets strings share the number table: "AB" <= "ABC" becomes
// -1 <= 0, which is true.
bool CompareStrings(CompareOp op, std::string_view a, std::string_view b) {
  return CompareNumbers(op, CompareBytes(a, b), 0);
}

// Leaves -1 for true or 0 for false in core.acc. When the operand lacks the type that the plain or
// '#' form needs, core.acc keeps its old value.
Flow Compare(CompareOp op) {
  int variant = ReadVariant();
  OperatorStart();
  const bool hasNum = core.vtype & kTypeNumber, hasStr = core.vtype & kTypeString;
  switch (variant) {
    case kPlain:
      if (hasNum && hasStr) {
        // Both halves must satisfy the operator, also for kNotEq: 1 with "A" against 1 with "B"
        // gives 0, because the numbers are equal.
        core.acc = (CompareNumbers(op, core.acc, core.num) &&
                    CompareStrings(op, core.accStr, core.str)) ? -1.0 : 0.0;
      } else if (hasStr) {
        core.acc = CompareStrings(op, core.accStr, core.str) ? -1.0 : 0.0;
      } else if (hasNum) {
        core.acc = CompareNumbers(op, core.acc, core.num) ? -1.0 : 0.0;
      }
      break;
    case kNumberOnly:
      if (hasNum) core.acc = CompareNumbers(op, core.acc, core.num) ? -1.0 : 0.0;
      break;
    case kStringOnly:
      if (hasStr) {
        core.acc = CompareStrings(op, core.accStr, core.str) ? -1.0 : 0.0;
      } else {
        // Without a string operand the length of the left string is compared: "ABC" against 3 with
        // kEq gives -1.
        core.acc = CompareNumbers(op, static_cast<double>(core.accStr.size()), core.num) ? -1.0 : 0.0;
      }
      break;
  }
  OperatorEnd();
  if (CurrentCell().condMode) return ConditionRule();
  return ValueProduced();
}

// The second operator character is taken before Compare looks for a variant, so "<=#" reads as
// kLessEq with '#'.
Flow Less(int) {
  int c = PeekChar();
  if (c == '=') { TakeChar(); return Compare(kLessEq); }
  if (c == '>') { TakeChar(); return Compare(kNotEq); }
  return Compare(kLess);
}
Flow Greater(int) {
  if (PeekChar() == '=') { TakeChar(); return Compare(kGreaterEq); }
  return Compare(kGreater);
}
Flow Equal(int) { return Compare(kEq); }

// ---- prefix operators ------------------------------------------------------
Flow Hash(int) {
  NextTerm();
  // The string half is dropped, not converted; core.num stays as the term left it.
  core.vtype = kTypeNumber;
  core.str.clear();
  return ValueProduced();
}

Flow Factorial(int) {
  NumberArgument();
  NumericEngine(kNumFactorial, core.num, ArgRecord());
  // The engine works on core.num, so its fault is checked before that value is set as the result.
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}
}  // namespace

Flow StringPrefix() {
  NextTerm();
  core.vtype = kTypeString;
  return ValueProduced();
}

Flow DivideOperator() { return Accumulate(kDiv, ReadVariant()); }

// '/' and '$' get no entry here; DivideOperator and StringPrefix are exported for callers that
// first decide what the character means.
void InstallOperatorActions() {
  SetAction('+', Plus);
  SetAction('-', Minus);
  SetAction('*', Times);
  SetAction('^', Power);
  SetAction('\\', IntDiv);
  SetAction('<', Less);
  SetAction('>', Greater);
  SetAction('=', Equal);
  SetAction('#', Hash);
  SetAction('!', Factorial);
}

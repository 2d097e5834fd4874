// Operators.
#pragma once
#include <cstdint>

#include "core/flow.h"

// The six comparisons, in the order of their operator texts.
enum CompareOp : uint8_t { kLess, kLessEq, kNotEq, kEq, kGreaterEq, kGreater };
inline bool CompareNumbers(CompareOp op, double a, double b) {
  switch (op) {
    case kLess: return a < b;
    case kLessEq: return a <= b;
    case kNotEq: return a != b;
    case kEq: return a == b;
    case kGreaterEq: return a >= b;
    case kGreater: return a > b;
  }
  return false;
}

void InstallOperatorActions();
// '$' followed by a blank or the end: the next term as a string only.
Flow StringPrefix();
// '/' that is not an option: the divide family.
Flow DivideOperator();

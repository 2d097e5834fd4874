// The three operation engines: the numeric engine, the string engine and the
// string-with-number engine. A handler sets up the registers, calls the
// engine with an operation code and produces the result itself. Codes an
// engine has no operation for do nothing.
//
// Faults: the engines print nothing and never throw. An operation that would
// build a string longer than kMaxString, or that needs an integer from
// a value that is not a number or lies outside the integer's range, changes
// no register and leaves a fault that the caller reads with LastEngineFault()
// right after the call (each call clears it first) and reports as
// "String too long" or "Overflow".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/shared_text.h"

// The operation codes of the three engines.
enum NumericCode : int {
  kNumRound = 26, kNumFactorial = 28, kNumAtan = 40, kNumCos = 42, kNumSin = 50, kNumTan = 52,
  // the '&' unit conversions
  kNumDegrees = 55, kNumKilo = 56, kNumArcMinutes = 57, kNumRadians = 58, kNumArcSeconds = 59,
  kNumCelsius = 60, kNumFahrenheit = 61,
  kNumAttribute = 64, kNumCharacter = 65, kNumAbs = 66, kNumFrac = 67, kNumInt = 68, kNumLog = 69,
  kNumSign = 71, kNumSqr = 72,
  kNumericCodeCount = 73
};
enum StringCode : int {
  kStrComplement = 0, kStrAnd = 1, kStrEqv = 2, kStrImp = 3, kStrNot = 4, kStrOr = 5, kStrXor = 6,
  // the string parts of + * ^ - / \ and MOD
  kStrConcat = 7, kStrInterleave = 8, kStrSpread = 9, kStrRemoveLast = 10, kStrRemoveAll = 11,
  kStrUninterleave = 12, kStrMod = 13,
  kStrProperCase = 28, kStrFromBits = 29, kStrToHex = 30, kStrFromHex = 31, kStrToDecimal = 32,
  kStrSwapCase = 34, kStrFromBinary = 49, kStrFromHexNumber = 50, kStrFromOctal = 51, kStrTerm = 53,
  kStrExcept = 60, kStrLowerCase = 64,
  kStringCodeCount = 65
};
// The '$' variants of + * ^ - / \ and MOD with a number (the same codes as
// the string parts of those operators).
enum StringNumberCode : int {
  kStrNumAppendCode = 7, kStrNumRepeat = 8, kStrNumDouble = 9, kStrNumDropLast = 10,
  kStrNumDivide = 11, kStrNumIntegerDivide = 12, kStrNumMod = 13,
  kStringNumberCodeCount = 14
};

EngineFault LastEngineFault();
// The fault of the last call, cleared so that it is reported once.
EngineFault TakeEngineFault();
bool StringEngineOverflowed();  // LastEngineFault() == EngineFault::kStringTooLong

// Numeric engine: x is the numeric register (in/out). Number arguments are
// read 9 bytes at a time from the end of argRecord (8-byte little-endian
// double then its tag byte, tag not examined). kNumRound cuts argRecord to
// the part it did not read; kNumAttribute and kNumCharacter leave it as it
// was. kNumRound rounds the list (x, n) (with one number it is x and n is 0;
// a negative n rounds to 10^|n|: ROUND(1234, -2) is 1200); kNumAttribute and
// kNumCharacter read the screen cell at the list's (row, column), 0 off the
// screen; kNumInt is floor.
void NumericEngine(int code, double& x, std::string& argRecord);

// String engine: acc is the string accumulator A$, val the string register
// V$, num the numeric register. kStrComplement and kStrNot complement V$;
// AND, EQV, IMP work into A$ (A$ keeps its length), OR and XOR into A$ (the
// longer length), as do the string parts of the operators and MOD.
// The conversions read V$ and leave their result in V$; kStrTerm gives the
// num-th blank-separated term of V$ ("" when there is none), kStrExcept V$
// without every occurrence of A$; kStrFromBinary, kStrFromHexNumber and
// kStrFromOctal turn the base-2, base-16, base-8 text in V$ into num (32-bit
// two's complement: &HFFFFFFFF is -1).
void StringEngine(int code, std::string& acc, std::string& val, double& num);

// String-with-number engine: the '$' operator variants with n the numeric
// register; kStrNumRepeat ('*$') empties val.
void StringNumberEngine(int code, std::string& acc, std::string& val, double n);

// The same on the shared registers: each register the operation changes is
// made the holder's own first; one it only reads keeps its sharing.
void StringEngine(int code, SharedText& acc, SharedText& val, double& num);
void StringNumberEngine(int code, SharedText& acc, SharedText& val, double n);

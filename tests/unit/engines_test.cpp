/*
 * Calls the three engines directly, without the interpreter: one works on a number, one on two
 * strings, and one on a string with a number. Each changes its registers in place and reports
 * trouble through a fault flag that is read after the call. Numeric operations with several
 * arguments take them from the end of a byte record, which Record builds here. Most tests are
 * tables of registers before and after, and a common rule runs through them: an operation that
 * fails leaves its registers as they were. The last test sweeps the codes with extreme values and
 * checks only that the engines survive and strings stay within the limit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/engines.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so results that should be NaN are checked with isnan and never
// with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds an argument record of number items, first argument first.
std::string Record(std::initializer_list<double> numbers, std::string prefix = "") {
  for (double v : numbers) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    // The low byte goes first whatever the host's byte order, and 0x98 closes the item, so each
    // number takes nine bytes: 1.0 becomes six zero bytes, F0, 3F, 98. Items are added at the end,
    // so the last argument is the last item.
    for (int i = 0; i < 8; ++i) prefix += static_cast<char>(bits >> (8 * i) & 0xFF);
    prefix += '\x98';
  }
  return prefix;
}

// With an empty record the register is both operand and result.
double Numeric(int code, double x) {
  std::string record;
  NumericEngine(code, x, record);
  return x;
}

double Round(double x, double n) {
  std::string record = Record({x, n});
  // The register starts at 99, a value no case expects, so a result that did not come from the
  // record would show. Both items must be used up.
  double reg = 99;
  NumericEngine(kNumRound, reg, record);
  EXPECT_TRUE(record.empty());
  return reg;
}

TEST(NumericEngine, OneNumberOperations) {
  // The factorial rounds its operand first, so 2.6 gives 3! = 6. 170 is the last whole number
  // whose factorial fits a double; 171 gives infinity.
  struct Case { int code; double x, result; } cases[] = {
      {kNumFactorial, 5, 120}, {kNumFactorial, 0, 1}, {kNumFactorial, 1, 1},
      {kNumFactorial, -4, -4}, {kNumFactorial, 2.6, 6}, {kNumFactorial, 0.3, 0},
      {kNumFactorial, 170, 7.257415615307994e306}, {kNumFactorial, 171, kInf},
      {kNumFactorial, 2147483647, kInf},
      {kNumFrac, -2.5, -0.5}, {kNumFrac, 2.75, 0.75}, {kNumInt, -2.5, -3}, {kNumInt, 2.5, 2},
      {kNumAbs, -3, 3}, {kNumSign, -7, -1}, {kNumSign, 0, 0}, {kNumSign, 0.1, 1}, {kNumSqr, 9, 3},
      {kNumKilo, 2, 2048}, {kNumFahrenheit, 100, 212}, {kNumCelsius, 212, 100},
      {kNumRadians, M_PI, 180},
      {kNumDegrees, 180, M_PI}, {kNumRadians, 1, 57.29577951308232}, {kNumAtan, 1, M_PI / 4},
      {kNumCos, 0, 1}, {kNumSin, 0, 0}, {kNumTan, 0, 0},
      {kNumLog, 1, 0}, {kNumArcMinutes, 60, 0.017453292519943295},
      {kNumArcSeconds, 3600, 0.017453292519943295},
  };
  for (const Case& c : cases) {
    double r = Numeric(c.code, c.x);
    // Infinity needs an exact comparison, since infinity minus infinity is NaN and would fail
    // EXPECT_NEAR. Elsewhere the tolerance grows with the result, and the added 1e-15 keeps it
    // above zero when 0 is expected.
    if (std::isinf(c.result)) EXPECT_EQ(r, c.result) << c.code << " " << c.x;
    else EXPECT_NEAR(r, c.result, std::fabs(c.result) * 1e-14 + 1e-15) << c.code << " " << c.x;
    // Even 171! raises no fault: an infinite result is a value, not an overflow.
    EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  }
}

// The engine hands back what floating-point arithmetic gives; messages such as "SQR argument < 0"
// reach the user from the interpreter's side, so a caller that wants one must test the operand
// itself.
TEST(NumericEngine, DomainEdgesStayIeee) {
  EXPECT_TRUE(std::isnan(Numeric(kNumSqr, -1)));
  EXPECT_EQ(Numeric(kNumLog, 0), -kInf);
  EXPECT_TRUE(std::isnan(Numeric(kNumSign, kNaN)));
  EXPECT_EQ(Numeric(kNumInt, -kInf), -kInf);
}

TEST(NumericEngine, FactorialOutsideTheIntegerRangeIsAnOverflow) {
  // 2147483647 is still accepted in the table above, while these do not convert to a 32-bit
  // integer; the register then keeps its operand.
  for (double x : {1e10, -1e10, kInf, kNaN}) {
    double r = Numeric(kNumFactorial, x);
    EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow) << x;
    if (!std::isnan(x)) {
      EXPECT_EQ(r, x);
    }
  }
}

TEST(NumericEngine, Round) {
  // Halves go up, towards plus infinity: 2.345 gives 2.35 but -2.345 gives -2.34. The turning
  // point lies a little below the half, as 2.3449 also gives 2.35 while 2.344 gives 2.34. A
  // negative count rounds before the point, so 1250 with -2 is 12.5 hundreds and becomes 1300. The
  // count is itself rounded, 2.4 to 2, and extreme counts give 0 or the value unchanged.
  struct Case { double x, n, result; } cases[] = {
      {2.345, 2, 2.35}, {2.3449, 2, 2.35}, {2.344, 2, 2.34}, {-2.345, 2, -2.34},
      {7.5, 0, 8}, {6.5, 0, 7}, {2.4, 0, 2}, {0.123456789012, 10, 0.1234567890},
      {1234, -2, 1200}, {1250, -2, 1300}, {1234, -1, 1230}, {1e300, -400, 0},
      {3.14159, 400, 3.14159}, {kInf, 2, kInf}, {1.5, 2.4, 1.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Round(c.x, c.n), c.result) << c.x << " " << c.n;
  EXPECT_TRUE(std::isnan(Round(kNaN, 2)));
}

TEST(NumericEngine, RoundCutsOnlyWhatItReads) {
  // The digits, 2, are read from the end and the value, 2.345, before them; the 1 and the bytes in
  // front belong to someone else and must stay.
  std::string record = Record({1, 2.345, 2}, "keep");
  double x = 0;
  NumericEngine(kNumRound, x, record);
  EXPECT_EQ(x, 2.35);
  EXPECT_EQ(record, Record({1}, "keep"));

  record = Record({2.7});  // one number: it is the value, rounded to whole
  NumericEngine(kNumRound, x, record);
  EXPECT_EQ(x, 3);
  EXPECT_TRUE(record.empty());

  record = "ab";  // too short for an item: the register is rounded
  x = 4.5;
  NumericEngine(kNumRound, x, record);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(record, "ab");

  // A count of 400 is accepted above but 40000 is an overflow; the register then keeps its 9 and
  // does not take the 1.5 from the record.
  record = Record({1.5, 40000});
  x = 9;
  NumericEngine(kNumRound, x, record);
  EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow);
  EXPECT_EQ(x, 9);
}

TEST(NumericEngine, UnknownCodesDoNothing) {
  // Codes below, between and beyond the known ones: neither the register nor the record may
  // change, not even by removing arguments.
  for (int code : {-1, 0, 27, 41, 62, 70, 73, 1000, 65535}) {
    std::string record = Record({1, 2});
    const std::string before = record;
    double x = 1.25;
    NumericEngine(code, x, record);
    EXPECT_EQ(x, 1.25) << code;
    EXPECT_EQ(record, before) << code;
  }
}

// ---- string engine -------------------------------------------------------------

struct StringCase {
  int code;
  // Both registers are given before and after, because an operation may change one of them and
  // must then leave the other alone.
  std::string acc, val, accAfter, valAfter;
};

void RunStringCases(const std::vector<StringCase>& cases) {
  for (const StringCase& c : cases) {
    // Copies, since the engine writes into its arguments and the table is const.
    std::string acc = c.acc, val = c.val;
    double num = 0;
    StringEngine(c.code, acc, val, num);
    EXPECT_EQ(acc, c.accAfter) << c.code << " '" << c.acc << "' '" << c.val << "'";
    EXPECT_EQ(val, c.valAfter) << c.code << " '" << c.acc << "' '" << c.val << "'";
    EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  }
}

// Interleaving puts all of the second string after each character of the first, while spreading
// pairs each character with each of the second: "ab" and "12" give a1, a2, b1, b2. An empty second
// string therefore empties the first in one case, but spreading leaves it as it was.
TEST(StringEngine, OperatorStringParts) {
  RunStringCases({
      {kStrConcat, "abc", "d", "abcd", "d"},
      {kStrInterleave, "abc", "-", "a-b-c-", "-"},
      {kStrInterleave, "abc", "", "", ""},
      {kStrInterleave, "", "-", "", "-"},
      {kStrSpread, "ab", "12", "a1a2b1b2", "12"},
      {kStrSpread, "ab", "", "ab", ""},
      {kStrRemoveLast, "abcb", "b", "abc", "b"},
      {kStrRemoveLast, "abc", "x", "abc", "x"},
      {kStrRemoveLast, "abc", "", "abc", ""},
      {kStrRemoveAll, "abcb", "b", "ac", "b"},
      {kStrRemoveAll, "aabb", "ab", "ab", "ab"},  // the search goes on after the removal
      {kStrRemoveAll, "bbb", "bb", "b", "bb"},
      {kStrUninterleave, "a-b-c-", "-", "abc", "-"},
      {kStrUninterleave, "a-bc--", "-", "ac", "-"},
      {kStrUninterleave, "", "-", "", "-"},
      {kStrMod, "aXbXc", "X", "c", "X"},
      {kStrMod, "XXa", "X", "XXa", "X"},
      {kStrMod, "abXXcX", "X", "aX", "X"},
      {kStrMod, "abc", "", "abc", ""},
  });
}

// The shorter string counts as filled up with zero bytes: 01 02 OR 10 gives 11 02, and "ab" AND
// "a" ends in a zero byte. EQV is the inverted XOR, so 0F and 0C give FC; IMP inverts the first
// and ORs the second, so 0F and 01 give F0 OR 01 = F1. Expected strings with zero bytes carry a
// length, or the literal would stop there.
TEST(StringEngine, ByteWiseLogic) {
  RunStringCases({
      {kStrAnd, "ab", "a", std::string("a\0", 2), "a"},
      {kStrAnd, "ab", "", std::string(2, '\0'), ""},
      {kStrOr, "a", "ab", "ab", "ab"},
      {kStrOr, "\x01\x02", "\x10", "\x11\x02", "\x10"},
      {kStrXor, "\x0f", "\xff\x01", "\xf0\x01", "\xff\x01"},
      {kStrEqv, "\x0f", "\x0c", "\xfc", "\x0c"},
      {kStrImp, "\x0f", "\x01", "\xf1", "\x01"},
      {kStrNot, "x", std::string("\x00\x0f", 2), "x", "\xff\xf0"},
      {kStrComplement, "x", "\x01\xfe", "x", "\xfe\x01"},
  });
}

// Digits are grouped from the right, so a short group comes first: 100000010 splits into 1 and
// 00000010, and hex 141 into 1 and 41. In bits any character but 1 counts as 0, so 1x1 is 5.
// kStrExcept searches from the start after each removal, aabbxab, abxab, xab, x, where
// kStrRemoveAll above leaves "ab" from "aabb".
TEST(StringEngine, Conversions) {
  RunStringCases({
      {kStrFromBits, "", "01000001", "", "A"},
      {kStrFromBits, "", "100000010", "", "\x01\x02"},
      {kStrFromBits, "", "1x1", "", "\x05"},
      {kStrFromBits, "", "", "", ""},
      {kStrToHex, "", "AB", "", "4142"},
      {kStrToHex, "", std::string("\x00\xff", 2), "", "00FF"},
      {kStrFromHex, "", "4142", "", "AB"},
      {kStrFromHex, "", "141", "", "\x01" "A"},
      {kStrFromHex, "", "ff", "", "\x1f"},  // only 0-9 and A-F read correctly
      {kStrToDecimal, "", "AB", "", " 065 066"},
      {kStrToDecimal, "", "\xff", "", " 255"},
      {kStrSwapCase, "", "Hello, World!", "", "hELLO, wORLD!"},
      {kStrLowerCase, "", "MiXeD 123", "", "mixed 123"},
     
      {kStrProperCase, "", "hello WORLD  'tis o'NEIL x\t1st", "", "Hello World  'Tis O'neil X\t1st"},
      {kStrExcept, "ab", "aabbxab", "ab", "x"},  // searched again from the start
      {kStrExcept, "", "abc", "", "abc"},
      {kStrExcept, "b", "bbb", "b", ""},
  });
}

// Words are counted from 1 and parted by runs of blanks or tabs. The number is rounded, 2.4 to 2,
// and one outside the text gives an empty string without a fault.
TEST(StringEngine, Term) {
  struct Case { std::string text; double n; std::string term; } cases[] = {
      {"  alpha beta\tgamma ", 1, "alpha"}, {"alpha beta gamma", 3, "gamma"},
      {"alpha beta", 3, ""}, {"alpha", 0, ""}, {"alpha", -1, ""}, {"", 1, ""}, {"a b", 2.4, "b"},
  };
  for (const Case& c : cases) {
    std::string acc, val = c.text;
    double n = c.n;
    StringEngine(kStrTerm, acc, val, n);
    EXPECT_EQ(val, c.term) << c.text << " " << c.n;
  }
  std::string acc, val = "a b";
  // NaN cannot become a word number, so this is an overflow and the text stays whole, unlike a
  // number that is merely out of range.
  double n = kNaN;
  StringEngine(kStrTerm, acc, val, n);
  EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow);
  EXPECT_EQ(val, "a b");
}

TEST(StringEngine, RadixTexts) {
  // A wrong binary digit counts as 0 but keeps its place, so 12 is 4, whereas hex and octal stop
  // there: FFG is 255 and 178 is 15. Results are signed 32-bit values, so 40 ones give -1. Of the
  // ten digits 123456789A only nine are read, and the first of those falls out of the 32 bits,
  // which leaves 23456789.
  struct Case { int code; std::string text; double value; } cases[] = {
      {kStrFromBinary, "101", 5}, {kStrFromBinary, "12", 4}, {kStrFromBinary, "", 0},
      {kStrFromBinary, std::string(40, '1'), -1},
      {kStrFromHexNumber, "ff", 255}, {kStrFromHexNumber, "FF", 255},
      {kStrFromHexNumber, "FFG", 255}, {kStrFromHexNumber, "7FFFFFFF", 2147483647},
      {kStrFromHexNumber, "FFFFFFFF", -1}, {kStrFromHexNumber, "123456789A", 0x23456789 + 0.0},
      {kStrFromHexNumber, "G1", 0},
      {kStrFromOctal, "17", 15}, {kStrFromOctal, "178", 15}, {kStrFromOctal, "", 0},
      {kStrFromOctal, "37777777777", -1},
  };
  for (const Case& c : cases) {
    std::string acc = "acc", val = c.text;
    // 42 is no case's result, so an expected 0 proves that the engine wrote the number.
    double num = 42;
    StringEngine(c.code, acc, val, num);
    EXPECT_EQ(num, c.value) << c.code << " " << c.text;
    EXPECT_EQ(val, c.text);
    EXPECT_EQ(acc, "acc");
  }
}

TEST(StringEngine, ResultsNeverExceedTheStringLimit) {
  // Each result would pass 32767 characters: 20000+20000 joined, 200*(1+200) = 40200 interleaved,
  // 200*100*2 = 40000 spread, 2 characters a byte in hex and 4 in decimal.
  struct Case { int code; size_t accLen, valLen; } cases[] = {
      {kStrConcat, 20000, 20000}, {kStrInterleave, 200, 200}, {kStrSpread, 200, 100},
      {kStrToHex, 0, 20000}, {kStrToDecimal, 0, 9000},
  };
  for (const Case& c : cases) {
    std::string acc(c.accLen, 'a'), val(c.valLen, 'b');
    double num = 0;
    StringEngine(c.code, acc, val, num);
    EXPECT_TRUE(StringEngineOverflowed()) << c.code;
    // The length must be known before anything is written, since both registers have to come back
    // unchanged.
    EXPECT_EQ(acc, std::string(c.accLen, 'a'));
    EXPECT_EQ(val, std::string(c.valLen, 'b'));
  }
  // 16383+16384 is 32767, which the last check shows to be kMaxString itself.
  std::string acc(16383, 'a'), val(16384, 'b');
  double num = 0;
  StringEngine(kStrConcat, acc, val, num);  // exactly at the limit is fine
  EXPECT_FALSE(StringEngineOverflowed());
  EXPECT_EQ(acc.size(), kMaxString);
}

TEST(StringEngine, UnknownCodesDoNothing) {
  // The number register is checked too, as some string codes write their result there.
  for (int code : {-5, 14, 27, 33, 52, 65, 500}) {
    std::string acc = "abc", val = "xyz";
    double num = 3;
    StringEngine(code, acc, val, num);
    EXPECT_EQ(acc, "abc");
    EXPECT_EQ(val, "xyz");
    EXPECT_EQ(num, 3);
  }
}

// ---- string-with-number engine ------------------------------------------------

struct NumberCase {
  int code;
  std::string acc;
  double n;
  std::string after;
  // Rows that should succeed leave this out and so expect no fault.
  EngineFault fault = EngineFault::kNone;
};

TEST(StringNumberEngine, Operations) {
  // Characters are taken modulo 256: 321 and -191 both give 65, an A. Repeating by 2.5 adds half
  // the string, and doubling by 2 doubles twice. Division works on lengths: 6/4 = 1.5 rounds to 2
  // characters for kStrNumDivide but is cut to 1 for kStrNumIntegerDivide, and kStrNumMod keeps
  // the last 6 mod 4 = 2. A zero divisor changes nothing.
  const NumberCase cases[] = {
      {kStrNumAppendCode, "abc", 65, "abcA"}, {kStrNumAppendCode, "", 321, "A"},
      {kStrNumAppendCode, "", -1, "\xff"}, {kStrNumAppendCode, "", -191, "A"},
      {kStrNumAppendCode, "", 97.5, "b"},
      {kStrNumRepeat, "ab", 2.5, "ababa"}, {kStrNumRepeat, "ab", 1, "ab"},
      {kStrNumRepeat, "ab", 0.5, "a"}, {kStrNumRepeat, "ab", 0, ""},
      {kStrNumRepeat, "abc", -1, ""}, {kStrNumRepeat, "", 1e300, ""},
      {kStrNumDouble, "ab", 2, "abababab"}, {kStrNumDouble, "ab", 0, "ab"},
      {kStrNumDouble, "ab", -3, "ab"}, {kStrNumDouble, "", 1e9, ""},
      {kStrNumDropLast, "abcdef", 2, "abcd"}, {kStrNumDropLast, "abcdef", 10, ""},
      {kStrNumDropLast, "abc", -5, "abc"},
      {kStrNumDivide, "abcdef", 2, "abc"}, {kStrNumDivide, "abcdef", 4, "ab"},
      {kStrNumDivide, "abcdef", 0, "abcdef"},
      {kStrNumDivide, "ab", 0.5, "abab"}, {kStrNumDivide, "abcdef", kInf, ""},
      {kStrNumDivide, "", 2, ""},
      {kStrNumIntegerDivide, "abcdef", 2, "abc"}, {kStrNumIntegerDivide, "abcdef", -4, "a"},
      {kStrNumIntegerDivide, "abcdef", 0, "abcdef"},
      {kStrNumIntegerDivide, "abcdef", 0.3, "abcdef"},
      {kStrNumIntegerDivide, "abc", -2147483648.0, ""},
      {kStrNumMod, "abcdef", 4, "ef"}, {kStrNumMod, "abcdef", -4, "ef"},
      {kStrNumMod, "abcdef", 3, ""},
      {kStrNumMod, "abcdef", 0, "abcdef"}, {kStrNumMod, "abcdef", 0.2, "abcdef"},
      // What cannot be built or converted changes nothing.
      {kStrNumAppendCode, "a", 40000, "a", EngineFault::kOverflow},
      {kStrNumAppendCode, "a", kNaN, "a", EngineFault::kOverflow},
     
      {kStrNumAppendCode, std::string(32767, 'x'), 65, std::string(32767, 'x'), EngineFault::kStringTooLong},
      {kStrNumRepeat, "ab", kInf, "ab", EngineFault::kStringTooLong},
      {kStrNumRepeat, "ab", 20000, "ab", EngineFault::kStringTooLong},
      {kStrNumRepeat, "ab", kNaN, "ab", EngineFault::kOverflow},
     
      {kStrNumDouble, "ab", 14, std::string(32768, 'x').substr(0, 0) + "ab", EngineFault::kStringTooLong},
      {kStrNumDouble, "ab", 1e9, "ab", EngineFault::kStringTooLong},
      {kStrNumDouble, "ab", 3e9, "ab", EngineFault::kOverflow},
      {kStrNumDropLast, "abc", 1e12, "abc", EngineFault::kOverflow},
      {kStrNumDivide, "abc", kNaN, "abc", EngineFault::kOverflow},
      {kStrNumDivide, "abc", 1e-300, "abc", EngineFault::kStringTooLong},
      {kStrNumIntegerDivide, "abc", kNaN, "abc", EngineFault::kOverflow},
      {kStrNumMod, "abc", 1e10, "abc", EngineFault::kOverflow},
  };
  for (const NumberCase& c : cases) {
    std::string acc = c.acc, val = "v";
    StringNumberEngine(c.code, acc, val, c.n);
    EXPECT_EQ(acc, c.after) << c.code << " '" << c.acc.substr(0, 10) << "' " << c.n;
    EXPECT_EQ(LastEngineFault(), c.fault) << c.code << " " << c.n;
    // Only a successful '*$' empties the string register.
    EXPECT_EQ(val, c.code == kStrNumRepeat && c.fault == EngineFault::kNone ? "" : "v") << c.code << " " << c.n;
  }
}

TEST(StringNumberEngine, DoublingUpToTheLimit) {
  // Four doublings multiply by 16: 2047 gives 32752, which fits, while 2048 gives 32768, one over
  // the limit, and must stay at 2048.
  std::string acc(2047, 'a'), val;
  StringNumberEngine(kStrNumDouble, acc, val, 4);
  EXPECT_EQ(acc.size(), 32752u);
  EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  acc.assign(2048, 'a');
  StringNumberEngine(kStrNumDouble, acc, val, 4);
  EXPECT_EQ(acc.size(), 2048u);
  EXPECT_TRUE(StringEngineOverflowed());
}


// Every code with hostile registers: nothing may crash, and no string result
// may grow past the limit (run under the sanitizers in CI).
TEST(Engines, HostileInputsAreSafe) {
  // Values at the edges of conversion: negative zero, a number too small to divide by, both ends
  // of the 32-bit range, infinities and NaN.
  const double numbers[] = {0, -0.0, 0.5, -1, 1e-300, 2147483647.5, -2147483648.0, 1e300, kInf, -kInf, kNaN};
  // One text is already at the limit, so any growth must be refused, and one holds a zero byte,
  // which must not end it.
  const std::string texts[] = {"", "a", "aXbX", std::string(32767, 'X'), std::string("\0\xff", 2)};
  // Each code goes to every engine, whichever one it belongs to, so gaps and foreign codes are
  // tried as well. A new code above 80 is covered only if this end is raised.
  for (int code = -1; code <= 80; ++code) {
    for (double n : numbers) {
      // Two items, so that an operation with two arguments finds both; built anew each time, since
      // the engine removes what it reads.
      std::string record = Record({n, n});
      double x = n;
      if (code != kNumAttribute && code != kNumCharacter) NumericEngine(code, x, record);
      for (const std::string& a : texts) {
        for (const std::string& v : {std::string(), std::string("X"), std::string(300, 'X')}) {
          std::string acc = a, val = v;
          double num = n;
          StringEngine(code, acc, val, num);
          EXPECT_LE(acc.size(), std::max(kMaxString, a.size()));
          EXPECT_LE(val.size(), kMaxString);
          // The string engine has changed both registers, so they are set again before the next
          // engine gets the same input.
          acc = a;
          val = v;
          StringNumberEngine(code, acc, val, n);
          EXPECT_LE(acc.size(), kMaxString);
        }
      }
    }
  }
}

}  // namespace

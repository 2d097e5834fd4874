#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/engines.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds an argument record of number items, first argument first.
std::string Record(std::initializer_list<double> numbers, std::string prefix = "") {
  for (double v : numbers) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) prefix += static_cast<char>(bits >> (8 * i) & 0xFF);
    prefix += '\x98';
  }
  return prefix;
}

double Numeric(int code, double x) {
  std::string record;
  NumericEngine(code, x, record);
  return x;
}

double Round(double x, double n) {
  std::string record = Record({x, n});
  double reg = 99;
  NumericEngine(26, reg, record);
  EXPECT_TRUE(record.empty());
  return reg;
}

TEST(NumericEngine, OneNumberOperations) {
  struct Case { int code; double x, result; } cases[] = {
      {28, 5, 120}, {28, 0, 1}, {28, 1, 1}, {28, -4, -4}, {28, 2.6, 6}, {28, 0.3, 0},
      {28, 170, 7.257415615307994e306}, {28, 171, kInf}, {28, 2147483647, kInf},
      {67, -2.5, -0.5}, {67, 2.75, 0.75}, {68, -2.5, -3}, {68, 2.5, 2},
      {66, -3, 3}, {71, -7, -1}, {71, 0, 0}, {71, 0.1, 1}, {72, 9, 3},
      {56, 2, 2048}, {61, 100, 212}, {60, 212, 100}, {58, M_PI, 180},
      {55, 180, M_PI}, {58, 1, 57.29577951308232}, {40, 1, M_PI / 4}, {42, 0, 1}, {50, 0, 0}, {52, 0, 0},
      {69, 1, 0}, {57, 60, 0.017453292519943295}, {59, 3600, 0.017453292519943295},
  };
  for (const Case& c : cases) {
    double r = Numeric(c.code, c.x);
    if (std::isinf(c.result)) EXPECT_EQ(r, c.result) << c.code << " " << c.x;
    else EXPECT_NEAR(r, c.result, std::fabs(c.result) * 1e-14 + 1e-15) << c.code << " " << c.x;
    EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  }
}

TEST(NumericEngine, DomainEdgesStayIeee) {
  EXPECT_TRUE(std::isnan(Numeric(72, -1)));
  EXPECT_EQ(Numeric(69, 0), -kInf);
  EXPECT_TRUE(std::isnan(Numeric(71, kNaN)));
  EXPECT_EQ(Numeric(68, -kInf), -kInf);
}

TEST(NumericEngine, FactorialOutsideTheIntegerRangeIsAnOverflow) {
  for (double x : {1e10, -1e10, kInf, kNaN}) {
    double r = Numeric(28, x);
    EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow) << x;
    if (!std::isnan(x)) {
      EXPECT_EQ(r, x);
    }
  }
}

TEST(NumericEngine, Round) {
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
  std::string record = Record({1, 2.345, 2}, "keep");
  double x = 0;
  NumericEngine(26, x, record);
  EXPECT_EQ(x, 2.35);
  EXPECT_EQ(record, Record({1}, "keep"));

  record = Record({2.7});  // one number: it is the value, rounded to whole
  NumericEngine(26, x, record);
  EXPECT_EQ(x, 3);
  EXPECT_TRUE(record.empty());

  record = "ab";  // too short for an item: the register is rounded
  x = 4.5;
  NumericEngine(26, x, record);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(record, "ab");

  record = Record({1.5, 40000});
  x = 9;
  NumericEngine(26, x, record);
  EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow);
  EXPECT_EQ(x, 9);
}

TEST(NumericEngine, UnknownCodesDoNothing) {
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
  std::string acc, val, accAfter, valAfter;
};

void RunStringCases(const std::vector<StringCase>& cases) {
  for (const StringCase& c : cases) {
    std::string acc = c.acc, val = c.val;
    double num = 0;
    StringEngine(c.code, acc, val, num);
    EXPECT_EQ(acc, c.accAfter) << c.code << " '" << c.acc << "' '" << c.val << "'";
    EXPECT_EQ(val, c.valAfter) << c.code << " '" << c.acc << "' '" << c.val << "'";
    EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  }
}

TEST(StringEngine, OperatorStringParts) {
  RunStringCases({
      {7, "abc", "d", "abcd", "d"},
      {8, "abc", "-", "a-b-c-", "-"},
      {8, "abc", "", "", ""},
      {8, "", "-", "", "-"},
      {9, "ab", "12", "a1a2b1b2", "12"},
      {9, "ab", "", "ab", ""},
      {10, "abcb", "b", "abc", "b"},
      {10, "abc", "x", "abc", "x"},
      {10, "abc", "", "abc", ""},
      {11, "abcb", "b", "ac", "b"},
      {11, "aabb", "ab", "ab", "ab"},  // the search goes on after the removal
      {11, "bbb", "bb", "b", "bb"},
      {12, "a-b-c-", "-", "abc", "-"},
      {12, "a-bc--", "-", "ac", "-"},
      {12, "", "-", "", "-"},
      {13, "aXbXc", "X", "c", "X"},
      {13, "XXa", "X", "XXa", "X"},
      {13, "abXXcX", "X", "aX", "X"},
      {13, "abc", "", "abc", ""},
  });
}

TEST(StringEngine, ByteWiseLogic) {
  RunStringCases({
      {1, "ab", "a", std::string("a\0", 2), "a"},
      {1, "ab", "", std::string(2, '\0'), ""},
      {5, "a", "ab", "ab", "ab"},
      {5, "\x01\x02", "\x10", "\x11\x02", "\x10"},
      {6, "\x0f", "\xff\x01", "\xf0\x01", "\xff\x01"},
      {2, "\x0f", "\x0c", "\xfc", "\x0c"},
      {3, "\x0f", "\x01", "\xf1", "\x01"},
      {4, "x", std::string("\x00\x0f", 2), "x", "\xff\xf0"},
      {0, "x", "\x01\xfe", "x", "\xfe\x01"},
  });
}

TEST(StringEngine, Conversions) {
  RunStringCases({
      {29, "", "01000001", "", "A"},
      {29, "", "100000010", "", "\x01\x02"},
      {29, "", "1x1", "", "\x05"},
      {29, "", "", "", ""},
      {30, "", "AB", "", "4142"},
      {30, "", std::string("\x00\xff", 2), "", "00FF"},
      {31, "", "4142", "", "AB"},
      {31, "", "141", "", "\x01" "A"},
      {31, "", "ff", "", "\x1f"},  // only 0-9 and A-F read correctly
      {32, "", "AB", "", " 065 066"},
      {32, "", "\xff", "", " 255"},
      {34, "", "Hello, World!", "", "hELLO, wORLD!"},
      {64, "", "MiXeD 123", "", "mixed 123"},
      {28, "", "hello WORLD  'tis o'NEIL x\t1st", "", "Hello World  'Tis O'neil X\t1st"},
      {60, "ab", "aabbxab", "ab", "x"},  // searched again from the start
      {60, "", "abc", "", "abc"},
      {60, "b", "bbb", "b", ""},
  });
}

TEST(StringEngine, Term) {
  struct Case { std::string text; double n; std::string term; } cases[] = {
      {"  alpha beta\tgamma ", 1, "alpha"}, {"alpha beta gamma", 3, "gamma"},
      {"alpha beta", 3, ""}, {"alpha", 0, ""}, {"alpha", -1, ""}, {"", 1, ""}, {"a b", 2.4, "b"},
  };
  for (const Case& c : cases) {
    std::string acc, val = c.text;
    double n = c.n;
    StringEngine(53, acc, val, n);
    EXPECT_EQ(val, c.term) << c.text << " " << c.n;
  }
  std::string acc, val = "a b";
  double n = kNaN;
  StringEngine(53, acc, val, n);
  EXPECT_EQ(LastEngineFault(), EngineFault::kOverflow);
  EXPECT_EQ(val, "a b");
}

TEST(StringEngine, RadixTexts) {
  struct Case { int code; std::string text; double value; } cases[] = {
      {49, "101", 5}, {49, "12", 4}, {49, "", 0}, {49, std::string(40, '1'), -1},
      {50, "ff", 255}, {50, "FF", 255}, {50, "FFG", 255}, {50, "7FFFFFFF", 2147483647},
      {50, "FFFFFFFF", -1}, {50, "123456789A", 0x23456789 + 0.0}, {50, "G1", 0},
      {51, "17", 15}, {51, "178", 15}, {51, "", 0}, {51, "37777777777", -1},
  };
  for (const Case& c : cases) {
    std::string acc = "acc", val = c.text;
    double num = 42;
    StringEngine(c.code, acc, val, num);
    EXPECT_EQ(num, c.value) << c.code << " " << c.text;
    EXPECT_EQ(val, c.text);
    EXPECT_EQ(acc, "acc");
  }
}

TEST(StringEngine, ResultsNeverExceedTheStringLimit) {
  struct Case { int code; size_t accLen, valLen; } cases[] = {
      {7, 20000, 20000}, {8, 200, 200}, {9, 200, 100}, {30, 0, 20000}, {32, 0, 9000},
  };
  for (const Case& c : cases) {
    std::string acc(c.accLen, 'a'), val(c.valLen, 'b');
    double num = 0;
    StringEngine(c.code, acc, val, num);
    EXPECT_TRUE(StringEngineOverflowed()) << c.code;
    EXPECT_EQ(acc, std::string(c.accLen, 'a'));
    EXPECT_EQ(val, std::string(c.valLen, 'b'));
  }
  std::string acc(16383, 'a'), val(16384, 'b');
  double num = 0;
  StringEngine(7, acc, val, num);  // exactly at the limit is fine
  EXPECT_FALSE(StringEngineOverflowed());
  EXPECT_EQ(acc.size(), kMaxString);
}

TEST(StringEngine, UnknownCodesDoNothing) {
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
  EngineFault fault = EngineFault::kNone;
};

TEST(StringNumberEngine, Operations) {
  const NumberCase cases[] = {
      {7, "abc", 65, "abcA"}, {7, "", 321, "A"}, {7, "", -1, "\xff"}, {7, "", -191, "A"},
      {7, "", 97.5, "b"},
      {8, "ab", 2.5, "ababa"}, {8, "ab", 1, "ab"}, {8, "ab", 0.5, "a"}, {8, "ab", 0, ""},
      {8, "abc", -1, ""}, {8, "", 1e300, ""},
      {9, "ab", 2, "abababab"}, {9, "ab", 0, "ab"}, {9, "ab", -3, "ab"}, {9, "", 1e9, ""},
      {10, "abcdef", 2, "abcd"}, {10, "abcdef", 10, ""}, {10, "abc", -5, "abc"},
      {11, "abcdef", 2, "abc"}, {11, "abcdef", 4, "ab"}, {11, "abcdef", 0, "abcdef"},
      {11, "ab", 0.5, "abab"}, {11, "abcdef", kInf, ""}, {11, "", 2, ""},
      {12, "abcdef", 2, "abc"}, {12, "abcdef", -4, "a"}, {12, "abcdef", 0, "abcdef"},
      {12, "abcdef", 0.3, "abcdef"}, {12, "abc", -2147483648.0, ""},
      {13, "abcdef", 4, "ef"}, {13, "abcdef", -4, "ef"}, {13, "abcdef", 3, ""},
      {13, "abcdef", 0, "abcdef"}, {13, "abcdef", 0.2, "abcdef"},
      // What cannot be built or converted changes nothing.
      {7, "a", 40000, "a", EngineFault::kOverflow},
      {7, "a", kNaN, "a", EngineFault::kOverflow},
      {7, std::string(32767, 'x'), 65, std::string(32767, 'x'), EngineFault::kStringTooLong},
      {8, "ab", kInf, "ab", EngineFault::kStringTooLong},
      {8, "ab", 20000, "ab", EngineFault::kStringTooLong},
      {8, "ab", kNaN, "ab", EngineFault::kOverflow},
      {9, "ab", 14, std::string(32768, 'x').substr(0, 0) + "ab", EngineFault::kStringTooLong},
      {9, "ab", 1e9, "ab", EngineFault::kStringTooLong},
      {9, "ab", 3e9, "ab", EngineFault::kOverflow},
      {10, "abc", 1e12, "abc", EngineFault::kOverflow},
      {11, "abc", kNaN, "abc", EngineFault::kOverflow},
      {11, "abc", 1e-300, "abc", EngineFault::kStringTooLong},
      {12, "abc", kNaN, "abc", EngineFault::kOverflow},
      {13, "abc", 1e10, "abc", EngineFault::kOverflow},
  };
  for (const NumberCase& c : cases) {
    std::string acc = c.acc, val = "v";
    StringNumberEngine(c.code, acc, val, c.n);
    EXPECT_EQ(acc, c.after) << c.code << " '" << c.acc.substr(0, 10) << "' " << c.n;
    EXPECT_EQ(LastEngineFault(), c.fault) << c.code << " " << c.n;
    // Only a successful '*$' empties the string register.
    EXPECT_EQ(val, c.code == 8 && c.fault == EngineFault::kNone ? "" : "v") << c.code << " " << c.n;
  }
}

TEST(StringNumberEngine, DoublingUpToTheLimit) {
  std::string acc(2047, 'a'), val;
  StringNumberEngine(9, acc, val, 4);
  EXPECT_EQ(acc.size(), 32752u);
  EXPECT_EQ(LastEngineFault(), EngineFault::kNone);
  acc.assign(2048, 'a');
  StringNumberEngine(9, acc, val, 4);
  EXPECT_EQ(acc.size(), 2048u);
  EXPECT_TRUE(StringEngineOverflowed());
}


// Every code with hostile registers: nothing may crash, and no string result
// may grow past the limit (run under the sanitizers in CI).
TEST(Engines, HostileInputsAreSafe) {
  const double numbers[] = {0, -0.0, 0.5, -1, 1e-300, 2147483647.5, -2147483648.0, 1e300, kInf, -kInf, kNaN};
  const std::string texts[] = {"", "a", "aXbX", std::string(32767, 'X'), std::string("\0\xff", 2)};
  for (int code = -1; code <= 80; ++code) {
    for (double n : numbers) {
      std::string record = Record({n, n});
      double x = n;
      if (code != 64 && code != 65) NumericEngine(code, x, record);
      for (const std::string& a : texts) {
        for (const std::string& v : {std::string(), std::string("X"), std::string(300, 'X')}) {
          std::string acc = a, val = v;
          double num = n;
          StringEngine(code, acc, val, num);
          EXPECT_LE(acc.size(), std::max(kMaxString, a.size()));
          EXPECT_LE(val.size(), kMaxString);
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

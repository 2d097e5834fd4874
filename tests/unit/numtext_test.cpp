/*
 * Covers the way from doubles to text and back, and the narrowing of doubles to 16-bit and 32-bit
 * integers. NumberText makes the bare text, and FormatNumber and StrText put a sign column before
 * it. ReadNumberLenient picks a number out of free text and moves a position along, while
 * ConvertNumberBuffer reads a prepared literal. A round trip ties the writer to the reader, so a
 * change to the exponent form on one side has to be made on the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/numtext.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, ShortestTextWithinSixteenDigits) {
  // Sixteen digits hide the rounding error of 0.1 + 0.2, which needs seventeen to show. There is
  // no zero before the point and no sign on negative zero or NaN. Whole numbers stay plain up to
  // sixteen digits, so 1e15 is written out and 1e16 turns to the exponent form.
  struct Case { double v; const char* text; } cases[] = {
      {6, "6"}, {-2.5, "-2.5"}, {0.5, ".5"}, {-0.25, "-.25"}, {0, "0"}, {-0.0, "0"},
      {0.1, ".1"}, {static_cast<double>(0.1f), ".1000000014901161"}, {1.0 / 3, ".3333333333333333"},
      {1234567, "1234567"}, {9007199254740992.0, "9007199254740992"}, {1e15, "1000000000000000"},
      {0.1 + 0.2, ".3"}, {123.456, "123.456"}, {1e-7, ".0000001"}, {-1.5e-7, "-.00000015"},
      {1e16, "1E+16"}, {1.5e20, "1.5E+20"}, {-2e-9, "-2E-9"},
      {std::numeric_limits<double>::max(), "1.797693134862315E+308"},
      {std::numeric_limits<double>::denorm_min(), "5E-324"},
      {kInf, "Inf"}, {-kInf, "-Inf"}, {kNaN, "NaN"}, {-kNaN, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.v), c.text) << c.v;
}

TEST(NumberText, StandardPrintFormatAndStr) {
  // A blank stands where a minus would, so columns line up; only the print format adds a blank
  // behind the number.
  struct Case { double v; const char* format; const char* str; } cases[] = {
      {6, " 6 ", " 6"}, {-2.5, "-2.5 ", "-2.5"}, {0.5, " .5 ", " .5"}, {0, " 0 ", " 0"},
      {-0.0, " 0 ", " 0"}, {1e300, " 1E+300 ", " 1E+300"}, {-kInf, "-Inf ", "-Inf"},
      {kNaN, " NaN ", " NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.v), c.format);
    EXPECT_EQ(StrText(c.v), c.str);
    std::string out = "x";
    AppendFormattedNumber(out, c.v);
    EXPECT_EQ(out, std::string("x") + c.format);
  }
}

TEST(NumberText, AppendReusesCapacity) {
  std::string out;
  // The three texts together take 57 characters, so 64 reserved bytes suffice and the buffer must
  // not move.
  out.reserve(64);
  const char* before = out.data();
  AppendFormattedNumber(out, -std::numeric_limits<double>::max());
  AppendFormattedNumber(out, -1.2345678901234567e-7);
  AppendFormattedNumber(out, 2.5e-8);
  EXPECT_EQ(out.data(), before);
  EXPECT_EQ(out, "-1.797693134862315E+308 -.0000001234567890123457  2.5E-8 ");
}

TEST(NumberText, TextReadsBackThroughTheLenientReader) {
  const double values[] = {0.1, -2.5, 1e-300, -std::numeric_limits<double>::max(), 123456.789,
                           static_cast<double>(0.1f), 4.2e-8, 3e21};
  for (double v : values) {
    // The added blank ends the number for the reader. The comparison is made on texts because
    // sixteen digits do not always restore the same double: the largest one comes back slightly
    // smaller.
    std::string text = NumberText(v) + " ";
    size_t pos = 0;
    double back = ReadNumberLenient(text, pos);
    EXPECT_EQ(NumberText(back), NumberText(v)) << text;
  }
}

TEST(LenientReader, Cases) {
  // The reader skips ahead to the number, passes over commas before the point and consumes the
  // character that ends it, so end lies one past that character. Text that runs out first ends at
  // its length. An E belongs to the number only when a sign and a digit follow; in "7E3 " it is
  // merely the ending character, hence position 2.
  struct Case { const char* text; double value; size_t end; } cases[] = {
      {" x-1,234.5y", -1234.5, 11},  // the 'y' ends the number and is consumed
      {"abc", 0, 3},                  // no digit: 0, everything read
      {"+-5", 5, 3},                  // the first sign holds
      {"--5;", -5, 4},
      {".25", 0.25, 3},
      {"12-3", 12, 3},                // a sign after a digit ends the number
      {"1.2.3", 1.2, 4},              // a second point ends it
      {"3.5,7", 3.5, 4},              // a comma after the point ends it
      {"1,000,000 ", 1000000, 10},
      {"7E+3 ", 7000, 5},             // the exponent form of NumberText
      {"7E3 ", 7, 2},                 // not the exponent form: E ends the number
      {"7E-x", 7, 2},
      {"00012", 12, 5},
      {"1E+99999", kInf, 8},
      {"1E-99999", 0, 8},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(ReadNumberLenient(c.text, pos), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
  // Reading starts at the given position, so the 9 is not seen, and the blank after 42 is
  // consumed.
  size_t pos = 2;
  EXPECT_EQ(ReadNumberLenient("9 42 7", pos), 42);
  EXPECT_EQ(pos, 5u);
  std::string many(500, '9');
  pos = 0;
  EXPECT_EQ(ReadNumberLenient(many, pos), kInf);
}

TEST(NumberBuffer, LiteralConversion) {
  // The first place holds the sign or a blank, and the A closes the literal. A buffer without
  // digits, even an empty one, converts to 0, and a second point ends the number.
  struct Case { const char* buffer; double value; } cases[] = {
      {" 12A", 12}, {"-5A", -5}, {"+7A", 7}, {" .5A", 0.5}, {" 1.2.3A", 1.2},
      {" 1234567A", 1234567}, {" A", 0}, {"", 0}, {" 0.1A", 0.1},
      {" 123456789012345678901234567890A", 1.2345678901234568e29},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertNumberBuffer(c.buffer), c.value) << c.buffer;
}

TEST(IntegerConversions, HalvesToEvenAndRangeEdges) {
  // A tie goes to the even neighbour before the range is checked: -32768.5 becomes -32768 and fits
  // 16 bits, while 32767.5 becomes 32768 and does not. The lowest 32-bit value is written as
  // -2147483647 - 1 because 2147483648 is no int literal.
  struct Case { double v; bool ok16; int16_t r16; bool ok32; int32_t r32; } cases[] = {
      {0.5, true, 0, true, 0}, {1.5, true, 2, true, 2}, {2.5, true, 2, true, 2},
      {-2.5, true, -2, true, -2}, {-1.5, true, -2, true, -2}, {2.4999, true, 2, true, 2},
      {32767.4, true, 32767, true, 32767}, {32767.5, false, 0, true, 32768},
      {-32768.5, true, -32768, true, -32768}, {-32768.6, false, 0, true, -32769},
      {2147483647.4, false, 0, true, 2147483647}, {2147483647.5, false, 0, false, 0},
      {-2147483648.5, false, 0, true, -2147483647 - 1}, {-2147483649.0, false, 0, false, 0},
      {1e300, false, 0, false, 0}, {kInf, false, 0, false, 0}, {-kInf, false, 0, false, 0},
      {kNaN, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // A failed conversion must leave its target alone, which the 99 shows.
    int16_t a = 99;
    int32_t b = 99;
    EXPECT_EQ(ToInt16(c.v, a), c.ok16) << c.v;
    EXPECT_EQ(a, c.ok16 ? c.r16 : 99) << c.v;
    EXPECT_EQ(ToInt32(c.v, b), c.ok32) << c.v;
    EXPECT_EQ(b, c.ok32 ? c.r32 : 99) << c.v;
  }
}

}  // namespace

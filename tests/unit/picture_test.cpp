/*
 * Checks the two number formatters, FormatPicture and FormatUsing, against tables of picture,
 * value and exact expected text. A loop hands each row to the formatter and adds the picture and
 * the value to a failure message, so a broken row can be found without counting. The last test
 * drops exact texts and crosses odd pictures with extreme values, checking only the length of the
 * result.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "editors/picture.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The formatter returns a std::string, so the comparison with text is by content, and leading and
// trailing blanks count.
struct Case {
  const char* picture;
  double value;
  const char* text;
};

// A number too wide for its picture keeps its right end behind a "%": 12345 in "###" gives "%45",
// and -3.14 in "#.##" gives "%.14", so the result does not grow.
TEST(FormatPicture, PicturesTable) {
  const Case cases[] = {
      {"##.##", 3.14159, " 3.14"},
      {"##.##", -3.14159, "-3.14"},
      {"#.##", -3.14, "%.14"},
      {"#.##", 0.999, "1.00"},
      {"#,###", 1234.6, "1,235"},
      {"#,##", 123, " 123"},
      {"###", 12345, "%45"},
      {"+###", 5, "  +5"},
      {"+###", -5, "  -5"},
      {"+###", 0, "   0"},
      {"###-", -5, "  5-"},
      {"###-", 5, "  5"},
      {"$###", 12, " $12"},
      {"00##", 12, "0012"},
      {".##", 0.25, "%25"},
      {"+#.##", -0.001, "-0.00"},
      {"###,", 5, "  5"},
      {"##.##,", 1.5, " 1.50,"},
      {"**##", 12, "**12"},
      {"", 5, " 5"},
      {"", -5, "-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.value, c.picture), c.text) << c.picture << " " << c.value;
}

TEST(FormatPicture, SwitchesAndSigns) {
  const Case cases[] = {
      {"###+", 5, "  5+"},            // trailing sign with the plus switch
      {"###+", -5, "  5-"},
      {"##.##+", -1.5, " 1.50-"},     // with a fraction the sign follows it
      {"##.##-", 1.5, " 1.50"},
      {"##_#.#", 1.25, " 1.3"},       // "_" takes the next character away
      {"###,###", 1234567, "%234,567"},
      {"###,###", 12345, "  12,345"},
      {"*##", 5, "  5"},              // one "*" is a position, not a fill
      {"**#", -5, "*-5"},
      {"00#.#", 0, "000.0"},
      {"#", 0, "0"},
      {"#", -1, "%"},
      {"x", 5, "%"},                  // no position at all
      {"-", -5, "%"},                  // the appended "-" becomes the "%",
      {"##.####################", 0.5, " 0.50000000000000000000"},
      {"##.#", 9.96, "10.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.value, c.picture), c.text) << c.picture << " " << c.value;
}

// Infinity and NaN are set right-aligned behind the "%", while 1e300 in "####" keeps its last
// three digits, "%000".
TEST(FormatPicture, ExtremeValuesKeepTheWidth) {
  const Case cases[] = {
      {"####.##", kInf, "%   Inf"}, {"####.##", -kInf, "%  -Inf"}, {"####.##", kNaN, "%   NaN"},
      {"#", kInf, "%Inf"}, {"####", 1e300, "%000"},
      {"#####################", 1e19, " 10000000000000000000"},
      {"####################", 12345678901234567890.0, "12345678901234570000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.value, c.picture), c.text) << c.picture << " " << c.value;
  EXPECT_EQ(FormatPicture(1, std::string(30000, '#')).size(), 30000u);
  // One position, the point and 30000 decimals make 30002 characters, so long pictures must not be
  // cut by a fixed buffer.
  EXPECT_EQ(FormatPicture(0.5, "#." + std::string(30000, '#')).size(), 30002u);
}

TEST(FormatUsing, PrintUsingConventions) {
  const Case cases[] = {
      {"##.##", 3.14159, " 3.14"},
      {"##.##", 2.345, " 2.35"},      // decimal rounding of the shortest digits
      {"##.##", -3.14159, "-3.14"},
      {"#.##", 0.5, "0.50"},
      {".##", 0.5, ".50"},
      {"#.##", -0.5, "-.50"},         // the 0 gives way to the sign
      {"###", 12345, "%12345"},
      {"#,###", 1234.6, "1,235"},
      {"##,###.#", 1234567.25, "%1,234,567.3"},
      {"+##", 5, " +5"},
      {"+##", -5, " -5"},
      {"##+", 5, " 5+"},
      {"##-", -5, " 5-"},
      {"##-", 5, " 5 "},
      {"**###", 12, "***12"},
      {"$$###", 12, "  $12"},
      {"**$##", 12, "**$12"},
      {"##.##^^^^", 234.56, " 2.35E+02"},
      {"+#.##^^^^", -0.000123, "-1.23E-04"},
      {"#.#^^^^^", 1e300, " .1E+301"},     // the lone position is kept for the sign
      {"+#.#^^^^^", 1e300, "+1.0E+300"},
      {"#.#^^^^", 1e300, "% .1E+301"},
      {"Total: ###.## EUR", 12.5, "Total:  12.50 EUR"},
      {"_#_+ ###", 7, "#+   7"},
      {"(##) and ##", 3, "( 3) and "},  // one value: the text stops at the next field
      {"value", 5, "value 5 "},         // no field: the standard print format follows
      {"", -2.5, "-2.5 "},
      {"###", kInf, "Inf"},
      {"#", kNaN, "%NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatUsing(c.value, c.picture), c.text) << c.picture << " " << c.value;
}


TEST(Pictures, HostileInputsAreSafe) {
  // Both zeros, the smallest subnormal, values near the largest double, the infinities and NaN.
  const double values[] = {0, -0.0, 0.5, -1, 1e-300, 4.9e-324, 1e300, -1.797e308, kInf, -kInf, kNaN};
  const char* pictures[] = {"", "_", "#_", ".", ",", "+", "-", "$", "**", "00", "^^^^", "+.^^^^^-", "$$,.#^^^^+",
                            "#,.##,", "+-+-", "**$,###.##^^^^^-", "####.#################################"};
  for (double v : values)
    for (const char* p : pictures) {
      std::string a = FormatPicture(v, p), b = FormatUsing(v, p);
      // 1e300 written in full has 301 digits and takes 100 commas, 401 characters, so 1000 leaves
      // room for real output and still catches a runaway loop.
      EXPECT_LT(a.size(), 1000u) << p;
      EXPECT_LT(b.size(), 1000u) << p;  // the largest doubles in full, with commas
    }
}

}  // namespace

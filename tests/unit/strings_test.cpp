#include <gtest/gtest.h>

#include "interp_harness.h"
#include "variables/text_targets.h"

namespace {
std::string Image(int code, double v) {
  std::string out;
  RawNumberImage(code, v, out);
  return out;
}

// The little-endian images a number source is cut as, by the type it came from.
TEST(StringWords, RawNumberImages) {
  EXPECT_EQ(Image(0x83, 258), std::string("\x02\x01", 2));
  EXPECT_EQ(Image(0x95, -2), std::string("\xfe\xff", 2));
  EXPECT_EQ(Image(0x86, -2), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(Image(0x89, 1), std::string("\x00\x00\x80\x3f", 4));
  EXPECT_EQ(Image(0x97, 1), std::string("\x00\x00\x80\x3f", 4));
  EXPECT_EQ(Image(0x8C, 1), std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));
  EXPECT_EQ(Image(0x98, -0.0), std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8));
}

// A position word's record reads back, through its source, what the word
// selected; records nest, and a non-reference source is kept as its item.
TEST(StringWords, RecordsNameWhatTheWordSelected) {
  Interp in;
  struct Case {
    const char* line;
    const char* image;
    const char* name;
  } cases[] = {
      {"$s := \"abcdef\" MID($s, 2, 3)", "bcd", "MID($s, 2, 3)"},
      {"$s := \"abcdef\" ASC($s, 6)", "f", "MID($s, 6, 1)"},
      {"$s := \"a=b\" HAS($s, \"=\")", "=", "MID($s, 2, 1)"},
      {"$s := \"key=value\" LEFT($s, \"=\")", "key", "$s"},
      {"$s := \"key=value\" RIGHT($s, \"=\")", "value", "$s"},
      {"$s := \"abcdef\" LEFT(MID($s, 2, 4), 2)", "bc", "MID($s, 2, 4)"},
      {"$s := \"ABCD\" WORD($s, 0)", "CD", "word($s,  0)"},
      {"@$(1, 2) := \"hello\" MID(@$(1, 2), 2, 2)", "el", "@$( 1, 2)"},
      {"MID(\"temporary\", 1, 4)", "temp", ""},
      {"_x := 258 WORD(_x, 0)", "\x02\x01", "word(_x,  0)"},
  };
  for (const auto& c : cases) {
    in.Run(c.line);
    const std::string& rec = ArgRecord();
    const int end = static_cast<int>(rec.size());
    std::string image;
    ReadOriginImage(rec, end, image);
    EXPECT_EQ(image, c.image) << c.line;
    EXPECT_EQ(OriginDisplayName(rec, end), c.name) << c.line;
    EXPECT_EQ(OriginRecordStart(rec, end, true), 0) << c.line;
  }
}
}  // namespace

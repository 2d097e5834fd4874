// Text files for people are UTF-8 at the file boundary: the way in and out.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

TEST(TextFiles, ReadingUtf8) {
  struct Case {
    std::string bytes, codes;
  } cases[] = {
      {"plain \r\n", "plain \r\n"},
      {"tr\xc3\xa8s", "tr\x8as"},                  // è is 138
      {"\xe2\x94\x80\xe2\x96\x88", "\xc4\xdb"},     // box drawing, full block
      {"\xe2\x98\xba", "\x01"},                     // a glyph of a control code
      {"\xc2\xa0", "\xff"},                         // the no-break space
      {"tr\x8as", "tr\x8as"},                       // code page 437 bytes stay
      {"\xe2\x82\xac", "\xe2\x82\xac"},             // the euro sign: not in 437
      {"\xc3", "\xc3"},                             // cut short at the end
      {"\xc3(", "\xc3("},                           // no continuation byte
      {"\xc0\xa9", "\xc0\xa9"},                     // overlong
      {"\xe0\x80\xa9", "\xe0\x80\xa9"},             // overlong, three bytes
      {"\xed\xa0\x80", "\xed\xa0\x80"},             // a surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},     // valid, but not in 437
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFromUtf8(c.bytes), c.codes) << c.bytes;
    EXPECT_LE(TextFromUtf8(c.bytes).size(), c.bytes.size());
  }
}

TEST(TextFiles, WritingAndBack) {
  EXPECT_EQ(Utf8FromText("tr\x8as\x01\x7f\r\n"), "tr\xc3\xa8s\x01\x7f\r\n") << "below 128 as it is";
  std::string all;
  for (int c = 128; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string bytes = Utf8FromText(all);
  EXPECT_LE(bytes.size(), all.size() * kMaxUtf8GlyphBytes);
  EXPECT_EQ(TextFromUtf8(bytes), all) << "codes 128..255 come back";
}

}  // namespace

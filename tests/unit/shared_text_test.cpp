#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedText, CopiesShareAndAppendsInPlaceLeaveTheOthersTheirText) {
  SharedText a("abc");
  SharedText b = a;
  EXPECT_TRUE(a.SharesWith(b));
  b += "d";  // b's length is the block's: in place, a keeps "abc"
  EXPECT_TRUE(a.SharesWith(b));
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "abcd");
  a += "x";  // a is shorter than the block: its own copy
  EXPECT_FALSE(a.SharesWith(b));
  EXPECT_EQ(a, "abcx");
  EXPECT_EQ(b, "abcd");
  // Many appends to a shared value grow it without disturbing the holders.
  SharedText c = b;
  std::string want = "abcd";
  for (int i = 0; i < 5000; i++) {
    c.push_back(static_cast<char>('a' + i % 26));
    want.push_back(static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(c, want);
  EXPECT_EQ(b, "abcd");
}

TEST(SharedText, ChangesInPlaceMakeTheBlockTheHoldersOwn) {
  SharedText a("hello");
  SharedText b = a;
  {
    auto edit = b.Edit();
    (*edit)[0] = 'J';
    edit->append(" world");
  }
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "Jello world");
  EXPECT_FALSE(a.SharesWith(b));
  // Cutting a shared holder only shortens it; the other keeps every byte.
  SharedText c = b;
  c.resize(5);
  EXPECT_EQ(c, "Jello");
  EXPECT_EQ(b, "Jello world");
  c += "!";
  EXPECT_EQ(c, "Jello!");
  EXPECT_EQ(b, "Jello world");
  // Byte access past the holder's length reads as the end of the text.
  EXPECT_EQ(c[6], '\0');
}

TEST(SharedText, EmptyHoldersAndTakenTexts) {
  SharedText e;
  e.clear();  // nothing to let go
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(e.data()[0], '\0');
  SharedText a("xyz");
  e += a;  // appended to an empty holder: shared, not copied
  EXPECT_TRUE(e.SharesWith(a));
  std::string out = "result";
  a.TakeText(out);  // a was shared: e keeps "xyz"
  EXPECT_EQ(a, "result");
  EXPECT_EQ(e, "xyz");
  a = e;
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(e, "xyz");
  // A unique holder keeps its block for the next text.
  SharedText u("a long enough text to leave the small-string buffer");
  const char* before = u.data();
  u = "short";
  EXPECT_EQ(u.data(), before);
  EXPECT_EQ(u, "short");
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace {

// A table of 32-byte entries: entry 0 is the search slot.
std::vector<uint8_t> Table(const std::vector<std::string>& names, const std::string& sought) {
  std::vector<uint8_t> t((names.size() + 1) * 32, 0);
  std::memcpy(t.data(), sought.data(), sought.size());
  for (size_t i = 0; i < names.size(); ++i) std::memcpy(&t[(i + 1) * 32], names[i].data(), names[i].size());
  return t;
}

TEST(SortedNameSearch, EmptyTableAndSingleEntry) {
  auto t = Table({}, "X");
  EXPECT_EQ(SortedNameSearch(t.data(), 0), 0);
  auto one = Table({"ABC"}, "ABC");
  EXPECT_EQ(SortedNameSearch(one.data(), 1), 1);
  auto miss = Table({"ABC"}, "ABD");
  EXPECT_EQ(SortedNameSearch(miss.data(), 1), 0);
}

// Every entry of every table size is found, and names between entries,
// before the first and after the last are not.
TEST(SortedNameSearch, FindsEveryEntryAndNothingElse) {
  for (int n = 1; n <= 70; ++n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      char buf[8];
      snprintf(buf, sizeof buf, "N%03d", i * 2 + 10);
      names.push_back(buf);
    }
    for (int i = 0; i < n; ++i) {
      auto t = Table(names, names[i]);
      ASSERT_EQ(SortedNameSearch(t.data(), n), i + 1) << "n=" << n << " i=" << i;
      char between[8];
      snprintf(between, sizeof between, "N%03d", i * 2 + 11);
      auto m = Table(names, between);
      ASSERT_EQ(SortedNameSearch(m.data(), n), 0) << "n=" << n << " between " << i;
    }
    auto low = Table(names, "A");
    EXPECT_EQ(SortedNameSearch(low.data(), n), 0);
    auto high = Table(names, "Z");
    EXPECT_EQ(SortedNameSearch(high.data(), n), 0);
  }
}

// Bytes compare unsigned: 0xE0 sorts after 'z'.
TEST(SortedNameSearch, ComparesUnsignedBytes) {
  auto t = Table({"a", "z", "\xE0"}, "\xE0");
  EXPECT_EQ(SortedNameSearch(t.data(), 3), 3);
}

TEST(CopyTail, CopiesLastBytesAndKeepsInsideTheString) {
  char out[8] = {};
  EXPECT_EQ(CopyTail(out, "abcdef", 2), 4);
  EXPECT_EQ(std::string(out, 2), "ef");
  char big[8] = {};
  EXPECT_EQ(CopyTail(big, "abc", 10), 0);  // more than the string: all of it
  EXPECT_EQ(std::string(big, 3), "abc");
  EXPECT_EQ(CopyTail(big, "abc", -5), 3);
  uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
  Copy8(dst, src);
  EXPECT_EQ(std::memcmp(dst, src, 8), 0);
}

TEST(MemoryFigures, AreRealMeasurements) {
  EXPECT_GT(FreeMemoryBytes(), 0);
  int64_t outer = NativeStackLeft();
  EXPECT_GT(outer, 64 * 1024);
}

}  // namespace

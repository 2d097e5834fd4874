/*
 * Runs interpreter lines that keep typed items in a string variable, where PUSH adds at the back,
 * POP takes from the back and SLIP from the front. The first test compares the stored bytes. The
 * table tests build an Interp for each case and compare its output, or its error message and
 * abort.
 */
#include <gtest/gtest.h>

#include "interp_harness.h"
#include "variables/variables.h"

namespace {
std::string ListOf(const std::string& name) {
  int index = FindVariable(kStringVar, name);
  return index ? vars.tables[kStringVar].strings[static_cast<size_t>(index)].str() : std::string("<none>");
}

TEST(StackWords, ItemListLayout) {
  Interp in;
  in.Run("PUSH \"$S\" 1, \"ab\", 2");
  // Markers and string lengths stand at both ends, so an item can be read from either side.
  // Explicit sizes keep the zero bytes: 1+8+1 = 10 for a number, 1+2+2+2+1 = 8 for "ab".
  const std::string want =
      std::string("\x98\0\0\0\0\0\0\xf0\x3f\x98", 10) + std::string("\x93\x02\x00" "ab" "\x02\x00\x93", 8) +
      std::string("\x98\0\0\0\0\0\0\0\x40\x98", 10);
  EXPECT_EQ(ListOf("$S"), want);
  EXPECT_EQ(in.Run("SHOW POP \"$S\""), " 2 \n");
  EXPECT_EQ(in.Run("SHOW POP \"$S\""), "ab\n");
  EXPECT_EQ(in.Run("SHOW POP \"$S\""), " 1 \n");
  EXPECT_EQ(ListOf("$S"), "");
}

struct Case {
  const char* line;
  const char* out;
};

TEST(StackWords, StacksAndQueues) {
  // SLIDE adds each value at the front, so after 1, 2 SLIP gives 2.
  const Case cases[] = {
      {"PUSH \"$q\" 1, \"ab\", 2 SHOW SLIP \"$q\", SLIP \"$q\", SLIP \"$q\"", " 1 \nab\n 2 \n"},
      {"SLIDE \"$q\" 1, 2 SHOW SLIP \"$q\"", " 2 \n"},
      {"PUSH \"$q\" 1, \"x\" SHOW POPTYPE \"$q\", SLIPTYPE \"$q\", POPTYPE \"$none\"", " 6 \n 5 \n 0 \n"},
      {"PUSH \"$q\" \"\" SHOW LASTVAR 6 SHOW$ \"[\" SHOW$ POP \"$q\"", " 1 \n[\n\n"},
      {"NULL PUSH \"$q\" NULL SHOW SLIPTYPE \"$q\", POP \"$q\", POPTYPE \"$q\"", " 5 \n\n 5 \n"},
      {"SHOW 7 POP \"$missing\" SHOW$ \"after\"", " 7 \nafter\n"},
      {"PUSH \"$q\" 1+2 SHOW POP \"$q\"", " 1 \n"},
      {"PUSH \"$q\" (1+2) SHOW SLIP \"$q\"", " 3 \n"},
      {"NOP SHOW 5 SHOW 6", " 5 \n 6 \n"},
  };
  for (const auto& c : cases) {
    Interp in;
    EXPECT_EQ(in.Run(c.line), c.out) << c.line;
  }
}

TEST(StackWords, Errors) {
  // POP fails on an empty list, though a missing one only yields nothing.
  const Case cases[] = {
      {"SLIP \"$missing\"", "Dequeue error"},
      {"$e := \"\" SLIP \"$e\"", "Dequeue error"},
      {"$e := \"xyz\" SLIP \"$e\"", "Dequeue error"},
      {"$e := \"\" POP \"$e\"", "Dequeue error"},
      {"PUSH 5 1", "Argument error"},
  };
  for (const auto& c : cases) {
    Interp in;
    std::string out = in.Run(c.line);
    EXPECT_EQ(FirstLine(out), c.out) << c.line;
    EXPECT_EQ(in.last, TransferKind::Abort) << c.line;
  }
}
}  // namespace

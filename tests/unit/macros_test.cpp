/*
 * Drives the macro commands through typed lines: calls, jumps, labels, returns, the limits of the
 * macro table and the reports of errors. A test defines its macros with one line and uses them
 * with the next in the same Interp, because a new Interp starts from a clean interpreter. Some
 * checks read the stored text straight from its slot; slots count from 1, and FindMacro gives 0
 * for an unknown name.
 */
#include <gtest/gtest.h>

#include "interp_harness.h"
#include "macros/macros.h"

namespace {
struct Case {
  // Runs first, and its output is not looked at.
  const char* setup;
  const char* line;
  const char* out;
};

TEST(Macros, ControlFlow) {
  // RETURN(2) leaves two levels, so SHOW 8 in A is skipped as well; with a blank before the
  // parenthesis it is a plain RETURN and 8 appears. A label inside a quoted string or between **
  // marks is no jump target. CHAIN runs on through the following macros and passes over the empty
  // B.
  const Case cases[] = {
      {":A := `SHOW 1`", "GOSUB \"A\" SHOW 2", " 1 \n 2 \n"},
      {":A := `SHOW 1 RETURN SHOW 9`", "GOSUB \"A\" SHOW 2", " 1 \n 2 \n"},
      {":A := `SHOW 1`", "GOSUB{0} \"A\" SHOW 2", " 2 \n"},
      {":A := `SHOW 1`", "GOSUB{-1} \"A\" SHOW 2", " 1 \n 2 \n"},
      {":A := `SHOW 1`", "GOTO \"A\" SHOW 2", " 1 \n"},
      {":A := `CALL \"x\" SHOW 3 ENDMAC :>x SHOW 4 RETURN`", "GOSUB \"A\"", " 4 \n 3 \n"},
      {":A := `CALL 1 SHOW 3 ENDMAC :>x SHOW 4 RETURN`", "GOSUB \"A\"", " 4 \n 3 \n"},
      {":A := `CALL 10 SHOW 3 ENDMAC :> 10 SHOW 4 RETURN`", "GOSUB \"A\"", " 4 \n 3 \n"},
      {":A := `JUMP \"y\" SHOW 3 :>y SHOW 4`", "GOSUB \"A\"", " 4 \n"},
      {":A := `JUMP \"y\" \"x :>y\" SHOW 3 :>y SHOW 4`", "GOSUB \"A\"", " 4 \n"},
      {":A := `JUMP \"y\" ** :>y ** SHOW 3 :>y SHOW 4`", "GOSUB \"A\"", " 4 \n"},
      {":B := `SHOW 7` :A := `GOSUB \"B\" SHOW 8`", "GOSUB \"A\" SHOW 9", " 7 \n 8 \n 9 \n"},
      {":B := `RETURN(2) SHOW 0` :A := `GOSUB \"B\" SHOW 8`", "GOSUB \"A\" SHOW 9", " 9 \n"},
      {":B := `RETURN(\"A\") SHOW 0` :A := `GOSUB \"B\" SHOW 8`", "GOSUB \"A\" SHOW 9", " 8 \n 9 \n"},
      {":L := `:>e SHOW 5 RETURN`", "LONGCALL \"L\" \"e\" SHOW 6", " 5 \n 6 \n"},
      {":A := `SHOW 1` :B := `` :C := `SHOW 3`", "CHAIN GOSUB \"A\"", " 1 \n 3 \n"},
      {":A := `SHOW 1` :B := `SHOW 2`", "GOSUB \"A\" SHOW CHAINING", " 1 \n 0 \n"},
      {":A := `SHOW CMACRO`", "GOSUB \"A\"", " 1 \n"},
      {":A := `SHOW :A`", "GOSUB \"A\"", "SHOW :A\r\n"},
      {"", "SHOW MACID :abc", " 0 \n"},
      {":B := `RETURN (2) SHOW 0` :A := `GOSUB \"B\" SHOW 8`", "GOSUB \"A\" SHOW 9", " 8 \n 9 \n"},
      {":abc", "SHOW MACID \"abc\"", " 1 \n"},
      {"", "SHOW MACID 5", "\n"},
      {"", "SHOW MACID \"none\"", " 0 \n"},
      {":x", "SHOW FREEMACROS", " 63 \n"},
      {":A := `[SHOW; LCOUNT {LCOUNT<2}\r]`", "GOSUB \"A\"", " 0  1  2 "},
  };
  for (const auto& c : cases) {
    Interp in;
    in.Run(c.setup);
    EXPECT_EQ(in.Run(c.line), c.out) << c.setup << " | " << c.line;
  }
}

TEST(Macros, TextAssignmentAppendsOneCarriageReturn) {
  Interp in;
  in.Run(":M := \"ab\"");
  EXPECT_EQ(MacroText(FindMacro("M")), "ab\r");
  // The copied text already ends in a carriage return and must not gain a second one; empty text
  // gets none.
  in.Run(":M := :M");
  EXPECT_EQ(MacroText(FindMacro("M")), "ab\r");
  in.Run(":M := \"\"");
  EXPECT_EQ(MacroText(FindMacro("M")), "");
}

TEST(Macros, ErrorsKeepTheTextInItsSlot) {
  Interp in;
  in.Run(":A := `SHOW 1\rCALL \"nowhere\" SHOW 2`");
  std::string out = in.Run("GOSUB \"A\"");
  // Lines count from 0 here: the failing CALL is on the second line, reported as ln 1, and column
  // 15 lies just past its fourteen characters.
  EXPECT_EQ(out, " 1 \nCan't find label\nAbort at ln 1 col 15 of macro 1 :A" + std::string(59, ' ') + "\n");
  EXPECT_EQ(MacroText(1), "SHOW 1\rCALL \"nowhere\" SHOW 2\r");
  EXPECT_EQ(in.Run("SHOW 5"), " 5 \n");
  // Creating a second Interp moves the screen capture to it, so in cannot be used for output after
  // this.
  Interp fresh;
  EXPECT_EQ(fresh.Run("RETURN").substr(0, 36), "Return with no matching Call / Gosub");
}

TEST(Macros, ForgetTheRunningMacroIsRefused) {
  Interp in;
  in.Run(":A := `FORGET :A SHOW 1`");
  EXPECT_EQ(in.Run("GOSUB \"A\""), "Attempt to FORGET currently executing MACRO ignored\n 1 \n");
  in.Run("FORGET :A");
  EXPECT_EQ(FindMacro("A"), 0);
}

TEST(Macros, FullTable) {
  Interp in;
  std::string line;
  // 64 names fill the table, so the next new one finds no slot.
  for (int i = 0; i < 64; i++) line += ":m" + std::to_string(i) + " ";
  in.Run(line);
  std::string out = in.Run(":another");
  EXPECT_EQ(FirstLine(out), "No macro available");
}

TEST(Macros, JumpsBetweenTwoMacrosRunInConstantStack) {
  Interp in;
  // The two macros jump to each other nearly 40000 times before _n reaches 20000; a jump that
  // nested a call would pile up that many stack frames.
  in.Run(":A := `_n := (_n + 1) GOTO{_n < 20000} \"B\"` :B := `GOTO \"A\"`");
  in.Run("GOSUB \"A\"");
  EXPECT_EQ(in.Run("SHOW _n"), " 20000 \n");
}
}  // namespace

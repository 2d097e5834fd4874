// Variable files: saving each type and all, loading them back.
#include <string>

#include "streams/streams.h"
#include "streams_fixture.h"
#include "variables/variables.h"

namespace {
using VariableFiles = InTempDir;

TEST_F(VariableFiles, SaveFormats) {
  // The single .s cannot hold 0.1 exactly, so it is saved as .1000000014901161. The empty $b is
  // saved as a name followed by an empty line.
  Run("$a := \"hello\" _n := 5 __l := -70000 .s := 0.1 ..d := 2.5 $b := \"\"");
  Run("/S$ s.txt /S_ n.txt /S. f.txt");
  EXPECT_EQ(Read("S.TXT"), "$a\r\nhello\r\n$b\r\n\r\n");
  EXPECT_EQ(Read("N.TXT"), "_n\r\n 5 \r\n");
  EXPECT_EQ(Read("F.TXT"), ".s\r\n .1000000014901161 \r\n");
  Run("/sv all.txt");
  // Saving everything goes type by type: strings, doubles, singles, long integers, then short
  // ones.
  EXPECT_EQ(Read("ALL.TXT"),
            "$a\r\nhello\r\n$b\r\n\r\n..d\r\n 2.5 \r\n.s\r\n .1000000014901161 \r\n__l\r\n-70000 \r\n_n\r\n 5 \r\n");
  Run("/S__ all.txt,A");
  // The ",A" adds to the file. The last 14 characters are the new entry: 5 for the name line and 9
  // for the value line.
  EXPECT_EQ(Read("ALL.TXT").substr(Read("ALL.TXT").size() - 14), "__l\r\n-70000 \r\n");
  EXPECT_EQ(Run("SHOW FREEFILES"), " 16 \n") << "every stream closed";
}

TEST_F(VariableFiles, RoundTripIntoAnEmptyInterpreter) {
  Run("$t := \"a b, c\" _s := -3 __l := 123456 .f := 0.1 ..d := 3.141592653589793 ..big := (10^20) @#(0, 3) := 1");
  Run("/SV v.txt");
  Restart();
  Run("/LV v.txt");
  EXPECT_EQ(Run("SHOW $t, _s, __l, ..d, ..big"), "a b, c\n-3 \n 123456 \n 3.141592653589793 \n 1E+20 \n");
  int f = FindVariable(kSingleVar, ".f");
  ASSERT_GT(f, 0);
  // The saved digits must lead back to the same single value, so the comparison is exact.
  EXPECT_EQ(vars.tables[kSingleVar].numbers[f], static_cast<double>(0.1f)) << "single values exactly";
  EXPECT_EQ(vars.tables[kStringVar].count, 1);
}

TEST_F(VariableFiles, LoadingReadsBareLineFeedsAndTellsLongFromShort) {
  // Names and values take turns, a line each. "__x" must be taken as a long integer before its
  // first underscore can pass for a short one, and 2.5 rounds to the even 2.
  Write("v.txt", "__x\n 7 \n_y\n2.5\n$z\nlast\n");
  Run("/LV v.txt");
  EXPECT_EQ(Run("SHOW __x, _y, $z"), " 7 \n 2 \nlast\n");
  EXPECT_EQ(FindVariable(kShortVar, "__x"), 0);
  Write("empty.txt", "");
  EXPECT_EQ(Run("/LV empty.txt SHOW FREEFILES"), " 16 \n");
}

TEST_F(VariableFiles, Failures) {
  // "what" does not begin with a type sign, so loading stops there: $ok is already stored and
  // $late is not reached.
  Write("bad.txt", "$ok\r\nyes\r\nwhat\r\n1\r\n$late\r\nno\r\n");
  std::string out = Run("/LV bad.txt");
  EXPECT_TRUE(StartsWith(out, "Un-able to perform/bad Qz command: /LV bad.txt\nAbort at")) << out;
  EXPECT_EQ(Run("SHOW $ok, FREEFILES"), "yes\n 16 \n") << "what was read stays; the stream is closed";
  EXPECT_EQ(FindVariable(kStringVar, "$late"), 0);
  // Leaves room for one short integer, so _a fits and _b is the name reported.
  Run("/A_ 1");
  Write("full.txt", "_a\r\n1\r\n_b\r\n2\r\n");
  out = Run("/LV full.txt");
  EXPECT_TRUE(StartsWith(out, "_b: insufficient allocation\nAbort at")) << out;
  EXPECT_EQ(Run("SHOW FREEFILES"), " 16 \n");
  // 99999 is beyond the 32767 a short integer can hold.
  Write("range.txt", "_a\r\n99999\r\n");
  EXPECT_TRUE(StartsWith(Run("/LV range.txt"), "Overflow\nAbort at"));
  EXPECT_TRUE(StartsWith(Run("/LV missing.txt"), "Cannot open MISSING.TXT: file not found\nAbort at"));
  EXPECT_TRUE(StartsWith(Run("/SV c:\\dev\\full"), "Cannot write C:\\DEV\\FULL: disk full\nAbort at"));
  EXPECT_EQ(Run("SHOW FREEFILES"), " 16 \n");
}

}  // namespace

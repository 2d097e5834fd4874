/*
 * Feeds short lines to a freshly started interpreter and checks what they leave: the text shown,
 * the accumulators in the shared context, or the report of an abort. One table of lines and
 * outputs is run twice, in this process and through the built program, so both paths must agree.
 * The context is global: a new Interp starts it clean, while a second Run on the same Interp goes
 * on from what the first left. The word-table tests leave evaluation aside and check how names map
 * to numbers and which faults are found in the families behind the table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/words.h"
#include "interp_harness.h"

namespace {
// The output is compared byte for byte in the table below, blanks and line end included;
// CoreErrors.Messages uses the same pair but compares only the first line. Operators have no
// precedence, so (3+4*2) is 7*2 = 14, and without parentheses SHOW takes 6 from 6*7.
struct ShowCase {
  const char* line;
  const char* out;
};

// Values reach the screen through SHOW; each case starts from a clean state.
const ShowCase kShownValues[] = {
      {"SHOW 6*7", " 6 \n"},
      {"SHOW (3+4)", " 7 \n"},
      {"SHOW (3+4*2)", " 14 \n"},
      {"SHOW (2+3*4)", " 20 \n"},
      {"SHOW (10 - 3)", " 7 \n"},
      {"SHOW (10-3)", "-10 \n"},
      {"SHOW (7\\2)", " 3 \n"},
      {"SHOW (-7\\2)", "-3 \n"},
      {"SHOW (2^10)", " 1024 \n"},
      {"SHOW (3<5)", "-1 \n"},
      {"SHOW (3>=5)", " 0 \n"},
      {"SHOW 12 ", " 12 \n"},
      {"SHOW 1,234", " 1234 \n"},
      {"SHOW .5", " .5 \n"},
      {"SHOW 1.2.3", " 1.2 \n"},
      {"SHOW &B101", " 5 \n"},
      {"SHOW &B12", " 4 \n"},
      {"SHOW &hff", " 255 \n"},
      {"SHOW &HFFG", " 255 \n"},
      {"SHOW &O17", " 15 \n"},
      {"SHOW &F100", " 212 \n"},
      {"SHOW &C212", " 100 \n"},
      {"SHOW &K2", " 2048 \n"},
      {"SHOW !3", " 6 \n"},
      {"SHOW !0", " 1 \n"},
      {"SHOW !(4)", " 24 \n"},
      {"SHOW -5", "-5 \n"},
      {"SHOW \"a`b\"", "a`b\n"},
      {"SHOW `a\"b`", "a\"b\n"},
      {"SHOW ** a * b ** 9", " 9 \n"},
      {"SHOW 1, 2", " 1 \n 2 \n"},
      {"SHOW 1 2", " 1 \n"},
      {"SHOW; 1", " 1 "},
      {"SHOW 1;_and_ 2", " 1  and  2 \n"},
      {"SHOW 3%+4", " 7 \n"},
      {"SHOW {5>3}", "-1 \n"},
      {"SHOW {5>7}", " 0 \n"},
      {"SHOW {1<5<9}", "-1 \n"},
      {"SHOW {1<5<3}", " 0 \n"},
      {"SHOW ABS (-3+1)", " 2 \n"},
      {"SHOW ABS((3+4))", " 7 \n"},
      {"SHOW ABS(3+4)", " 4 \n"},
      {"SHOW INT -2.5", "-3 \n"},
      {"SHOW TRUNC -2.5", "-2 \n"},
      {"SHOW FRAC -2.5", "-.5 \n"},
      {"SHOW (5 AND 3)", " 1 \n"},
      {"SHOW (5 OR 3)", " 7 \n"},
      {"SHOW (5 XOR 3)", " 6 \n"},
      {"SHOW (5 EQV 3)", "-7 \n"},
      {"SHOW (5 IMP 3)", "-5 \n"},
      {"SHOW NOT 0", "-1 \n"},
      {"SHOW (7 MOD -3)", " 1 \n"},
      {"SHOW (-7 MOD 3)", "-1 \n"},
      {"SHOW ROUND(2.345, 2)", " 2.35 \n"},
      {"SHOW ROUND(-2.345, 2)", "-2.34 \n"},
      {"SHOW SHORT(SHORT$ 258)", " 258 \n"},
      {"SHOW SHORT -1.5", "-2 \n"},
      {"SHOW$ (\"abc\"+\"d\")", "abcd\n"},
      {"SHOW$ (\"abc\"*\"-\")", "a-b-c-\n"},
      {"SHOW$ (\"abcb\"/\"b\")", "ac\n"},
      {"SHOW$ (\"ab\"^\"12\")", "a1a2b1b2\n"},
      {"SHOW$ (\"ab\"*$2.5)", "ababa\n"},
      {"SHOW$ (\"abcdef\"-$ 2)", "abcd\n"},
      {"SHOW# (\"ab\"<$3)", "-1 \n"},
      {"SHOW$ (\"abc\"+$65)", "abcA\n"},
      {"SHOW# ((1+\"a\")=(1+\"a\"))", "-1 \n"},
      {"SHOW# ((1+\"a\")=(1+\"b\"))", " 0 \n"},
      {"SHOW (\"abc\"+\"d\")", " 0 abcd\n"},
};

TEST(CoreEvaluation, ShownValues) {
  for (const auto& c : kShownValues) {
    // A new Interp for each line, since accumulators carry over from one Run to the next.
    Interp in;
    EXPECT_EQ(in.Run(c.line), c.out) << c.line;
  }
}

// The same table through build/qz, each line as a macro file run in batch mode.
TEST(CoreEvaluation, ShownValuesThroughTheProgram) {
  const char* qz = std::getenv("QZ_BINARY");
  if (!qz) GTEST_SKIP() << "QZ_BINARY is not set";
  TempDir dir;
  for (const auto& c : kShownValues) {
    // The one macro file is rewritten for each case, and fputs adds no line end, so the program
    // reads exactly the bytes that Run gets above.
    const std::string file = dir.path + "/T.MAC";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(c.line, f);
    std::fclose(f);
    // The program's transcript ends its last line.
    std::string want = c.out;
    // "SHOW; 1" leaves " 1 " without a line end in process, so here " 1 \n" is expected; an output
    // that already ends its line is left alone.
    if (!want.empty() && want.back() != '\n') want += '\n';
    // The cd keeps T.MAC and the printer file inside the temporary directory, and /dev/null as
    // input means a line that asks for a key cannot hang the test.
    EXPECT_EQ(RunProgram("cd '" + dir.path + "' && QZ_PRINTER=p.txt '" + qz + "' T.MAC </dev/null"), want)
        << c.line;
  }
}

// An operator works on the accumulator, not on the number before it: +3 then +4 gives 0+3 = 3 and
// 3+4 = 7, but a bare 3+4 gives 0+4 = 4, as the 3 never enters the accumulator.
TEST(CoreEvaluation, AccumulatorCarriesAcrossLines) {
  Interp in;
  in.Run("+3");
  EXPECT_EQ(core.acc, 3.0);
  in.Run("+4");
  EXPECT_EQ(core.acc, 7.0);
  Interp fresh;
  fresh.Run("3+4");
  EXPECT_EQ(core.acc, 4.0);
  EXPECT_EQ(core.num, 4.0);
}

TEST(CoreEvaluation, ParenthesisOptions) {
  Interp in;
  in.Run("(;+2) (;+3)");
  // '(;' keeps the upper cell's accumulators: the second adds to the first.
  EXPECT_EQ(CellAt(1).acc, 5.0);
  Interp keep;
  keep.Run("(5) ('1+2)'");
  EXPECT_EQ(core.num, 3.0);
  // The quoted form works out 1+2 without touching cell 1, which still holds the 5 of the first
  // parenthesis.
  EXPECT_EQ(CellAt(1).acc, 5.0);
}

TEST(CoreEvaluation, Loops) {
  Interp in;
  // The body runs once without a condition block.
  EXPECT_EQ(in.Run("[SHOW; 1]"), " 1 ");
  // True three times, then false: four passes, the counter ends at 3.
  Interp counted;
  EXPECT_EQ(counted.Run("[SHOW; 1 {LCOUNT<3}]"), " 1  1  1  1 ");
  // The counter can still be read in its slot after the loop has closed; loopTop back at 0 shows
  // that the loop itself was taken off the stack.
  EXPECT_EQ(core.loops[1].counter, 3);
  EXPECT_EQ(core.loopTop, 0);
  // '~' leaves at once; the text after it runs on the last pass only.
  Interp left;
  EXPECT_EQ(left.Run("[SHOW; 1 {LCOUNT<2} SHOW; 3 ~ SHOW; 2]"), " 1  3 ");
  Interp ending;
  // At count 0 the condition is false at once, so the text up to '~' is skipped and only the text
  // after it runs.
  EXPECT_EQ(ending.Run("[SHOW; 1 {LCOUNT>0} SHOW; 3 ~ SHOW; 2]"), " 1  2 ");
  // LTRUTH := -1 makes the closing bracket repeat the loop.
  Interp truth;
  // The comparison yields -1 at counts 0 and 1 and 0 at count 2, so the third pass is the last.
  EXPECT_EQ(truth.Run("[SHOW; LCOUNT LTRUTH := (LCOUNT<2)]"), " 0  1  2 ");
}

TEST(CoreErrors, AbortReportForm) {
  Interp in;
  std::string out = in.Run("FOO");
  // The 60 zero bytes are part of the report; they are built with a count because a string literal
  // would end at the first of them.
  EXPECT_EQ(out, "Unknown word >FOO\nAbort at ln 0 col 3 of macro 0 :" + std::string(60, '\0') +
                     "\n");
  EXPECT_EQ(in.last, TransferKind::Abort);
}

TEST(CoreErrors, Messages) {
  const ShowCase cases[] = {
      {"&X", "Illegal radix"},
      {"!\"a\"", "Argument error"},
      {"EXP 88.0297", "EXP argument > 88.02969"},
      {"LOG 0", "LOG argument <= 0"},
      {"SQR -1", "SQR argument < 0"},
      {"(7\\0)", "Division by zero"},
      {"(7 MOD 0)", "Division by zero"},
      {"SHORT 40000", "Overflow"},
      {"|2", "Plane or Level exceeds bounds"},
      {"]", "Loop end without loop start"},
      {"|''", "Plane stack empty"},
      {"((((((((((((((((((1))))))))))))))))))", "Plane or Level exceeds bounds"},
  };
  for (const auto& c : cases) {
    Interp in;
    std::string out = in.Run(c.line);
    // Only the message is compared exactly, as the report after it varies with the line and
    // column; the next check just makes sure that a report follows.
    EXPECT_EQ(FirstLine(out), c.out) << c.line;
    EXPECT_NE(out.find("Abort at ln"), std::string::npos) << c.line;
  }
}

TEST(CoreErrors, DeepNestingIsRefused) {
  Interp in;
  // Each minus sign takes the rest as its operand, so 5000 of them nest 5000 deep; the line must
  // end in a message before the process runs out of stack.
  std::string out = in.Run(std::string(5000, '-') + "1");
  EXPECT_EQ(FirstLine(out), "Expression too complex");
}

TEST(WordTable, LookupMatchesTheTable) {
  ResetInterpreter();
  // Numbers run from 1 to kWordCount, which leaves 0 free to mean that no word was found.
  for (int i = 1; i <= kWordCount; i++) EXPECT_EQ(LookupWord(WordName(i)), i) << WordName(i);
  EXPECT_EQ(LookupWord("abs"), 2);
  EXPECT_EQ(LookupWord("Abs"), 2);
  EXPECT_EQ(LookupWord("ABS2"), 0);
  // Ten letters count: the eleventh of FREEMACROSX is cut and the word is found, but PRINTSCRNX
  // has just ten, so its X counts and nothing matches.
  EXPECT_EQ(LookupWord("FREEMACROSX"), LookupWord("FREEMACROS"));
  EXPECT_EQ(LookupWord("PRINTSCRNX"), 0);
  EXPECT_EQ(LookupWord("LONG"), 112);
  EXPECT_EQ(LookupWord("LOG"), 111);
  EXPECT_EQ(LookupWord("LONGCALL"), 113);
  EXPECT_EQ(LookupWord("PUSH"), 154);
  EXPECT_EQ(LookupWord("YELLOWB"), 220);
  EXPECT_EQ(LookupWord(""), 0);
}

// The families' tables merge into the table only when every name is there
// once and well formed; each fault is named.
TEST(WordTable, MergedFamiliesAreChecked) {
  std::vector<WordFamily> families = WordFamilies();
  EXPECT_EQ(WordTableFault(families), "");
  InstallWordTable(families);  // the names below are read from the installed table
  // Strictly rising names prove both the sorted order and that no name is there twice.
  for (int i = 2; i <= kWordCount; i++) EXPECT_LT(WordName(i - 1), WordName(i));

  // The added entries borrow a real handler, so the name is their only fault.
  const WordEntry extra[] = {{"ABS", families[0][0].handler}};
  const WordEntry misspelt[] = {{"Abs", families[0][0].handler}};
  const WordEntry tooLong[] = {{"ABCDEFGHIJK", families[0][0].handler}};
  const struct {
    std::vector<WordFamily> change;
    bool dropFirst;
    std::string fault;
  } cases[] = {
      {{extra}, false, "a word named twice: ABS"},
      {{misspelt}, true, "a word name that is not all capital letters: Abs"},
      {{tooLong}, false, "a word name of 11 letters: ABCDEFGHIJK"},
      {{}, true, std::to_string(kWordCount - families[0].size()) + " words where 220 are due"},
  };
  // One word more makes 221, yet the first and third cases expect the fault of the name: names are
  // reported before the total. The last case adds nothing, so only the total is left to complain
  // about.
  for (const auto& c : cases) {
    std::vector<WordFamily> f = families;
    if (c.dropFirst) f.erase(f.begin());
    f.insert(f.end(), c.change.begin(), c.change.end());
    EXPECT_EQ(WordTableFault(f), c.fault);
  }
}
}  // namespace

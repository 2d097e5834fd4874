#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "console/options.h"
#include "core/flow.h"
#include "interp_harness.h"
#include "macros/macros.h"

namespace {
// A token budget per line, so that random loops and jumps end as Break would.
int tokenBudget = 0;
void CountToken() {
  if (--tokenBudget < 0) Fail("Break");
}

// Lines made of random pieces of the language must end through the driver:
// no crash, no hang, no undefined behaviour (the sanitizer build runs this).
TEST(Robustness, RandomLinesEndThroughTheDriver) {
  const char* pieces[] = {
      "(", ")", "((", "))", "{", "}", "[", "]", "~", "|", "|'", "'", "%", ";", ",", ", ",
      "+", "-", "*", "/", "\\", "^", "<", "<=", "<>", "=", ">", ">=", "#", "$", "!",
      "+$", "*$", "^$", "-$ ", "/$", "\\$", "+#", "&H", "&B", "&O", "&K", "&C", "&X",
      "1", "0", "-1", "2.5", "1,000", "40000", "1e", ".", "..", "\"ab\"", "`c`", "\"",
      "**c**", "_a", "__b", ".c", "..d", "$e", "_#1", "$#2", "_(\"x\")", "@", "@#", "@$",
      "@#(0, 1)", "@(9, 9)", ":=", ":M", ":>L", "SHOW", "SHOW;", "PRINT", "ENDSHOW",
      "ABS", "INT", "ROUND(1, 2)", "RND", "MOD", "AND", "NOT", "SHORT", "SHORT$",
      "LONG$", "DOUBLE", "FORM", "FORM$", "GOSUB", "GOTO", "CALL", "JUMP", "RETURN",
      "RETURN(2)", "ENDMAC", "CHAIN", "LCOUNT", "LTRUTH", "LONGCALL", "FORGET",
      "VARID", "LASTVAR", "MACID", "EXP", "LOG", "SQR", "!", "CLEVEL", " ", "  ", "\r",
      "\n", "\t", "\x01", "\xff", "\x93", "?#", "/A@ 1 4 ", "/A@ 0 2 ", "/AV 3 ", "/AM 2 ",
      "/AL 2 ", "/AF 2 ", "/T ", "/M ", "PUSH \"$s\" ", "POP \"$s\" ", "SLIP \"$s\" ", "SLIDE ",
      "POPTYPE ", "NULL", "NOP", "DATE", "TIME(9)", "DAY := ", "AMPM", "MDAYS", "QZWORD", "IARG",
      "AT(3, 4)", "AT", "SCROLL", "SCROLL(1, 1, 5, 9, 2)", "CLS", "CLS(3)", "CLSEOL", "VCHAR", "VATTR(1, 1)",
      "RED", "BLUEB", "FCOLOR", "BCOLOR", "RVID", "VPAGE", "BPAGE", "KEYCHK", "FKMENU", "VLINE", "VCOL",
      // file and directory words that change nothing: without a jail a string spelt
      // from pieces must not delete or change files outside the scratch directory
      // (tests/fuzz/fuzz_qz.py runs the others through the program)
      "CDIR", "CDRIVE", "DIR ", "FREEDISK", "FINDFILE ", "NEXTFILE", "SPOOL", "BREAK", "VERIFY",
      "FILES", "FREEFILES", "\"f.txt\"", "\"d\"", "\"*\"", "(\"*\", 16)", "FILE(\"f.txt\", 1, \"O\")",
      "WRITE 1, ",
      // string words
      "LEFT", "RIGHT", "MID", "ASC", "ASC$", "HAS", "LASTPOS", "WORD", "WORD$", "SWIML", "SWIMR",
      "LEN", "TRIM", "TRIML", "TRIMR", "UCASE", "LCASE", "OCASE", "PCASE", "STR", "VAL", "CHR",
      "STRING", "EXCEPT", "TERM", "BIN", "NIB", "DEC", "HEX", "XEH", "OCT", "(\"abc\", 2)",
      "(\"abc\", \"b\", 1)", "(\"abc\", 2, 1, 1)", "(\"a\", 32767)", "(_a, 1)", "($e, 2, 1)",
      "(__b, 3)", "(@$, 1)", "(:M, 1)",
      "MID(", "MID($e, 2, 3)", "LEFT($e, \"a\")", "RIGHT(_a, 1)", "HAS($e, 97, 2, 0)", "LASTPOS(",
      "ASC$", "ASC(@$, 2)", "WORD(..d, 1)", "WORD$(:M)", "SWIML($e, 1, 2, 3)", "SWIMR($e, \"b\", 9)",
      "LEFT(MID(:M, 2, 9), 3)", "CHR", "CHR(300)", "STRING(65, 3)", "UCASE", "TRIM", "TERM(", "BIN",
      "HEX", "XEH", "NIB", "DEC", "VAL", "STR", "EXCEPT("};
  const char* seed = std::getenv("QZ_FUZZ_SEED");
  std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 12345u);
  std::uniform_int_distribution<size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  // Options among the pieces may write files: they land in a scratch directory.
  TempDir dir;
  char oldDir[4096];
  ASSERT_TRUE(getcwd(oldDir, sizeof oldDir));
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  Interp in;
  auto oldHook = SetMonitorHook(CountToken);
  monitorActive = true;
  const char* env = std::getenv("QZ_FUZZ_LINES");
  const int lines = env ? std::atoi(env) : 4000;
  for (int i = 0; i < lines; i++) {
    std::string line;
    for (int n = length(rng); n > 0; n--) line += pieces[pick(rng)];
    // Lines that would wait for the keyboard are not what this checks.
    if (line.find('?') != std::string::npos) continue;
    if (i % 200 == 0) ResetInterpreter();
    // Options may switch the monitor off: the budget stays in force.
    monitorActive = true;
    stepDelay = 1e-6;  // the monitor's pauses stay short
    tokenBudget = 2000;
    in.Run(line);
    if (macros.current != 0) HandBackRunningText();
  }
  monitorActive = false;
  SetMonitorHook(oldHook);
  ASSERT_EQ(chdir(oldDir), 0);
  // The interpreter is still usable afterwards.
  Interp after;
  EXPECT_EQ(after.Run("SHOW 6*7"), " 6 \n");
}
}  // namespace

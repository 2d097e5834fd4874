// Option commands in running text, and the macro files behind LM and SM.
#include <string>
#include <vector>

#include "console/options.h"
#include "core/scanner.h"
#include "macros/macros.h"
#include "platform/frontend.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "streams/streams.h"
#include "streams_fixture.h"
#include "variables/variables.h"

namespace {
using Options = InTempDir;

// Builds the start of the error output: the message with the rejected option text, then the first
// words of the report. Callers compare with StartsWith because the report goes on after "Abort
// at".
std::string Bad(const std::string& text) { return "Un-able to perform/bad Qz command: " + text + "\nAbort at"; }

TEST_F(Options, AllocationOptionsRecreateTheirTables) {
  // Both spellings must work. Restart gives the second one fresh tables, so it can't pass on the
  // 200 left by the first.
  for (const char* line : {"/AV200", "/AV 200"}) {
    Restart();
    Run("$keep := \"x\"");
    Run(line);
    for (int t = 0; t < kVarTypeCount; t++) EXPECT_EQ(vars.tables[t].capacity, 200) << line;
    EXPECT_EQ(vars.tables[kStringVar].count, 0) << "recreated empty";
  }
  // Several options share one line, and the doubled names must not be taken for the single ones:
  // "/A. 4 /A.. 5" gives singles 4 and doubles 5.
  Run("/A$ 3 /A. 4 /A.. 5 /A_ 6 /A__ 7");
  EXPECT_EQ(vars.tables[kStringVar].capacity, 3);
  EXPECT_EQ(vars.tables[kSingleVar].capacity, 4);
  EXPECT_EQ(vars.tables[kDoubleVar].capacity, 5);
  EXPECT_EQ(vars.tables[kShortVar].capacity, 6);
  EXPECT_EQ(vars.tables[kLongVar].capacity, 7);
  for (const char* line : {"/A@ 2,20", "/A@2 20"}) {
    Restart();
    Run(line);
    EXPECT_EQ(core.highPlane, 2) << line;
    EXPECT_EQ(core.highLevel, 20) << line;
    EXPECT_EQ(core.cells.size(), 105u);
  }
  Run("/AM 5 /AL 3 /A/ 4");
  EXPECT_EQ(macros.count, 5);
  EXPECT_EQ(core.loopDepth, 3);
  EXPECT_EQ(startupNames.size, 4);
  // With one argument the buffer variables stay at 0 and the open file limit at 15. An explicit
  // third argument of 0 also gives 15, while 2 is taken as it stands.
  Run("/AF 8");
  EXPECT_EQ(StreamCount(), 8);
  EXPECT_EQ(BufferVariableCapacity(), 0);
  EXPECT_EQ(OpenFileLimit(), 15);
  EXPECT_EQ(Run("SHOW FILES"), " 8 \n");
  Run("/AF 4, 10, 0");
  EXPECT_EQ(BufferVariableCapacity(), 10);
  EXPECT_EQ(OpenFileLimit(), 15);
  Run("/AF 4,10,2");
  EXPECT_EQ(OpenFileLimit(), 2);
}

TEST_F(Options, SwitchesAndSettings) {
  Run("/H0.5");
  EXPECT_EQ(stepDelay, 0.5);
  Run("/M");
  EXPECT_EQ(monitorOutput, 1);
  EXPECT_TRUE(monitorActive);
  int top, left, bottom, right;
  ConGetWindow(top, left, bottom, right);
  EXPECT_EQ(bottom, 19) << "the screen is split";
  Run("/M");
  EXPECT_EQ(monitorOutput, 0);
  EXPECT_FALSE(monitorActive);
  ConGetWindow(top, left, bottom, right);
  EXPECT_EQ(bottom, 25);
  Run("/MP132");
  EXPECT_EQ(monitorOutput, 2);
  EXPECT_EQ(PrinterLineWidth(), 132);
  // Coming from /MP, where the output is 2, /M leaves the monitor active; it switches it off when
  // the output is 1, as above.
  Run("/M /B");
  EXPECT_TRUE(breakKeyEnabled);
  EXPECT_TRUE(monitorActive);
  Restart();
  Run("/T");
  EXPECT_EQ(scan.echo, 1);
  Run("/T");
  EXPECT_EQ(scan.echo, 0);
  Run("/TP");
  EXPECT_EQ(scan.echo, 2);
  Restart();
  // Once stepping is on, the rest of each line is stepped: Go at each step menu.
  FrontEndSetKeysForTest(std::vector<int>(16, kKeyF1));
  Run("/D");
  EXPECT_TRUE(singleStep);
  EXPECT_EQ(monitorOutput, 1);
  Run("/D");
  FrontEndSetKeysForTest({});
  EXPECT_FALSE(singleStep);
  Run("/P 100");
  EXPECT_EQ(PrinterLineWidth(), 100);
  EXPECT_EQ(Run("//alpha //beta"), "");
  EXPECT_EQ(startupNames.count, 2);
  // Names count from 1 and are padded with blanks to 64 characters: 5 + 59 for alpha, 4 + 60 for
  // beta.
  EXPECT_EQ(startupNames.names[1], "alpha" + std::string(59, ' '));
  EXPECT_EQ(startupNames.names[2], "beta" + std::string(60, ' '));
  EXPECT_EQ(Run("SHOW (6/2)"), " 3 \n") << "a slash before a digit divides";
}

TEST_F(Options, BadOptions) {
  // Pairs of typed line and option text quoted in the error. The quoted part can be shorter than
  // what was typed: /zz is reported as /z, and "/AZ 3" without its argument.
  const char* cases[][2] = {
      {"/Q", "/Q"}, {"/DX", "/DX"}, {"/AZ 3", "/AZ"}, {"/LX", "/LX"}, {"/S% f", "/S%"},
      {"/SM nothing", "/SM nothing"}, {"SHOW 1 /zz", "/z"}, {"/LM", "/LM"},
      {"/LM f,99", "/LM f,99"},
  };
  for (const auto& c : cases) {
    Restart();
    std::string out = Run(c[0]);
    // The line that begins with S is the SHOW one; its " 1 " is printed before the bad option is
    // reached, so it precedes the message.
    EXPECT_TRUE(StartsWith(out, c[0][0] == 'S' ? " 1 \n" + Bad(c[1]) : Bad(c[1]))) << c[0] << " gave " << out;
  }
  Restart();
  Run("/A/ 1 //a");
  EXPECT_TRUE(StartsWith(Run("//b"), Bad("//b"))) << "more names than the list holds";
}

TEST_F(Options, LoadMacroFiles) {
  // The three files differ in how they end: ABC has no final return and gains a blank, cr.mac ends
  // in one and stays as it is, and a one-byte file loads as a single blank.
  Write("abc", "ABC");
  Write("cr.mac", "SHOW 2\r");
  Write("one", "x");
  Run("/LM abc /LM cr.mac /LM one /LM missing.mac");
  EXPECT_EQ(MacroText(FindMacro("ABC")), "ABC ");
  EXPECT_EQ(MacroText(FindMacro("CR.MAC")), "SHOW 2\r");
  EXPECT_EQ(MacroText(FindMacro("ONE")), " ");
  EXPECT_EQ(MacroText(FindMacro("MISSING.MAC")), " ");
  EXPECT_FALSE(Exists("missing.mac") || Exists("MISSING.MAC")) << "loading creates no file";
  Write("abc", "SHOW 9");
  const int slot = FindMacro("ABC");
  Run("/LM abc");
  EXPECT_EQ(FindMacro("ABC"), slot) << "replaced in its slot";
  EXPECT_EQ(MacroText(slot), "SHOW 9 ");
  // The number after the comma picks the macro slot, in place of a slot found by name.
  Run("/LM cr.mac,5");
  EXPECT_EQ(MacroText(5), "SHOW 2\r");
  Run("/LM \"abc\", 7");
  EXPECT_EQ(MacroName(7), "ABC");
  EXPECT_EQ(Run("GOSUB \"cr.mac\""), " 2 \n");
}

TEST_F(Options, SaveMacroFiles) {
  Run(":M.MAC := `SHOW 1`");
  Run("/SM m.mac /SM m.mac");
  EXPECT_EQ(Read("M.MAC"), "SHOW 1\r");
  // A appends instead of replacing: the one copy already there plus two more saves make three. The
  // flag works bare or quoted, in either case.
  Run("/SM m.mac,A /SM M.MAC, \"a\"");
  EXPECT_EQ(Read("M.MAC"), "SHOW 1\rSHOW 1\rSHOW 1\r");
  Run(":S := `/SM s SHOW 5`");
  EXPECT_EQ(Run("GOSUB \"S\""), " 5 \n");
  EXPECT_EQ(Read("S"), "/SM s SHOW 5\r") << "the running macro is saved whole";
  Restart();
  Run("/LM m.mac");
  EXPECT_EQ(MacroText(FindMacro("M.MAC")), "SHOW 1\rSHOW 1\rSHOW 1\r");
}

TEST_F(Options, FunctionKeyEntriesReportTheArgumentLine) {
  // The save is called directly with the scanner holding just its argument, so the message quotes
  // "nothing" without the /SM seen in BadOptions.
  SetScannerText("nothing here ");
  SetOptionStart(0);
  Interp& interp = in();
  interp.out.clear();
  try {
    OptionSaveMacro();
    FAIL() << "no such macro";
  } catch (const ControlTransfer&) {
    AfterTransfer();
  }
  EXPECT_TRUE(StartsWith(interp.out, "Un-able to perform/bad Qz command: nothing\n"));
}

}  // namespace

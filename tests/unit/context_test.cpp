// The interpreter's state is one context whose reset is value-initialisation:
// whatever a test or a run leaves behind, the next start is clean.
#include <gtest/gtest.h>

#include "core/context.h"
#include "interp_harness.h"

namespace {
// State left behind in every corner of the context, as a run that ended
// anywhere might leave it.
void LeaveStateBehind() {
  Interp dirty;
  dirty.Run("..x := 5 $s := \"left\" @#(1, 3) := 9 RND(-7) FORM := \"##.##\"");
  interp.engines.fault = EngineFault::kStringTooLong;
  interp.console.exitCode = 3;
  interp.capture.on = true;
  interp.monitorState.stayInStepMenu = true;
  interp.screenWords.foreground = 12;
  interp.outputWords.inputLineEnds = "\1";
  interp.tokenPollCounter = 63;
  interp.optionStart = 17;
  interp.envirName = "PATH";
  startupNames.count = 3;
  vars.deleteMode = true;
  referenceMode.cell = 5;
  core.nesting = 40;
  scan.echo = 1;
}

TEST(Context, ResetLeavesNothingBehind) {
  LeaveStateBehind();
  Interp in;
  // The engines' fault flag once outlived the reset: the next line then
  // failed with "String too long".
  EXPECT_EQ(in.Run("SHOW (1 + 2)"), " 3 \n");
  EXPECT_EQ(in.Run("SHOW ..x"), " 0 \n");
  EXPECT_EQ(in.Run("SHOW$ $s"), "\n");
  EXPECT_EQ(in.Run("SHOW @#(1, 3)"), " 0 \n");
  EXPECT_EQ(in.Run("SHOW IARGS"), " 0 \n");
  EXPECT_EQ(interp.console.exitCode, 0);
  EXPECT_FALSE(interp.capture.on);
  EXPECT_FALSE(interp.monitorState.stayInStepMenu);
  EXPECT_EQ(interp.outputWords.numberFormat, "");
  EXPECT_EQ(interp.envirName, "");
  EXPECT_EQ(vars.deleteMode, false);
  EXPECT_EQ(core.nesting, 0);
}

// The random generator starts from the same seed after every reset.
TEST(Context, ResetRestartsTheGenerator) {
  std::string first, again;
  {
    Interp in;
    first = in.Run("SHOW RND(1), RND(1)");
  }
  LeaveStateBehind();
  Interp in;
  again = in.Run("SHOW RND(1), RND(1)");
  EXPECT_EQ(first, again);
  EXPECT_NE(first, "");
}
}  // namespace

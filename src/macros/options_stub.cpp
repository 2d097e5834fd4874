// The load and save operations arrive with the streams; until then they say so.
#include "core/driver.h"
#include "macros/options.h"

void OptionLoadMacro() { Fail("Not available yet: load macro"); }
void OptionLoadVariables() { Fail("Not available yet: load variables"); }
void OptionSaveMacro() { Fail("Not available yet: save macro"); }
void OptionSaveVariables() { Fail("Not available yet: save variables"); }
void SetOptionTextStart(int) {}

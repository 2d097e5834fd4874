// Option commands (interface used by the console's function keys).
#pragma once

void OptionLoadMacro();
void OptionLoadVariables();
void OptionSaveMacro();
void OptionSaveVariables();
// Where the option text shown in the failure message starts.
void SetOptionTextStart(int position);

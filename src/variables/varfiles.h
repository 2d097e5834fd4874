// Variable files: pairs of lines, the variable's full name and its value in
// the standard print format (a STRING value as it stands).
#pragma once
#include <string_view>

#include "variables/variables.h"

// Saves one table, or all five (STRING, DOUBLE, SINGLE, LONG, SHORT) when
// `type` is kVarTypeCount; replaces the file or appends to it. The file is
// replaced whole (a new file renamed over it): when the write fails, the
// old file stays as it was, and the message names the file.
void SaveVariables(VarType type, std::string_view file, bool append);
// Loads a variable file. Returns false, with the variables before it kept,
// at a name line with no known sigil. A file cut short (its last line
// without a line end, or a name without its value) is reported and nothing
// of it is loaded.
bool LoadVariables(std::string_view file);

// Variable files: pairs of lines, the variable's full name and its value in
// the standard print format (a STRING value as it stands).
#pragma once
#include <string_view>

#include "variables/variables.h"

// Saves one table, or all five (STRING, DOUBLE, SINGLE, LONG, SHORT) when
// `type` is kVarTypeCount; replaces the file or appends to it.
void SaveVariables(VarType type, std::string_view file, bool append);
// Loads a variable file. Returns false, with the file closed and the
// variables read so far kept, at a name line with no known sigil.
bool LoadVariables(std::string_view file);

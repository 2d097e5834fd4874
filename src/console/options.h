// Option commands: "/" and a letter, on the command line and in running
// text. They switch settings, recreate tables and load and save macro and
// variable files.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

// A name argument of the options: the name token right after the letters,
// or after blanks a string term or the name token there; blanks trimmed.
std::string NameArgument();

// Runs the option whose "/" has just been taken (the scanner is at the
// option letter).
void RunOption();

// The load and save operations behind the console's function keys: each
// reads its argument from the scanner position, as LM, LV, SM and SV read
// the text after their letters.
void OptionLoadMacro();
void OptionLoadVariables();
void OptionSaveMacro();
void OptionSaveVariables();
// The start of the text that "Un-able to perform/bad Qz command: " shows:
// the option's "/" (set by RunOption), or the first character of a function
// key's argument line.
void SetOptionStart(int scanPosition);
// "Un-able to perform/bad Qz command: " and the option text up to the
// scanner position, then the abort report.
[[noreturn]] void OptionFail();

// /I in running text with command-line mode off: the console's start-up
// entry (implemented with the console).
void EnterConsoleFromRunningText();

// Fills the option command's entry of the core's hook table.
void InstallOptions();

// After the context was reset: the start-up name table of its start-up
// size and the printer's line width (platform state).
void ResetOptions();

// Start-up: creates every table, reads the command line and runs the
// interpreter until the program ends.
#pragma once
#include <string>
#include <vector>

#include "core/words.h"

// Runs the interpreter with the joined command line; the front end has been
// started by the launcher. Returns the program's exit status (0 normal end,
// 1 a batch run ended through the abort report or a fatal message, 2 a
// batch run names macro files that do not exist: QzMainError() then names
// each, and nothing ran).
int QzMain(const std::string& commandLine);
// The messages for standard error when QzMain returned 2, one a line, else
// empty.
const std::string& QzMainError();
// Puts every piece of interpreter state back to its start-up values.
void ResetInterpreter();
// Every word family's table, merged into the word table at start-up.
std::vector<WordFamily> WordFamilies();

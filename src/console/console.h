// The console: the prompt with its function-key menu, one pass per line.
#pragma once
#include <string>

void ShowBanner();
// Runs the console loop until the program ends; returns the exit status.
int ConsoleLoop();
// Draws a 79-character menu string of ten 8-character slots at the cursor.
void ShowFKeyMenu(const std::string& menu);

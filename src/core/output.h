// Output of the interpreter at the cursor, with an optional capture that the
// in-process tests read. Everything the language writes to the screen goes
// through here.
#pragma once
#include <string>
#include <string_view>

void OutChar(unsigned char c);
void OutText(std::string_view text);
void OutLineEnd();
void OutNumber(double v);             // standard print format
// A message on a line of its own: a line end first when the cursor is not in
// column 1, then the text and a line end.
void OutMessage(std::string_view text);
// Printer output (echo to the printer, PRINT).
void PrnText(std::string_view text);
void PrnLineEnd();

// When set, every character written to the screen is appended here too.
extern std::string* outputCapture;

// The row of the function-key menus.
constexpr int kMenuRow = 25;
// Draws a 79-character menu string of ten 8-character slots at the cursor.
void ShowFKeyMenu(std::string_view menu);
// Writes what is buffered, then waits that many seconds.
void Pause(double seconds);

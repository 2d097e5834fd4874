// The printer output: the file named by QZ_PRINTER, or a command when the
// value begins with "|", else QZPRINT.TXT in the current directory, opened
// on first use. PrinterWrite and PrinterColumn are in console.h.
#pragma once
#include <string>

// Line width of the printer (80 until set); a character that would go past
// it starts a new line first. 0 or less: no wrapping.
void PrinterSetLineWidth(int width);
int PrinterLineWidth();
// True when the printer could not be opened or a write to it failed.
bool PrinterFailed();
// The message of a printer failure not yet reported ("Cannot print to
// NAME: reason"), given once; false when there is none. Output goes a line
// at a time, so a failure shows at the line that met it.
bool PrinterTakeError(std::string& message);
// Closes the printer so that the next output opens it again (after
// QZ_PRINTER changed, and in tests).
void PrinterClose();

// Capture of typed lines to a file, the operating-system command and the pause.
#pragma once
#include <string>

// The "/C" option: its argument is read from the scanner position after the C.
void CaptureOption();
// Writes a typed line to the capture file when capture is on.
void CaptureLine(const std::string& line);
// F1 at the prompt: capture on or off.
void CaptureToggle();

// The terminal's raw mode and alternate screen, and the one place that gives
// the terminal back; platform only.
#pragma once
#include <cstddef>

// Remembers the terminal's state; false when standard input is no terminal.
bool TerminalSaveState();
// Raw mode and the alternate screen. False when raw mode cannot be set.
bool TerminalTake();
// Leaves the alternate screen and puts the saved state back, if taken.
// Async-signal-safe: the signal handlers call it too.
void TerminalRestore();
bool TerminalRawActive();
// While the terminal is given back: writes `prompt` and waits for one key
// (with the rest of its escape sequence), which is not echoed and not kept;
// then the prompt's line is erased.
void TerminalPressAKey(const char* prompt);

// Writes all of data to fd, waiting while a non-blocking fd is full. False
// when not all was written: the reader is gone, the device is full, or the
// program is ending and the reader does not take more. Async-signal-safe.
bool WriteAll(int fd, const char* data, size_t size);

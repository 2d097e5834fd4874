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

// Writes all of data to fd, waiting while a non-blocking fd is full; gives
// up when the reader is gone. Async-signal-safe.
void WriteAll(int fd, const char* data, size_t size);

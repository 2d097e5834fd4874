// What the front end offers beyond console.h: the transcript switch for
// drawing menus, the blocking key wait, the flush hook of the streams, the
// BIOS video and print-screen services, and hooks for tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text written with ConWriteChar goes into the stream-mode transcript while
// this is on (the default). The console switches it off around drawing the
// function-key menus and the monitor window. ConPutCell never enters the
// transcript.
void ConSetTranscript(bool on);
bool ConTranscriptOn();
// Text that the screen already shows (drawn with ConPutCell, as the editors
// draw their fields), for the transcript only, while the transcript is on.
void ConTranscriptText(std::string_view text);

// Waits until a key is waiting and returns its code without removing it
// (a look at the keyboard, as KeyPeek). When the keys of standard input or
// of the key script have run out, ends the program as KeyRead does. Use this
// instead of looping on KeyPeek while nothing else is to be done.
int KeyWait();

// Whether a line or a macro is running rather than the prompt waiting
// (the interpreter says so from its start): keys that run out while one waits end the program with a message
// on standard error and status 1.
void FrontEndSetMacroRunning(bool running);

// While on, the text written to the transcript is also an error line: when
// standard error is another file than standard output, each such line is
// copied there as well. Used around error messages and the abort report.
void ConSetErrorCopy(bool on);

// Called by FrontEndFlush (so before every child program, at the end and on
// SIGTERM/SIGHUP) to write out buffered stream files.
void SetFlushHandler(void (*handler)());

// BIOS video services on the virtual screen.
int VideoMode();                  // low byte the mode (3), high byte the active page
int VideoReadCell(int page);      // character and attribute at that page's cursor
// Scrolls the window (1-based, inclusive) of the active page up (service
// kScrollUp) or down (kScrollDown) by `lines`, filling new lines with blanks
// in `fillAttribute`; 0 lines, or at least the window's height, blanks the
// window.
constexpr int kScrollUp = 6;
constexpr int kScrollDown = 7;
void VideoScroll(int top, int left, int bottom, int right, int service, int lines,
                 int fillAttribute);
// Prints the visible page to the printer output; the status byte reads 0
// after it finished and 255 when the printer failed.
void PrintScreen();
int PrintScreenStatus();          // the status byte, 0 before any print-screen

// The snapshot text of the visible page: 25 lines, each its 80 glyphs with
// trailing blanks removed and a "\n".
std::string ScreenSnapshotText();

// ---- for tests ------------------------------------------------------------
// Puts the screen, the keyboard and the transcript back to their start-up
// state (no front end started: the transcript is only collected).
void FrontEndResetForTest();
// Keys to type, as key codes and kScriptSnap items (keyscript.h).
void FrontEndSetKeysForTest(const std::vector<int>& keys);
// The transcript written since the last call (only while no front end runs).
std::string FrontEndTakeTranscriptForTest();
// The snapshots that <snap> items produced (only while no front end runs).
std::string FrontEndTakeSnapshotsForTest();

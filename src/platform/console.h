// The console as the rest of the program sees it: a virtual 80x25 text screen
// with 8 pages, the cursor, colours, the text window, the keyboard, the
// printer and the front end (terminal or stream) that shows and feeds it.
// Rows and columns count from 1, as the language's screen words do.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// ---- front end -------------------------------------------------------------
struct FrontEndOptions {
  bool forceStream = false;      // --stream
  std::string keysFile;          // --keys FILE ("" for none)
  std::string screenFile;        // --screen FILE ("" for none)
};

// Chooses terminal or stream mode and takes the terminal when it is terminal
// mode. Returns false with a message in `error` when a file cannot be used or
// the key script is malformed (the launcher then exits with status 2).
bool FrontEndStart(const FrontEndOptions& options, std::string& error);
// Writes everything buffered, writes the final --screen snapshot and gives
// the terminal back. Safe to call more than once.
void FrontEndStop();
bool TerminalMode();             // true when the program owns a real terminal
// Writes out everything buffered (screen, transcript, printer) before a
// child program runs or the program waits.
void FrontEndFlush();
// Around a child program in terminal mode: give the terminal back, then take
// it again and redraw the whole screen. With `pressKey`, the normal screen
// stays, with a line asking for a key, until a key is pressed on the
// terminal (not when the keys come from a key script).
void FrontEndSuspend();
// A batch run: at the end in terminal mode, what the visible page shows is
// printed to the normal screen after the alternate screen is left.
void FrontEndKeepScreenAtEnd(bool keep);
void FrontEndResume(bool pressKey = false);

// Called when a key is needed and the keys of standard input or of the key
// script have run out, and when SIGTERM or SIGHUP arrives. The handler is
// expected not to return (it ends the program through the top-level driver);
// without one the platform flushes and exits with status 0.
using EndHandler = void (*)(int exitStatus);
void SetKeysExhaustedHandler(EndHandler handler);

// ---- screen ----------------------------------------------------------------
constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenPages = 8;

// Writes one character at the cursor of the active page in the current
// colours, as a teletype does: 13 is a line end (carriage return and line
// feed), 10 alone a line end as well, 7 the bell, 8 one column back; other
// codes are characters. Wraps and scrolls inside the text window.
void ConWriteChar(unsigned char c);
void ConWriteText(std::string_view text);
void ConWriteLineEnd();
// Current cursor of the active page (1-based).
int ConCursorRow();
int ConCursorCol();
void ConSetCursor(int row, int col);
// Text window (1-based, inclusive); writing and scrolling stay inside it.
void ConSetWindow(int top, int left, int bottom, int right);
void ConGetWindow(int& top, int& left, int& bottom, int& right);
// Clears the text window in the current colours and homes the cursor in it.
void ConClearWindow();
// Colours: foreground 0..31 (16 and up blink), background 0..7 (or 0..15).
void ConSetColors(int foreground, int background);
int ConForeground();
int ConBackground();
uint8_t ConAttribute();          // background*16 + foreground (bit 7 blink)
// Cell of the active page at (row, col): low byte character, high byte attribute.
int ConReadCell(int row, int col);
void ConPutCell(int row, int col, unsigned char ch, uint8_t attr);
void ConBell();
int ConActivePage();
void ConSetActivePage(int page);
// Whole-line input at the cursor: echo, Backspace, Enter, Left, Right, Home,
// End, Del, Esc (empties the line); in terminal mode Up and Down recall
// earlier lines. Only characters are text: a key without a character never
// enters the line, whatever its code. The Enter that ends the line writes no
// line end. Returns the line without the Enter.
std::string ConLineInput();
// The same for the operating-system prompt, whose Up and Down recall the
// commands typed there (kept apart from the other lines, in memory only).
std::string ConShellLineInput();
// The same for the "->" prompt: while the line is empty, a key for which
// `endsEmptyLine` is true ends the input and stays waiting, with
// `endedByKey` set (so the prompt's keys act after Esc or Backspace emptied
// the line); Ctrl-Z stops the program as ConSuspendProgram does.
std::string ConPromptLineInput(bool (*endsEmptyLine)(int key), bool& endedByKey);
// True when `key`, the first key of a line, recalls a line of the history
// (Up with a history; terminal mode only). The history is kept in
// $QZ_HISTORY (empty: not kept), else $XDG_STATE_HOME/qz/history, else
// ~/.local/state/qz/history, at most 1000 lines.
bool ConLineRecallKey(int key);
// Writes a line typed at the prompt to the history file (terminal mode).
// Only the console's lines go there: an answer typed to a program may be a
// secret.
void ConKeepInHistoryFile(const std::string& line);

// ---- keyboard --------------------------------------------------------------
// Keys are as keys.h describes them: the code, with kKeyCharacter on a
// character whose code is also another key's; KeyCode gives the code alone.
int KeyPeek();                   // waiting key, making the next one waiting if none; -1 when none
int KeyRead();                   // waits for a key and removes it
void KeyFlush();                 // removes the waiting key only
int KeyShiftState();
// The polls of a running line: see only a key that is already waiting (in
// terminal mode, bytes the terminal has already delivered); -1 when none.
int KeyPollWaiting();
// Removes the waiting key if it is the one polled (used by the Ctrl-C check).
void KeyDiscardWaiting();
// Ctrl-Z at the prompt: in terminal mode the program stops as on SIGTSTP
// (everything written out, the terminal given back); when it is continued
// it takes the terminal again and draws the whole screen. Nothing happens
// in stream mode, where there is no terminal to give back.
void ConSuspendProgram();

// ---- printer ---------------------------------------------------------------
void PrinterWrite(std::string_view text);   // 13 is a line end, as on the screen
void PrinterWriteLineEnd();
int PrinterColumn();                          // 1-based column of the next character

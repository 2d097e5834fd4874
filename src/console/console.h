// The console: the prompt with its function-key menu, one pass per line, the
// banner, Quit and the start-up entry; the operating-system command and the
// pause.
#pragma once
#include <string>

#include "core/words.h"

// The outcome of a console pass that did not hand a line to the interpreter
// (a line that runs ends through a control transfer instead).
enum class PassEnd { Again, Quit, ResumeMacro };

void ShowBanner();
PassEnd ConsolePass();
// The console entered with a macro current (start-up with /I, or /I in
// running text): its position is pushed for Quit to resume, with the registers.
void ConsoleStartupEntry();
// /I in running text: the console takes over now; Quit resumes the macro.
[[noreturn]] void EnterConsoleFromRunningText();

// The cursor stack.
void SaveCursor();
void RestoreCursor();

// The "OS ->" prompt of the Os Cmd keys: a typed line runs as a command.
void OsCommandPrompt();
// Runs the string register as an operating-system command.
void RunOsCommand();
WordFamily ConsoleWords();

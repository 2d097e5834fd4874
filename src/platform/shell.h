// Child programs and the environment.
#pragma once
#include <string>
#include <string_view>

// Runs `command` (cut at a zero byte) as /bin/sh -c COMMAND; an empty or
// blank command starts $SHELL (else /bin/sh) interactively. Everything
// buffered is written first, and in terminal mode the terminal is given back
// while the child runs and the screen drawn again after. Returns the exit
// status as DosExitStatus gives it: low byte the exit code, high byte 0 for
// a normal end, 1 when SIGINT ended the child, 2 another signal. A program
// that cannot be started gives exit code 127. With `pressKey` (a command the
// user typed), its output stays on the terminal until a key is pressed.
int ShellRun(std::string_view command, bool pressKey = false);

// Starts the external editor on `fileName` (a DOS-style name, resolved):
// $VISUAL, else $EDITOR, else "edit" when it is on the PATH, else "vi". The
// variable's words are split at blanks; no shell is involved, so the file
// name is only ever the one argument. Returns as ShellRun.
int EditorRun(std::string_view fileName);
// The same on a Linux path, taken as it stands.
int EditorRunPath(std::string path);

// The process environment (ENVIR). Names with "=" or a zero byte, and empty
// names, are not variables: EnvGet finds nothing and EnvSet fails. An empty
// value removes the variable.
bool EnvGet(std::string_view name, std::string& value);
bool EnvSet(std::string_view name, std::string_view value);
// The n-th entry (from 1) of the environment as NAME=value; false past the end.
bool EnvEntry(int n, std::string& entry);

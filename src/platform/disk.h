// Services the file and directory words need beside the DOS ones: the text
// of a DOS error code, whether two names reach the same file, the current
// directory test and a name's full DOS form.
#pragma once
#include <string>
#include <string_view>

// The reason a DOS error code stands for, as a message shows it ("file not
// found", "access denied", ...; "DOS error N" for the others).
std::string DosErrorText(int code);

// True when `name` reaches the file open on `handle` (the same device and
// inode, so another spelling, case, path or hard link of it counts too).
bool DosSameFile(int handle, std::string_view name);

// True when `name` is the process's current directory.
bool DosIsCurrentDirectory(std::string_view name);

// True when the directory `name` holds any entry besides "." and "..".
bool DosDirectoryHasEntries(std::string_view name);

// The modification date and time of the entry `name` (a file or a
// directory) in the DOS forms: local time, 2-second steps, kept inside
// 1980..2107. 0, or the DOS error.
int DosEntryStamp(std::string_view name, int& date, int& time);
// Sets them (the access time is left alone). 0, or the DOS error (13 for a
// date or time that is no moment of the local calendar).
int DosSetEntryStamp(std::string_view name, int date, int time);

// The full DOS name of `name`: drive, ":\" and the path from the drive's
// root, with "." and ".." resolved (C:\TMP\X.TXT). 0, or the DOS error.
int DosFullName(std::string_view name, std::string& full);

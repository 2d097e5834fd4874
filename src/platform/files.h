// File names: the one road from a DOS-style name to a Linux path, DOS
// error codes from errno, and the wildcard patterns.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS 5, EBADF 6,
// ENOSPC/EDQUOT 39, EEXIST 80, EXDEV 17 (not the same drive), EFBIG 29,
// anything else 31.
int DosErrorFromErrno(int err);
// DOS's "write fault", given for a write past the file-size limit (EFBIG).
constexpr int kDosErrorFileTooLarge = 29;

// Resolves `name` (cut at its first zero byte): "\" and "/" separate, "X:"
// names a drive (C is the file system root and the current drive; another
// letter needs QZ_DRIVE_X naming a directory), and each component is found
// without regard to ASCII case (an exact entry first, else the first entry
// in byte order that equals it ignoring case; a missing one is kept as
// given). Returns 0 with the Linux path in `path`, or a DOS error code: 15
// for an invalid drive, 2 for an empty name.
int ResolveDosName(std::string_view name, std::string& path);

// Splits a resolved-or-not name into its directory part (with the drive and
// the last separator) and its last component.
void SplitDosName(std::string_view name, std::string& directory, std::string& last);

// "*" any run of characters, "?" one character, ASCII case ignored; "*.*"
// matches every name.
bool DosPatternMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view name);

// Current directory of a drive (1 = A, 0 = current) as DOS shows it: the
// path without the drive and the leading backslash. Returns 0 or 15.
int DriveCurrentDirectory(int drive, std::string& path);
// Changes the current directory of the drive that `name` names.
int ChangeDirectory(std::string_view name);
// The Linux directory that is the root of drive (1 = A, 0 = current), or
// 15 when the drive is invalid.
int DriveRoot(int drive, std::string& root);

// A modification time in the DOS forms (local time, 2-second steps), kept
// inside 1980..2107; and back (-1 when the stamp names no time).
void DosTimeOf(time_t t, uint16_t& time, uint16_t& date);
time_t TimeOfDosStamp(int date, int time);

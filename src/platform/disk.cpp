/*
 * Answers questions about DOS names by turning each into a host path with ResolveDosName and
 * asking the file system about that path. Two names count as one file when device and inode agree,
 * so the comparisons never look at spelling. Calls that return an int give 0 or a DOS error code
 * and fill their outputs only on success; the bool tests answer false when a name cannot be
 * resolved or examined.
 */
#include "platform/disk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace {
bool StatOf(std::string_view name, struct stat& st) {
  std::string path;
  if (ResolveDosName(name, path) != 0) return false;
  return stat(path.c_str(), &st) == 0;
}

char DriveLetterOf(std::string_view name) {
  // Only a letter before the colon counts as a drive: "b:x" gives 'B', while "1:x" and a plain "x"
  // both fall back to 'C'.
  if (name.size() >= 2 && name[1] == ':') {
    char d = name[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 32);
    if (d >= 'A' && d <= 'Z') return d;
  }
  return 'C';
}
}  // namespace

std::string DosErrorText(int code) {
  switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case 13: return "invalid data";
    case 15: return "invalid drive";
    case 17: return "not the same drive";
    case 18: return "no more files";
    case 31: return "general failure";
    case kDosErrorFileTooLarge: return "file too large";
    case 39: return "disk full";
    case 80: return "file exists";
    default: return "DOS error " + std::to_string(code);
  }
}

bool DosSameFile(int handle, std::string_view name) {
  struct stat a, b;
  if (fstat(handle, &a) != 0 || !StatOf(name, b)) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool DosIsCurrentDirectory(std::string_view name) {
  struct stat a, b;
  if (!StatOf(name, a) || stat(".", &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool DosDirectoryHasEntries(std::string_view name) {
  std::string path;
  if (ResolveDosName(name, path) != 0) return false;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      any = true;
      break;
    }
  }
  closedir(d);
  return any;
}

int DosEntryStamp(std::string_view name, int& date, int& time) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  uint16_t t, d;
  DosTimeOf(st.st_mtime, t, d);
  date = d;
  time = t;
  return 0;
}

int DosSetEntryStamp(std::string_view name, int date, int time) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  const time_t t = TimeOfDosStamp(date, time);
  if (t == static_cast<time_t>(-1)) return 13;
  struct timespec times[2];
  // UTIME_OMIT makes the kernel skip the access time and ignore its tv_sec; only the second
  // element, the modification time, is applied.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosFullName(std::string_view name, std::string& full) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  const char drive = DriveLetterOf(name);
  std::string rest;
  if (drive == 'C') {
    // The directory part through realpath (it must exist), the last
    // component as it stands, so that a name not created yet works too.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string dir, last;
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) {
      dir = ".";
      last = path;
    } else {
      // A cut at 0 means the parent is the root itself: "/x" gives "/" and "x", where substr would
      // give an empty directory.
      dir = cut == 0 ? "/" : path.substr(0, cut);
      last = path.substr(cut + 1);
    }
    // A final dot component has to be resolved too, so the whole path goes through realpath:
    // "/tmp/a/.." becomes "/tmp" with nothing to append.
    if (last == "." || last == "..") {
      dir = path;
      last.clear();
    }
    char* real = realpath(dir.c_str(), nullptr);
    // Only the directory part is looked up here, so a missing entry is reported as path not found
    // (3), not file not found (2).
    if (!real) return errno == ENOENT ? 3 : DosErrorFromErrno(errno);
    rest = real;
    free(real);
    if (!last.empty()) rest += (rest.back() == '/' ? "" : "/") + last;
  } else {
    std::string root;
    err = DriveRoot(drive - 'A' + 1, root);
    if (err) return err;
    // On other drives the host directory that serves as the drive's root is cut off, leaving the
    // path as seen from that root.
    rest = path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
  }
  full.assign(1, drive);
  full += ":\\";
  // The prefix already ends in a backslash, so leading slashes are skipped; "/tmp/x" becomes
  // "C:\tmp\x".
  size_t i = 0;
  while (i < rest.size() && rest[i] == '/') ++i;
  for (; i < rest.size(); ++i) full.push_back(rest[i] == '/' ? '\\' : rest[i]);
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  return 0;
}

/*
 * Turns DOS-style names into Linux paths and keeps a current directory for each drive.
 * ResolveDosName is the centre: it cuts the name at a zero byte, takes off the drive, finds that
 * drive's root, then walks the components from left to right, matching each against the directory
 * reached so far. For C the current directory is the process's own, changed with chdir; for other
 * drives it is a list of components in a table, which ChangeDirectory writes and ResolveDosName
 * and DriveCurrentDirectory read. That table is shared without a lock.
 */
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Current directories of the drives other than C (C's is the process's),
// as components below the drive's root.
struct DriveState {
  // Indexed by drive, 0 = A. An empty list means the drive's root, which is where each drive
  // starts; slot 2 stays empty because C takes the other route.
  std::vector<std::string> current[26];
};
DriveState drives;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Later calls pass names on through c_str(), which stops at a zero byte, so the cut is made before
// any parsing.
std::string_view CutAtZero(std::string_view name) {
  size_t z = name.find('\0');
  return z == std::string_view::npos ? name : name.substr(0, z);
}

// Drive letter index (0 = A) that a name starts with, or -1; `rest` gets the
// name after "X:".
int DrivePrefix(std::string_view name, std::string_view& rest) {
  rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    char d = Upper(name[0]);
    if (d >= 'A' && d <= 'Z') {
      rest = name.substr(2);
      return d - 'A';
    }
  }
  return -1;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Root directory of drive index d (0 = A), or "" when invalid.
std::string RootOf(int d) {
  // C needs no environment variable, so error 15 can only come from another drive.
  if (d == 2) return "/";
  char var[] = "QZ_DRIVE_X";
  var[9] = static_cast<char>('A' + d);
  const char* v = getenv(var);
  if (!v || !*v || !IsDirectory(v)) return "";
  // Trailing slashes go, so that ChangeDirectory can cut the root off a path by its length:
  // "/mnt/a//" becomes "/mnt/a", while "/" stays.
  std::string root = v;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of `dir` to use for component `name`.
std::string FindComponent(const std::string& dir, const std::string& name) {
  std::string exact = Join(dir.empty() ? "." : dir, name);
  struct stat st;
  // lstat, not stat, so a symbolic link whose target is missing still counts as an existing entry.
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (!EqualNoCase(n, name)) continue;
    // readdir gives entries in no fixed order; taking the smallest name makes the choice the same
    // each time when, say, "Readme" and "README" both exist.
    if (!found || n < std::string_view(best)) {
      best = std::string(n);
      found = true;
    }
  }
  closedir(d);
  return found ? best : name;
}

// Empty pieces are dropped, so "a\\\\b\" gives just a and b; the caller must note a leading or
// trailing separator itself.
std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: return 5;
    case EBADF: return 6;
    case ENOSPC: case EDQUOT: return 39;
    case EFBIG: return kDosErrorFileTooLarge;
    case EEXIST: return 80;
    case EXDEV: return 17;
    default: return 31;
  }
}

int ResolveDosName(std::string_view rawName, std::string& path) {
  std::string_view name = CutAtZero(rawName);
  path.clear();
  std::string_view rest;
  int d = DrivePrefix(name, rest);
  if (d < 0) d = 2;
  std::string root = RootOf(d);
  if (root.empty()) return 15;
  if (name.empty()) return 2;
  bool absolute = !rest.empty() && IsSeparator(rest[0]);
  bool trailing = !rest.empty() && IsSeparator(rest.back());
  std::vector<std::string> parts = SplitComponents(rest);

  // Components below the root; for drive C a relative name stays relative to
  // the process's directory (which may lie anywhere), so ".." may lead it up.
  std::vector<std::string> below;
  bool relativeToProcess = (d == 2 && !absolute);
  if (!absolute && d != 2) below = drives.current[d];
  std::string base = relativeToProcess ? "" : root;
  if (rest.empty() && d != 2 && name.size() == 2) below = drives.current[d];  // "X:" alone
  if (rest.empty() && d == 2 && name.size() == 2) relativeToProcess = true, base = "";

  auto dirOf = [&](const std::vector<std::string>& comps) {
    std::string p = base;
    for (const std::string& c : comps) p = Join(p, c);
    return p;
  };
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." is worked out on the text alone: "nosuch\..\x" gives "x" without an error. With
      // nothing left to remove, a relative name on C keeps it, so "..\..\x" becomes "../../x";
      // elsewhere it is dropped at the root.
      if (!below.empty() && below.back() != "..") below.pop_back();
      else if (relativeToProcess) below.push_back("..");
      continue;  // never above a drive's root
    }
    // The search runs in the directory built from names already matched, so a component found in
    // another case leads the next search to the real directory.
    below.push_back(FindComponent(dirOf(below), part));
  }
  path = dirOf(below);
  if (path.empty()) path = ".";
  if (trailing && path.back() != '/') path.push_back('/');
  return 0;
}

void SplitDosName(std::string_view rawName, std::string& directory, std::string& last) {
  std::string_view name = CutAtZero(rawName);
  // "a\b" splits into "a\" and "b", and "C:x" into "C:" and "x". A name that ends in a separator
  // leaves the last part empty.
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    std::string_view rest;
    if (DrivePrefix(name, rest) >= 0) {
      directory = std::string(name.substr(0, 2));
      last = std::string(rest);
    } else {
      directory.clear();
      last = std::string(name);
    }
    return;
  }
  directory = std::string(name.substr(0, cut + 1));
  last = std::string(name.substr(cut + 1));
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool DosPatternMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Iterative matcher with one back-track point for the last "*".
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // A mismatch lets the last "*" take one more character and tries again. For "a*b" and
      // "aXbb", the star takes "X", then "Xb", and the final "b" matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int DriveRoot(int drive, std::string& root) {
  // Drive 0, the current one, is C, so 0 and 3 both give index 2.
  int d = drive == 0 ? 2 : drive - 1;
  if (d < 0 || d >= 26) return 15;
  root = RootOf(d);
  return root.empty() ? 15 : 0;
}

int DriveCurrentDirectory(int drive, std::string& path) {
  int d = drive == 0 ? 2 : drive - 1;
  if (d < 0 || d >= 26 || RootOf(d).empty()) return 15;
  path.clear();
  if (d == 2) {
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size())) return DosErrorFromErrno(errno);
    const char* p = buf.data();
    while (*p == '/') ++p;
    // "/home/me" is returned as "home\me", and the root as an empty string.
    for (; *p; ++p) path.push_back(*p == '/' ? '\\' : *p);
    return 0;
  }
  for (const std::string& c : drives.current[d]) {
    if (!path.empty()) path.push_back('\\');
    path += c;
  }
  return 0;
}

int ChangeDirectory(std::string_view rawName) {
  std::string_view name = CutAtZero(rawName);
  std::string_view rest;
  int d = DrivePrefix(name, rest);
  if (d < 0) d = 2;
  std::string target;
  int err = ResolveDosName(name, target);
  // An empty name is "file not found" (2) to the resolver, but a directory change reports "path
  // not found" (3), as for a missing target.
  if (err) return err == 2 ? 3 : err;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return errno == ENOENT ? 3 : DosErrorFromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return 3;
  if (d == 2) {
    if (chdir(target.c_str()) != 0) return DosErrorFromErrno(errno);
    return 0;
  }
  // Keep the components below the drive's root.
  std::string root = RootOf(d);
  std::string below = target.size() > root.size() ? target.substr(root.size()) : "";
  std::vector<std::string> parts = SplitComponents(below);
  // Stored only after the checks above, so a failed change leaves the old directory. With root
  // "/mnt/a", the target "/mnt/a/SUB/" is kept as the one component SUB.
  drives.current[d] = parts;
  return 0;
}

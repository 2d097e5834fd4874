#include "platform/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace {

constexpr int kMaxLinkHops = 40;
constexpr size_t kMaxTempBase = 200;  // the temporary name stays within NAME_MAX
constexpr size_t kCopyChunk = 65536;

struct Target {
  std::string path;     // the file the links lead to
  bool exists = false;
  bool inPlace = false;  // written where it is, never renamed over
  bool openFile = false;  // reached through /proc: a file the program has open
  struct stat st {};
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows the symbolic links from `path`. A link into /proc (/dev/stdout,
// /dev/fd/N) names an open file whose path may be anything: it is written in
// place, at its end. Returns 0 or the errno.
int FindTarget(const std::string& path, Target& t) {
  t.path = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (lstat(t.path.c_str(), &t.st) != 0) {
      if (errno != ENOENT) return errno;
      t.exists = false;
      return 0;
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      t.inPlace = !S_ISREG(t.st.st_mode);
      return 0;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(t.path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    link.resize(static_cast<size_t>(n));
    t.path = link[0] == '/' ? link : DirectoryOf(t.path) + "/" + link;
    if (t.path.compare(0, 6, "/proc/") == 0) {
      t.inPlace = t.openFile = true;
      t.exists = stat(t.path.c_str(), &t.st) == 0;
      return 0;
    }
  }
  return ELOOP;
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int CopyContent(const std::string& from, int to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return errno;
  std::string buf(kCopyChunk, '\0');
  int err = 0;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if ((err = WriteAll(to, buf.data(), static_cast<size_t>(n))) != 0) break;
  }
  close(in);
  return err;
}

int WriteInPlace(const std::string& path, std::string_view data, bool append) {
  // Not blocking in open: a FIFO nobody reads fails instead of hanging.
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC),
                0666);
  if (fd < 0) return errno;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int err = WriteAll(fd, data.data(), data.size());
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

unsigned CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view data, bool append, unsigned newFileMode) {
  if (path.empty()) return ENOENT;
  Target t;
  if (int err = FindTarget(path, t)) return err;
  // An open file (standard output) is added to, never emptied under its writer.
  if (t.inPlace) return WriteInPlace(t.path, data, append || t.openFile);
  // Renaming needs only the directory's permission: the file's own counts.
  if (t.exists && access(t.path.c_str(), W_OK) != 0) return errno;
  const std::string dir = DirectoryOf(t.path);
  const size_t slash = t.path.rfind('/');
  const std::string base = t.path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string temp = dir + "/." + base.substr(0, kMaxTempBase) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A file the user may write in a directory they may not: in place.
    if ((err == EACCES || err == EPERM) && t.exists) return WriteInPlace(t.path, data, append);
    return err;
  }
  int err = 0;
  if (t.exists) {
    if (fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
      // Another owner cannot be given by one who is not root: the group may.
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
    }
    if (fchmod(fd, t.st.st_mode & 07777) != 0) err = errno;
  } else if (fchmod(fd, static_cast<mode_t>(newFileMode & ~CurrentUmask() & 07777)) != 0) {
    err = errno;
  }
  if (!err && append && t.exists) err = CopyContent(t.path, fd);
  if (!err) err = WriteAll(fd, data.data(), data.size());
  if (!err && fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (!err && rename(temp.c_str(), t.path.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return err;
  }
  // The new name itself survives a power cut once the directory is on disk.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 0;
}

int DosReplaceFile(std::string_view name, std::string_view data, bool append) {
  std::string path;
  if (int err = ResolveDosName(name, path)) return err;
  int err = ReplaceFile(path, data, append, 0666);
  return err ? DosErrorFromErrno(err) : 0;
}

#include "platform/editfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/shell.h"

namespace {
const char kCannotMake[] = "Cannot make the file for the editor: ";

std::string TempBase() {
  const char* t = getenv("TMPDIR");
  // A relative or odd TMPDIR would put the file where the user keeps files.
  if (t && t[0] == '/') {
    struct stat st;
    if (stat(t, &st) == 0 && S_ISDIR(st.st_mode)) return t;
  }
  return "/tmp";
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads at most limit + 1 bytes, so that a file that grew too long is told
// without taking all of it into memory. Returns 0 or the errno.
int ReadUpTo(const std::string& path, size_t limit, std::string& out, bool& tooLong) {
  out.clear();
  tooLong = false;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return errno;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) {
      tooLong = true;
      break;
    }
  }
  close(fd);
  return 0;
}

// Removes our file and whatever an editor may have left beside it (backups,
// swap files), then the directory. Our file goes first by name, so that it
// goes even when no descriptor is left for reading the directory.
void RemoveDirectory(const std::string& dir, const std::string& file) {
  unlink(file.c_str());
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      const std::string entry = dir + "/" + e->d_name;
      if (unlink(entry.c_str()) != 0) rmdir(entry.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

std::string EditInPrivateFile(std::string_view fileName, std::string& text, size_t maxLength) {
  std::string tmpl = TempBase() + "/qz-edit-XXXXXX";
  if (!mkdtemp(tmpl.data())) return std::string(kCannotMake) + std::strerror(errno);
  const std::string dir = tmpl;
  const std::string path = dir + "/" + std::string(fileName);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  // The editor's file is text for people: UTF-8.
  if (fd < 0 || !WriteAll(fd, Utf8FromText(text))) {
    std::string msg = std::string(kCannotMake) + std::strerror(errno);
    if (fd >= 0) close(fd);
    RemoveDirectory(dir, path);
    return msg;
  }
  if (close(fd) != 0) {
    RemoveDirectory(dir, path);
    return std::string(kCannotMake) + std::strerror(errno);
  }
  EditorRunPath(path);
  std::string edited;
  bool tooLong;
  const int err = ReadUpTo(path, maxLength * kMaxUtf8GlyphBytes, edited, tooLong);
  if (!err && !tooLong) {
    edited = TextFromUtf8(edited);
    tooLong = edited.size() > maxLength;
  }
  if (err == ENOENT) {
    RemoveDirectory(dir, path);
    return "The editor left no file; the text is as it was";
  }
  // What the editor wrote may be the user's work: it is kept.
  if (err) return "Cannot read the edited file " + path + ": " + std::strerror(err);
  if (tooLong) return "Text too long, the edited file is kept: " + path;
  RemoveDirectory(dir, path);
  text.swap(edited);
  return "";
}

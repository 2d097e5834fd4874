/*
 * Carries out DOS-style file, search, drive and spooler calls through POSIX calls and turns their
 * outcomes into DOS codes. One static object, `dos`, holds the adopted descriptors, the running
 * searches, the print queue and the switches, with no locking around it. A name becomes a Linux
 * path through ResolveDosName before a system call sees it; a handle must first have been adopted
 * by DosCreate, DosCreateTemp or DosOpen. Calls that return a handle or count give errors as
 * negative numbers, while calls with no other result give the plain code. DosFindFirst takes a
 * snapshot of a directory and marks the transfer record, and DosFindNext continues from that mark.
 */
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/printer_internal.h"
#include "platform/signals.h"

namespace {

// The slot number is stored in one byte of the search record, so this must not exceed 256.
constexpr int kSearchSlots = 16;
constexpr int kSpoolerQueue = 10;
// Counts the closing zero: a submitted name has at most 63 bytes, which lets `name` be read as a C
// string.
constexpr int kSpoolerEntry = 64;

// The name is kept whole here, although the search record takes only 12 bytes of it.
struct FoundEntry {
  std::string name;
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
};

struct Search {
  bool used = false;
  // Must equal the number in the caller's record. Reusing the slot changes it, so records of the
  // earlier search stop matching.
  uint32_t serial = 0;
  std::vector<FoundEntry> entries;
  // Index of the entry to hand out next; the one last handed out is at `next - 1`.
  size_t next = 0;
};

struct SpoolEntry {
  char name[kSpoolerEntry];  // as submitted, zero padded
  // Printing opens this path; removal and lookup compare `name` instead.
  std::string path;
};

struct DosState {
  // Nonzero from Adopt until DosClose. A descriptor the process holds for other purposes stays
  // zero here, so callers get error 6 for it.
  std::vector<char> ownHandle;  // indexed by descriptor
  uint8_t defaultDta[128] = {};
  // Borrowed from the caller, who must keep kDtaSize bytes alive while it is set; null selects
  // defaultDta.
  uint8_t* dta = nullptr;
  Search searches[kSearchSlots];
  uint32_t serial = 0;
  int exitStatus = 0;
  int breakState = 1;
  int verify = 0;
  std::vector<SpoolEntry> queue;
  bool queueHeld = false;
  // Stepped at each attempt, so retries within the same second still try different names.
  unsigned tempCounter = 0;
};
DosState dos;

bool OwnHandle(int h) {
  return h >= 0 && static_cast<size_t>(h) < dos.ownHandle.size() && dos.ownHandle[h];
}
void Adopt(int fd) {
  // Grows with 16 spare places so that not every new descriptor resizes the table. `fd` must not
  // be negative; callers check that first.
  if (static_cast<size_t>(fd) >= dos.ownHandle.size()) dos.ownHandle.resize(fd + 16, 0);
  dos.ownHandle[fd] = 1;
}

uint8_t* CurrentDta() { return dos.dta ? dos.dta : dos.defaultDta; }

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
uint32_t GetLe32(const uint8_t* p) {
  // The top byte is made unsigned before the shift because a value of 0x80 or more, moved up 24
  // bits, does not fit an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}


// A directory named .git with its owner write bit set gives 16 + 2 = 18; a plain file of mode 0444
// gives 32 + 1 = 33. Read-only reflects the owner's bit, not whether this process may write. The
// system bit (4) is not produced.
uint8_t AttributesOf(const struct stat& st, std::string_view name) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= 16;
  else if (S_ISREG(st.st_mode)) a |= 32;
  if (!(st.st_mode & S_IWUSR)) a |= 1;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= 2;
  return a;
}

// Trailing slashes are dropped first: "/tmp/a/" gives "a", while "/" alone gives an empty string.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t cut = p.rfind('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

void FillDta(uint8_t* dta, const Search& s, int slot, const FoundEntry& e) {
  // Starts at 12 to preserve the mark that MarkDta wrote. With at most 12 name bytes copied to
  // offset 30, byte 42 stays zero and ends the name.
  std::memset(dta + 12, 0, kDtaSize - 12);
  dta[kDtaAttribute] = e.attributes;
  PutLe16(dta + kDtaTime, e.time);
  PutLe16(dta + kDtaDate, e.date);
  PutLe32(dta + kDtaSize32, e.size);
  size_t n = std::min<size_t>(e.name.size(), 12);
  std::memcpy(dta + kDtaName, e.name.data(), n);
  (void)s;
  (void)slot;
}

// The reserved start of the record says which search it belongs to.
void MarkDta(uint8_t* dta, int slot, uint32_t serial) {
  std::memset(dta, 0, 12);
  dta[0] = 'Q';
  dta[1] = 'z';
  dta[2] = static_cast<uint8_t>(slot);
  PutLe32(dta + 3, serial);
}

// Null for an unmarked record, an unused slot or an outdated serial. `slot` may be written even
// when the result is null, so callers must test the result first.
Search* SearchOf(const uint8_t* dta, int& slot) {
  if (dta[0] != 'Q' || dta[1] != 'z' || dta[2] >= kSearchSlots) return nullptr;
  slot = dta[2];
  Search& s = dos.searches[slot];
  if (!s.used || s.serial != GetLe32(dta + 3)) return nullptr;
  return &s;
}

int NextEntry(uint8_t* dta, Search& s, int slot) {
  // Neither the record nor `next` changes at the end, so further calls give 18 again and
  // DosFoundName still knows the last entry.
  if (s.next >= s.entries.size()) return 18;
  FillDta(dta, s, slot, s.entries[s.next]);
  ++s.next;
  return 0;
}

// Call this straight after the failing call, before anything else can change errno.
int ErrorOfLastCall() { return DosErrorFromErrno(errno); }

}  // namespace

// Packs local time into two 16-bit words. 15 March 2024, 13:45:30 gives date (44 << 9) | (3 << 5)
// | 15 = 22639 and time (13 << 11) | (45 << 5) | 15 = 28079. Moments before 1980 become its first
// midnight.
void DosTimeOf(time_t t, uint16_t& time, uint16_t& date) {
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  // Seven bits of year end at 1980 + 127 = 2107. Later moments are pinned to the last stamp,
  // 23:59:58 on 31 December, since a larger year would overflow the word.
  if (tm.tm_year > 207) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The inverse of DosTimeOf, except that an odd second was already lost there. mktime carries
// fields over, so day 31 of April comes out as 1 May.
time_t TimeOfDosStamp(int date, int time) {
  struct tm tm = {};
  tm.tm_year = ((date >> 9) & 127) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = (time >> 11) & 31;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// ---- files ------------------------------------------------------------------

int DosCreate(std::string_view name, int attributes) {
  if (attributes & (8 | 16)) return -5;  // neither a label nor a directory is a file
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return -err;
  // The umask still reduces this mode, and it applies only to a file that is newly created. Even
  // with 0444 the descriptor returned here can write.
  mode_t mode = (attributes & 1) ? 0444 : 0666;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return -ErrorOfLastCall();
  Adopt(fd);
  return fd;
}

int DosCreateTemp(std::string& path, int attributes) {
  // A name ends at its first zero byte; anything after it would otherwise end up before the
  // appended file name.
  size_t zero = path.find('\0');
  if (zero != std::string::npos) path.resize(zero);
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':')
    path.push_back('\\');
  std::string dir;
  int err = ResolveDosName(path.empty() ? std::string_view(".\\") : std::string_view(path), dir);
  if (err) return -err;
  mode_t mode = (attributes & 1) ? 0444 : 0666;
  // O_EXCL makes open fail when the name is taken, so an existing file is not reused. Only EEXIST
  // leads to another attempt; other errors end the search, and 1000 collisions give error 80.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned seed = static_cast<unsigned>(time(nullptr)) * 2654435761u ^
                    static_cast<unsigned>(getpid()) * 40503u ^ (dos.tempCounter++ * 97u);
    char name[16];
    snprintf(name, sizeof name, "%08X", seed);
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full.push_back('/');
    full += name;
    int fd = open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      Adopt(fd);
      // Appended only on success, but a separator added above stays in `path` even after a
      // failure.
      path += name;
      return fd;
    }
    if (errno != EEXIST) return -ErrorOfLastCall();
  }
  return -80;
}

int DosOpen(std::string_view name, int accessMode) {
  int flags;
  // Higher bits are ignored: 0x42 & 7 is 2, so that mode opens for reading and writing.
  switch (accessMode & 7) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: return -12;  // invalid access code
  }
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return -err;
  // Non-blocking open so that a FIFO with no writer cannot hang the program.
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -ErrorOfLastCall();
  struct stat st;
  // Linux lets a directory be opened for reading, so it has to be refused here. The descriptor is
  // not adopted yet and must be closed by hand.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -5;
  }
  // Only the open was to be non-blocking. If the flag stayed, DosRead on an empty pipe would fail
  // with EAGAIN instead of waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Adopt(fd);
  return fd;
}

int DosClose(int handle) {
  if (!OwnHandle(handle)) return 6;
  // Cleared before the close because Linux releases the number even when close reports an error,
  // and it may soon belong to another file. For the same reason EINTR counts as success and is not
  // retried.
  dos.ownHandle[handle] = 0;
  if (close(handle) != 0 && errno != EINTR) return ErrorOfLastCall();
  return 0;
}

int DosRead(int handle, void* buffer, int count) {
  if (!OwnHandle(handle)) return -6;
  if (count <= 0) return 0;
  if (count > kMaxTransfer) count = kMaxTransfer;
  char* p = static_cast<char*>(buffer);
  int got = 0;
  // Repeats short reads, as pipes give them, until `count` bytes are there or the file ends. A
  // result below `count` therefore means the end, or an error after some data.
  while (got < count) {
    ssize_t n = read(handle, p + got, static_cast<size_t>(count - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already taken from the file are returned rather than lost behind the error code.
      if (got > 0) break;
      return -ErrorOfLastCall();
    }
    if (n == 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

int DosRead(int handle, std::string& out, int count) {
  out.clear();
  if (!OwnHandle(handle)) return -6;
  if (count <= 0) return 0;
  if (count > kMaxTransfer) count = kMaxTransfer;
  out.resize(static_cast<size_t>(count));
  int n = DosRead(handle, out.data(), count);
  // Cuts the buffer to what was read; after an error `out` is empty.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n;
}

// A failure before the first byte gives its own code, while one after some bytes usually gives 39.
// The count on success is therefore the full `count`, which may exceed kMaxTransfer.
int DosWrite(int handle, const void* data, int count) {
  if (!OwnHandle(handle)) return -6;
  if (count <= 0) return 0;
  const char* p = static_cast<const char*>(data);
  int done = 0;
  while (done < count) {
    size_t chunk = static_cast<size_t>(count - done);
    if (gEndSignal) {
      // The program is ending: a pipe that nobody reads must not keep it
      // from ending, so only what the file takes now is written.
      pollfd ready = {handle, POLLOUT, 0};
      if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLOUT)) {
        errno = EAGAIN;
        return done > 0 ? -39 : -ErrorOfLastCall();
      }
      // A pipe that polls writable on Linux has room for 4096 bytes, so a write of that size does
      // not block; a larger one could.
      if (chunk > 4096) chunk = 4096;
    }
    ssize_t n = write(handle, p + done, chunk);
    if (n < 0) {
      // Once the end signal is set, an interrupted write is given up instead of retried.
      if (errno == EINTR && !gEndSignal) continue;
      if (errno == EFBIG) return -ErrorOfLastCall();  // the file-size limit, however much went
      return done > 0 ? -39 : -ErrorOfLastCall();
    }
    if (n == 0) return -39;
    done += static_cast<int>(n);
  }
  return done;
}

int DosWrite(int handle, std::string_view data) {
  // Large strings go in pieces; the count returned is the whole.
  size_t done = 0;
  if (!OwnHandle(handle)) return -6;
  while (done < data.size()) {
    // The other overload takes an int count, so a longer string has to be split; pieces of 1 << 30
    // bytes fit.
    int chunk = static_cast<int>(std::min<size_t>(data.size() - done, 1 << 30));
    int n = DosWrite(handle, data.data() + done, chunk);
    if (n < 0) return n;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(std::min<size_t>(done, 0x7FFFFFFF));
}

int64_t DosSeek(int handle, int method, int64_t offset) {
  if (!OwnHandle(handle)) return -6;
  int whence;
  switch (method) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
  }
  off_t r = lseek(handle, static_cast<off_t>(offset), whence);
  if (r < 0) return -ErrorOfLastCall();
  return static_cast<int64_t>(r);
}

bool DosHandleIdentity(int handle, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (!OwnHandle(handle) || fstat(handle, &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

namespace {
bool SequentialKind(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }
}  // namespace

bool DosHandleIsSequential(int handle) {
  struct stat st;
  return OwnHandle(handle) && fstat(handle, &st) == 0 && SequentialKind(st.st_mode);
}

bool DosNameIsSequential(std::string_view name) {
  std::string path;
  struct stat st;
  return ResolveDosName(name, path) == 0 && stat(path.c_str(), &st) == 0 && SequentialKind(st.st_mode);
}

bool DosNameIdentity(std::string_view name, uint64_t& device, uint64_t& inode) {
  std::string path;
  struct stat st;
  if (ResolveDosName(name, path) != 0 || stat(path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

uint32_t DosFileTime(int handle, int set, int time, int date) {
  if (!OwnHandle(handle)) return 6;
  // The get branch returns date and time in one word: 22639 and 28079 become 0x586F6DAF. Its date
  // is at least 33 (1 January 1980), so a result with an empty high half is an error code.
  if (set == 0) {
    struct stat st;
    if (fstat(handle, &st) != 0) return static_cast<uint32_t>(ErrorOfLastCall());
    uint16_t t, d;
    DosTimeOf(st.st_mtime, t, d);
    return (static_cast<uint32_t>(d) << 16) | t;
  }
  if (set != 1) return 1;
  const time_t t = TimeOfDosStamp(date, time);
  // DOS years begin at 1980, so -1 cannot be a real moment here and must be mktime's failure.
  if (t == static_cast<time_t>(-1)) return 13;  // invalid data
  struct timespec times[2];
  // Leaves the access time as it is; only the modification time changes.
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  if (futimens(handle, times) != 0) return static_cast<uint32_t>(ErrorOfLastCall());
  return (static_cast<uint32_t>(date & 0xFFFF) << 16) | (time & 0xFFFF);
}

int DosAttributes(std::string_view name, int set, int attributes) {
  std::string path;
  int err = ResolveDosName(name, path);
  // Multiplying moves the error above the attribute byte: error 2 becomes 512, which no attribute
  // set from AttributesOf can equal.
  if (err) return err * 256;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrorOfLastCall() * 256;
  if (set == 0) return AttributesOf(st, LastComponent(path));
  if (set != 1) return 1 * 256;
  mode_t mode = st.st_mode & 07777;
  // Only the owner's write bit changes; the other permission bits are written back as they were.
  mode = (attributes & 1) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) return ErrorOfLastCall() * 256;
  return attributes;
}

int DosCopyHandle(void* buffer, int size, int source, int destination) {
  if (!OwnHandle(source) || !OwnHandle(destination)) return 6;
  if (!buffer || size <= 0) return 8;  // no room to copy through
  // Both files continue from their current positions. DosRead caps a block at kMaxTransfer, so a
  // larger `size` just takes more rounds, and a short last block is followed by a read of 0.
  for (;;) {
    int n = DosRead(source, buffer, size);
    if (n < 0) return -n;
    if (n == 0) return 0;
    int w = DosWrite(destination, buffer, n);
    if (w < 0) return -w;
  }
}

int DosDelete(std::string_view name) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  struct stat st;
  // lstat looks at the link itself, so a symbolic link to a directory can be deleted while a real
  // directory gives error 5.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 5;
  if (unlink(path.c_str()) != 0) return ErrorOfLastCall();
  return 0;
}

int DosRename(std::string_view oldName, std::string_view newName) {
  std::string from, toDir, last, dirPath;
  int err = ResolveDosName(oldName, from);
  if (err) return err;
  struct stat fromSt;
  if (lstat(from.c_str(), &fromSt) != 0) return ErrorOfLastCall();
  // The new name keeps the case it was given; an entry equal to it ignoring
  // case that is not the file itself is in the way.
  SplitDosName(newName, toDir, last);
  // A new name that ends in a separator has no last part to rename to.
  if (last.empty()) return 3;
  // Only the directory is resolved; the last part is joined on unchanged below, which preserves
  // its letter case.
  err = ResolveDosName(toDir.empty() ? std::string_view(".") : std::string_view(toDir), dirPath);
  if (err) return err;
  std::string existing;
  std::string probe = toDir + last;
  // rename would silently replace an existing target, so the whole new name is looked up first.
  // Comparing device and inode lets a file change only its case, as from README to readme.
  if (ResolveDosName(probe, existing) == 0) {
    struct stat st;
    if (lstat(existing.c_str(), &st) == 0 &&
        !(st.st_dev == fromSt.st_dev && st.st_ino == fromSt.st_ino))
      return 80;
  }
  std::string to = dirPath;
  if (!to.empty() && to.back() != '/') to.push_back('/');
  to += last;
  if (rename(from.c_str(), to.c_str()) != 0) return ErrorOfLastCall();
  return 0;
}

int DosMakeDirectory(std::string_view name) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  if (mkdir(path.c_str(), 0777) != 0) return ErrorOfLastCall();
  return 0;
}

int DosRemoveDirectory(std::string_view name) {
  std::string path;
  int err = ResolveDosName(name, path);
  if (err) return err;
  if (rmdir(path.c_str()) != 0) return ErrorOfLastCall();
  return 0;
}

int DosChangeDirectory(std::string_view name) { return ChangeDirectory(name); }

// ---- directory search -----------------------------------------------------

uint8_t* DosGetDta() { return CurrentDta(); }
void DosSetDta(uint8_t* dta) { dos.dta = dta; }

int DosFindFirst(std::string_view rawPattern, int attributeMask) {
  uint8_t* dta = CurrentDta();
  std::string dirPart, pattern, dir;
  SplitDosName(rawPattern, dirPart, pattern);
  if (pattern.empty()) return 18;
  int err = ResolveDosName(dirPart.empty() ? std::string_view(".") : std::string_view(dirPart), dir);
  // What is missing here is the directory part, so "file not found" (2) turns into "path not
  // found" (3).
  if (err) return err == 2 ? 3 : err;
  DIR* d = opendir(dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR ? 3 : ErrorOfLastCall();

  // The slot of this record's earlier search, else a free one, else the oldest.
  int slot = -1;
  // The directory is already open at this point, so a failed call above leaves the record and its
  // earlier search usable.
  if (!SearchOf(dta, slot)) {
    slot = 0;
    for (int i = 0; i < kSearchSlots; ++i) {
      if (!dos.searches[i].used) { slot = i; break; }
      // Serials grow with each search, so the lowest one marks the oldest. Its owner's next
      // DosFindNext then gets 18.
      if (dos.searches[i].serial < dos.searches[slot].serial) slot = i;
    }
  }
  Search& s = dos.searches[slot];
  s.used = true;
  s.serial = ++dos.serial;
  s.entries.clear();
  s.next = 0;
  // Read-only and archive bits do not filter. With mask 16, ordinary files are found as well as
  // directories, but .git (18) is skipped because 18 & ~16 leaves the hidden bit.
  int allowed = attributeMask & (2 | 4 | 16);
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!DosPatternMatch(pattern, n)) continue;
    struct stat st;
    // Follows links first. A broken link is then described by itself and still listed; an entry
    // that has vanished since readdir is skipped.
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 &&
        fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    uint8_t a = AttributesOf(st, n);
    if ((a & (2 | 4 | 16)) & ~allowed) continue;
    FoundEntry f;
    f.name = std::string(n);
    f.attributes = a;
    DosTimeOf(st.st_mtime, f.time, f.date);
    // The record has 32 bits for the size, so files of 4 GiB or more show 0xFFFFFFFF rather than a
    // wrapped value.
    f.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    s.entries.push_back(std::move(f));
  }
  closedir(d);
  // readdir gives no useful order. The comparison is by bytes, so B.TXT comes before a.txt.
  std::sort(s.entries.begin(), s.entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  // Must precede NextEntry, which fills only the bytes after the mark. The record is marked even
  // when nothing matched.
  MarkDta(dta, slot, s.serial);
  return NextEntry(dta, s, slot);
}

int DosFindNext() {
  // Continues the search of whichever record is current. A caller that nests searches with
  // separate records must set the outer one again with DosSetDta first.
  uint8_t* dta = CurrentDta();
  int slot;
  Search* s = SearchOf(dta, slot);
  if (!s) return 18;
  return NextEntry(dta, *s, slot);
}

std::string DosFoundName(const uint8_t* dta) {
  if (!dta) return "";
  int slot;
  Search* s = SearchOf(dta, slot);
  // The slot supplies the full name while the search is alive. Once it has been reused, the
  // shortened name in the record is what remains, read with a bound of 13 bytes.
  if (s && s->next > 0 && s->next <= s->entries.size()) return s->entries[s->next - 1].name;
  const char* name = reinterpret_cast<const char*>(dta + kDtaName);
  return std::string(name, strnlen(name, 13));
}

// ---- drives -------------------------------------------------------------------

void DosFreeSpace(int drive, int64_t& sectorsPerCluster, int64_t& bytesPerSector,
                  int64_t& freeClusters) {
  // The failure values are set first, so the early returns below need no further work.
  sectorsPerCluster = 0xFFFF;
  bytesPerSector = 0;
  freeClusters = 0;
  std::string root;
  if (DriveRoot(drive, root) != 0) return;
  // Drive C's files live wherever the current directory is.
  const char* where = (drive == 0 || drive == 3) ? "." : root.c_str();
  struct statvfs vs;
  if (statvfs(where, &vs) != 0) return;
  // f_bavail counts in units of f_frsize; the block size stands in when that is zero.
  int64_t unit = vs.f_frsize ? static_cast<int64_t>(vs.f_frsize) : static_cast<int64_t>(vs.f_bsize);
  // A unit of 4096 becomes 8 sectors of 512 bytes. Others become one sector of the unit's own
  // size, so the product of the two values still equals the unit.
  if (unit >= 512 && unit % 512 == 0) {
    bytesPerSector = 512;
    sectorsPerCluster = unit / 512;
  } else {
    bytesPerSector = unit > 0 ? unit : 512;
    sectorsPerCluster = 1;
  }
  // Blocks available to ordinary users, without those the file system reserves for root.
  freeClusters = static_cast<int64_t>(vs.f_bavail);
}

int DosGetDirectory(int drive, std::string& path) { return DriveCurrentDirectory(drive, path); }
int DosGetDrive() { return 2; }
void DosSelectDrive(int) {}

// ---- process and system ---------------------------------------------------

int DosExitStatus() { return dos.exitStatus; }
// Code 3 with mode 1 is stored as 0x0103; higher bits of either are dropped.
void DosSetExitStatus(int code, int mode) { dos.exitStatus = (code & 0xFF) | ((mode & 0xFF) << 8); }

int DosBreakState(int set, int state) {
  // Only the low byte of `state` counts, so 256 switches it off. With `set` zero the call just
  // reads.
  if (set) dos.breakState = (state & 0xFF) ? 1 : 0;
  return dos.breakState;
}
int DosGetVerify() { return dos.verify; }
void DosSetVerify(int state) { dos.verify = (state & 0xFF) ? 1 : 0; }

// ---- print spooler ----------------------------------------------------------

int DosSpooler(int function, std::string_view rawName) {
  size_t zero = rawName.find('\0');
  std::string_view name = zero == std::string_view::npos ? rawName : rawName.substr(0, zero);
  switch (function) {
    case 0:
      return 255;
    case 1: {
      std::string path;
      int err = ResolveDosName(name, path);
      if (err) return err;
      // The copy below has no bound of its own, so this check protects the entry and leaves room
      // for its closing zero.
      if (name.size() >= kSpoolerEntry) return 12;  // does not fit an entry
      struct stat st;
      if (stat(path.c_str(), &st) != 0) return ErrorOfLastCall();
      if (!S_ISREG(st.st_mode)) return 5;
      if (access(path.c_str(), R_OK) != 0) return ErrorOfLastCall();
      if (static_cast<int>(dos.queue.size()) >= kSpoolerQueue) return 8;  // queue full
      SpoolEntry e = {};
      std::memcpy(e.name, name.data(), name.size());
      e.path = path;
      dos.queue.push_back(e);
      return 0;
    }
    case 2: {
      size_t before = dos.queue.size();
      std::string pattern(name);
      // The pattern is matched against the name as submitted, not the resolved path. Several
      // entries can go at once; 2 means none matched.
      dos.queue.erase(std::remove_if(dos.queue.begin(), dos.queue.end(),
                                     [&](const SpoolEntry& e) {
                                       return DosPatternMatch(pattern, e.name);
                                     }),
                      dos.queue.end());
      return dos.queue.size() == before ? 2 : 0;
    }
    case 3:
      dos.queue.clear();
      return 0;
    case 4: {
      // The queue is released again before returning, even if an earlier call had held it.
      dos.queueHeld = true;
      // Zero padded like the entries, so comparing all 64 bytes demands an exact match, including
      // case. A longer name fills the last byte and matches nothing.
      char sought[kSpoolerEntry] = {};
      std::memcpy(sought, name.data(), std::min<size_t>(name.size(), kSpoolerEntry));
      int place = 256;
      for (size_t i = 0; i < dos.queue.size(); ++i) {
        if (std::memcmp(dos.queue[i].name, sought, kSpoolerEntry) == 0) {
          place = static_cast<int>(i);
          break;
        }
      }
      dos.queueHeld = false;
      return place;
    }
    case 5:
      dos.queueHeld = false;
      return 0;
    default:
      dos.queueHeld = true;  // the status call holds the queue
      return 0;
  }
}

int SpoolerQueueLength() { return static_cast<int>(dos.queue.size()); }
bool SpoolerHeld() { return dos.queueHeld; }

void SpoolerPrintQueued() {
  if (dos.queueHeld) return;
  while (!dos.queue.empty()) {
    // Copied and removed before printing, so a file that no longer opens is dropped and the loop
    // moves on.
    SpoolEntry e = dos.queue.front();
    dos.queue.erase(dos.queue.begin());
    FILE* f = fopen(e.path.c_str(), "rb");
    if (!f) continue;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) PrinterWrite(std::string_view(buf, n));
    fclose(f);
    // A file that ends in the middle of a line gets a line end, so the next one starts at column
    // 1.
    if (PrinterColumn() != 1) PrinterWriteLineEnd();
  }
}

// The serial and the temporary-name counter run on, so a record marked before the reset does not
// match a search started after it.
void DosResetForTest() {
  for (size_t fd = 0; fd < dos.ownHandle.size(); ++fd)
    if (dos.ownHandle[fd]) close(static_cast<int>(fd));
  dos.ownHandle.clear();
  dos.queue.clear();
  dos.queueHeld = false;
  dos.dta = nullptr;
  for (Search& s : dos.searches) s = Search();
  dos.exitStatus = 0;
  dos.breakState = 1;
  dos.verify = 0;
}

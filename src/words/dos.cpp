// The file, directory and DOS words: directories and drives, DIR, deleting,
// renaming, copying and appending files, the directory search, a file's
// attributes, date and time, temporary files, free space, the print spooler
// and the BREAK and VERIFY switches.
//
// Failures of the words that have no result of their own (CD, MD, RD, DEL,
// REN, MOVE, DIR, the file information words) end the line with a message
// that names the file and the reason; COPY, APPEND, FINDFILE, NEXTFILE,
// TEMPFILE, FREEDISK and SPOOL give their failures as results.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "streams/streams.h"
#include "variables/trace.h"
#include "words/families.h"

namespace {

constexpr int kCopyBuffer = 4096;
constexpr int kAttrReadOnly = 1, kAttrDirectory = 16;
constexpr int kNoMoreFiles = 18;
constexpr int kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5;

// ---- arguments ---------------------------------------------------------------
bool IsNumberItem(const ArgumentItem& it) { return it.tag != kTagString; }

// (first, second): two strings in parentheses.
void TwoNames(std::string& first, std::string& second) {
  if (!Argument()) Fail("Argument error");
  std::vector<ArgumentItem> items = ArgumentItems();
  if (items.size() != 2 || IsNumberItem(items[0]) || IsNumberItem(items[1])) Fail("Argument error");
  first = items[0].text;
  second = items[1].text;
}

// DEL, REN and MOVE take a name written as a stream or macro reference.
std::string WithoutColon(std::string name) {
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  return name;
}

// The optional drive in parentheses: a letter, a letter code or a number
// (A = 1, 0 the current drive). -1 for something that names no drive.
int DriveArgument() {
  SkipBlanks();
  if (PeekChar() != '(') return 0;
  LastValueOfArgument(Argument());
  if ((core.vtype & kTypeString) && !core.str.empty()) {
    char c = core.str[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : -1;
  }
  if (!(core.vtype & kTypeNumber)) Fail("Argument error");
  const double r = RoundHalfEven(core.num);
  if (r >= 0 && r <= 26) return static_cast<int>(r);
  if (r >= 'A' && r <= 'Z') return static_cast<int>(r) - 'A' + 1;
  if (r >= 'a' && r <= 'z') return static_cast<int>(r) - 'a' + 1;
  return -1;
}

std::string DriveName(int drive) {
  if (drive == 0) drive = DosGetDrive() + 1;
  if (drive < 1 || drive > 26) return "";
  return std::string(1, static_cast<char>('A' + drive - 1)) + ":";
}

[[noreturn]] void FailInvalidDrive(int drive) {
  const std::string name = DriveName(drive);
  Fail(name.empty() ? "Invalid drive" : "Invalid drive " + name);
}

// "Cannot <what> NAME: reason".
[[noreturn]] void FailOn(const std::string& what, const std::string& name, const std::string& reason) {
  Fail("Cannot " + what + " " + name + ": " + reason);
}

// The attributes of an entry, or -error.
int EntryAttributes(const std::string& name) {
  const int a = DosAttributes(name, 0, 0);
  return a >= 256 ? -(a / 256) : a;
}

// Runs a directory search on a record of its own, so that the running
// FINDFILE search and the system's transfer area stay as they are.
struct PrivateSearch {
  uint8_t record[kDtaSize] = {};
  int First(const std::string& pattern, int mask) {
    uint8_t* saved = DosGetDta();
    DosSetDta(record);
    const int r = DosFindFirst(pattern, mask);
    DosSetDta(saved);
    return r;
  }
  int Next() {
    uint8_t* saved = DosGetDta();
    DosSetDta(record);
    const int r = DosFindNext();
    DosSetDta(saved);
    return r;
  }
  std::string Name() const { return DosFoundName(record); }
  int Attributes() const { return record[kDtaAttribute]; }
  int Field16(int at) const { return record[at] | (record[at + 1] << 8); }
  uint32_t Size() const {
    return record[kDtaSize32] | (record[kDtaSize32 + 1] << 8) | (record[kDtaSize32 + 2] << 16) |
           (static_cast<uint32_t>(record[kDtaSize32 + 3]) << 24);
  }
};

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string DateText(int date) {
  return TwoDigits((date >> 5) & 15) + "-" + TwoDigits(date & 31) + "-" +
         std::to_string(((date >> 9) & 127) + 1980);
}

std::string TimeText(int time, bool seconds) {
  std::string t = TwoDigits((time >> 11) & 31) + ":" + TwoDigits((time >> 5) & 63);
  if (seconds) t += ":" + TwoDigits((time & 31) * 2);
  return t;
}

// ---- directories and drives ------------------------------------------------
// A failure of CD or RD on something that is there but is no directory.
std::string DirectoryReason(const std::string& name, int code) {
  if (code == kPathNotFound || code == kFileNotFound) {
    const int a = EntryAttributes(name);
    if (a >= 0 && !(a & kAttrDirectory)) return "not a directory";
    return DosErrorText(kPathNotFound);
  }
  return DosErrorText(code);
}

Flow CD() {
  const std::string name = TextArgument();
  if (int err = DosChangeDirectory(name)) FailOn("change directory to", name, DirectoryReason(name, err));
  return Flow::Next;
}

Flow MD() {
  const std::string name = TextArgument();
  // A missing entry on the way is a path that is not there.
  if (int err = DosMakeDirectory(name)) {
    FailOn("make directory", name, DosErrorText(err == kFileNotFound ? kPathNotFound : err));
  }
  return Flow::Next;
}

Flow RD() {
  const std::string name = TextArgument();
  const int a = EntryAttributes(name);
  if (a < 0) FailOn("remove directory", name, DirectoryReason(name, -a));
  if (!(a & kAttrDirectory)) FailOn("remove directory", name, "not a directory");
  // Linux would let the current directory go and leave the program in a
  // directory that no longer exists; DOS refuses it.
  if (DosIsCurrentDirectory(name)) FailOn("remove directory", name, "it is the current directory");
  if (int err = DosRemoveDirectory(name)) {
    FailOn("remove directory", name,
           DosDirectoryHasEntries(name) ? std::string("not empty") : DosErrorText(err));
  }
  return Flow::Next;
}

Flow CDIR() {
  const int drive = DriveArgument();
  std::string path;
  if (drive < 0 || DosGetDirectory(drive, path) != 0) FailInvalidDrive(drive);
  return ProduceString(DriveName(drive) + "\\" + path);
}

Flow CDRIVE() {
  const bool number = scan.suffix == 1;
  const int drive = DosGetDrive();  // 0 = A
  if (number) {
    SetNumber(drive + 1);
  } else {
    SetString(std::string(1, static_cast<char>('A' + drive)));
  }
  ArgRecord().assign(1, static_cast<char>(kTargetCdrive));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

// A string selects its first letter (A = drive 0), a number n drive n - 1.
void AssignCdrive(const std::string&, int&) {
  int drive = -1;  // 1 = A
  if (core.vtype & kTypeString) {
    if (!core.str.empty()) {
      char c = core.str[0];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c >= 'A' && c <= 'Z') drive = c - 'A' + 1;
    }
  } else {
    const double r = RoundHalfEven(core.num);
    if (r >= 1 && r <= 26) drive = static_cast<int>(r);
  }
  std::string root;
  if (drive < 1 || DriveRoot(drive, root) != 0) FailInvalidDrive(drive);
  // The current drive is always C: selecting another one must not look done.
  if (drive != DosGetDrive() + 1) {
    Fail("Cannot select drive " + DriveName(drive) + " the current drive is always " + DriveName(0));
  }
  DosSelectDrive(drive - 1);
  if (TraceOn()) {
    if (core.vtype & kTypeString) {
      TraceAssignmentString("CDrive", core.str);
    } else {
      TraceAssignmentNumber("CDrive", core.num);
    }
  }
}

Flow FREEDISK() {
  const int drive = DriveArgument();
  if (drive < 0) return ProduceNumber(-1);
  int64_t perCluster, perSector, clusters;
  DosFreeSpace(drive, perCluster, perSector, clusters);
  if (perCluster == 0xFFFF) return ProduceNumber(-1);
  return ProduceNumber(static_cast<double>(perCluster) * static_cast<double>(perSector) *
                       static_cast<double>(clusters));
}

// ---- DIR -----------------------------------------------------------------------
// The pattern DIR searches: everything for "", a drive or a directory.
std::string DirPattern(const std::string& given) {
  if (given.empty()) return "*.*";
  const char last = given.back();
  if (last == '\\' || last == '/' || (given.size() == 2 && last == ':')) return given + "*.*";
  if (!HasWildcards(given)) {
    const int a = EntryAttributes(given);
    if (a >= 0 && (a & kAttrDirectory)) return given + "\\*.*";
  }
  return given;
}

int DriveOfName(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  }
  return 0;
}

void WriteLine(const std::string& line) {
  OutText(line);
  OutLineEnd();
}

// Name, size or <DIR>, date and time, one entry a line; then the count of
// files with their bytes, and the count of directories with the free bytes.
// The lines go out at the cursor and the window scrolls them.
Flow DIR() {
  const std::string given = TextArgument();
  const std::string pattern = DirPattern(given);
  PrivateSearch search;
  int r = search.First(pattern, kAttrDirectory);
  if (r != 0 && r != kNoMoreFiles && r != kFileNotFound) {
    FailOn("list", given.empty() ? pattern : given, DosErrorText(r));
  }
  std::string dirPart, last, shown;
  SplitDosName(pattern, dirPart, last);
  if (DosFullName(dirPart.empty() ? std::string(".") : dirPart, shown) != 0) shown = dirPart;

  if (ConCursorCol() != 1) OutLineEnd();
  WriteLine(" Directory of " + shown);
  WriteLine("");
  int files = 0, dirs = 0;
  double bytes = 0;
  char buf[96];
  for (; r == 0; r = search.Next()) {
    std::string name = search.Name();
    if (name.size() < 24) name.resize(24, ' ');
    const bool dir = search.Attributes() & kAttrDirectory;
    if (dir) {
      ++dirs;
      std::snprintf(buf, sizeof buf, " %-10s", "<DIR>");
    } else {
      ++files;
      bytes += search.Size();
      std::snprintf(buf, sizeof buf, " %10lu", static_cast<unsigned long>(search.Size()));
    }
    WriteLine(name + buf + "  " + DateText(search.Field16(kDtaDate)) + "  " +
              TimeText(search.Field16(kDtaTime), false));
  }
  if (files + dirs == 0) WriteLine("File not found");
  int64_t perCluster, perSector, clusters;
  DosFreeSpace(DriveOfName(pattern), perCluster, perSector, clusters);
  const double free = perCluster == 0xFFFF ? 0
                      : static_cast<double>(perCluster) * static_cast<double>(perSector) *
                            static_cast<double>(clusters);
  std::snprintf(buf, sizeof buf, "%9d file(s) %15.0f bytes", files, bytes);
  WriteLine(buf);
  std::snprintf(buf, sizeof buf, "%9d dir(s)  %15.0f Bytes free", dirs, free);
  WriteLine(buf);
  return Flow::Next;
}

// ---- files ---------------------------------------------------------------------
// Deletes one file named without wildcards: 0 or the reason.
std::string DeleteOne(const std::string& name) {
  const int a = EntryAttributes(name);
  if (a < 0) return DosErrorText(-a);
  if (a & kAttrDirectory) return "it is a directory";
  if (a & kAttrReadOnly) return "read-only";
  if (int err = DosDelete(name)) return DosErrorText(err);
  return "";
}

Flow DEL() {
  const std::string name = WithoutColon(TextArgument());
  FlushStreams();
  if (!HasWildcards(name)) {
    const int a = EntryAttributes(name);
    if (a == -kFileNotFound) Fail("File not found: " + name);
    const std::string reason = DeleteOne(name);
    if (!reason.empty()) FailOn("delete", name, reason);
    return Flow::Next;
  }
  // Every match is deleted that can be; the first one that could not be is
  // reported.
  PrivateSearch search;
  int r = search.First(name, 0);
  if (r == kNoMoreFiles || r == kFileNotFound) Fail("File not found: " + name);
  if (r != 0) FailOn("delete", name, DosErrorText(r));
  std::string dirPart, last;
  SplitDosName(name, dirPart, last);
  std::vector<std::string> matches;
  for (; r == 0; r = search.Next()) matches.push_back(dirPart + search.Name());
  std::string failedName, failedReason;
  for (const std::string& m : matches) {
    const std::string reason = DeleteOne(m);
    if (!reason.empty() && failedName.empty()) {
      failedName = m;
      failedReason = reason;
    }
  }
  if (!failedName.empty()) FailOn("delete", failedName, failedReason);
  return Flow::Next;
}

Flow Rename(const char* verb) {
  std::string from, to;
  TwoNames(from, to);
  from = WithoutColon(from);
  to = WithoutColon(to);
  FlushStreams();
  const int a = EntryAttributes(from);
  if (a < 0) FailOn(verb, from, DosErrorText(-a));
  // The source is there, so a missing entry is on the destination's path.
  if (int err = DosRename(from, to)) {
    if (err == kFileNotFound) err = kPathNotFound;
    FailOn(verb, from + " to " + to, err == 80 ? to + " already exists" : DosErrorText(err));
  }
  return Flow::Next;
}

Flow REN() { return Rename("rename"); }
Flow MOVE() { return Rename("move"); }

// COPY and APPEND: 0, or the DOS error code. A destination that is the
// source itself (through any name) is refused before it is opened, so the
// file is never emptied or read while it grows.
int CopyFile(const std::string& from, const std::string& to, bool append) {
  FlushStreams();
  const int in = DosOpen(from, 0);
  if (in < 0) return -in;
  // Nor is a directory a file to replace or to append to.
  const int target = EntryAttributes(to);
  if (DosSameFile(in, to) || (target >= 0 && (target & kAttrDirectory))) {
    DosClose(in);
    return kAccessDenied;
  }
  const int out = append ? DosOpen(to, 1) : DosCreate(to, 0);
  if (out < 0) {
    DosClose(in);
    // Creating fails on a missing entry only when a directory is missing.
    return !append && out == -kFileNotFound ? kPathNotFound : -out;
  }
  int result = 0;
  if (append) {
    const int64_t end = DosSeek(out, 2, 0);
    if (end < 0) result = static_cast<int>(-end);
  }
  if (result == 0) {
    static char buffer[kCopyBuffer];
    result = DosCopyHandle(buffer, kCopyBuffer, in, out);
  }
  DosClose(in);
  const int closed = DosClose(out);
  return result ? result : closed;
}

Flow COPY() {
  std::string from, to;
  TwoNames(from, to);
  return ProduceNumber(CopyFile(from, to, false));
}

Flow APPEND() {
  std::string from, to;
  TwoNames(from, to);
  return ProduceNumber(CopyFile(from, to, true));
}

// ---- the directory search ------------------------------------------------------
// One record from FINDFILE to the NEXTFILE calls after it; the system's own
// transfer area is put back around each call.
uint8_t (&searchRecord)[kDtaSize] = interp.searchRecord;

Flow FoundResult(int r) {
  return ProduceString(r == 0 ? DosFoundName(searchRecord) : std::string());
}

Flow FINDFILE() {
  std::string pattern;
  int attribute = 0;
  if (Argument()) {
    std::vector<ArgumentItem> items = ArgumentItems();
    if (items.empty()) Fail("Argument error");
    size_t k = items.size() - 1;
    if (IsNumberItem(items[k])) {
      attribute = Round16(items[k].number);
      if (k == 0) Fail("Argument error");
      --k;
    }
    if (IsNumberItem(items[k])) Fail("Argument error");
    pattern = items[k].text;
  } else {
    if (!(core.vtype & kTypeString)) Fail("Argument error");
    pattern = core.str;
  }
  std::memset(searchRecord, 0, sizeof searchRecord);
  uint8_t* saved = DosGetDta();
  DosSetDta(searchRecord);
  const int r = DosFindFirst(pattern, attribute);
  DosSetDta(saved);
  return FoundResult(r);
}

Flow NEXTFILE() {
  uint8_t* saved = DosGetDta();
  DosSetDta(searchRecord);
  const int r = DosFindNext();
  DosSetDta(saved);
  return FoundResult(r);
}

// ---- a file's attributes, date and time ----------------------------------------
// A file argument: a name, or a stream number standing for the file open on
// that stream.
std::string FileArgument() {
  LastValueOfArgument(Argument());
  std::string name;
  if ((core.vtype & kTypeString) && !(core.vtype == kTypeBoth && core.str.empty())) {
    name = core.str;
  } else if (core.vtype & kTypeNumber) {
    const double r = RoundHalfEven(core.num);
    const int n = r >= 1 && r <= 32767 ? static_cast<int>(r) : 0;
    if (!ValidStreamNumber(n)) Fail("Bad stream number");
    if (StreamMode(n) == 0) Fail("File mode error");
    name = WithoutColon(StreamName(n));
  } else {
    Fail("Argument error");
  }
  // What a stream has buffered reaches the file first, so that its date is
  // the date of its data and no later write undoes a new one.
  FlushStreams();
  return name;
}

// The origin record of FATTR, FDATE, FTIME and TOUCH: the name as a string
// item, then the code.
void FileRecord(const std::string& name, uint8_t code) {
  std::string& rec = ArgRecord();
  rec.clear();
  AppendStringItem(rec, name);
  rec.push_back(static_cast<char>(code));
}

std::string RecordName(const std::string& list, int& pos) {
  if (pos < 1 || static_cast<uint8_t>(list[pos - 1]) != kTagString) Fail("Assignment error");
  --pos;
  const int len = static_cast<uint16_t>(TargetField16(list, pos));
  if (len > pos) Fail("Assignment error");
  pos -= len;
  return list.substr(pos, len);
}

// The date and time of the entry, or the failure with the reason.
void StampOf(const std::string& name, const char* what, int& date, int& time) {
  int err = HasWildcards(name) ? kFileNotFound : DosEntryStamp(name, date, time);
  if (err) FailOn(what, name, DosErrorText(err));
}

void SetStamp(const std::string& name, const char* what, int date, int time) {
  int err = HasWildcards(name) ? kFileNotFound : DosSetEntryStamp(name, date, time);
  if (err) FailOn(what, name, DosErrorText(err));
}

Flow FileWord(uint8_t code) {
  const std::string name = FileArgument();
  FileRecord(name, code);
  if (TakeAssignmentMark()) return Flow::Next;
  if (code == kTargetFattr) {
    const int a = HasWildcards(name) ? -kFileNotFound : EntryAttributes(name);
    if (a < 0) FailOn("read the attributes of", name, DosErrorText(-a));
    SetNumber(a);
  } else {
    int date = 0, time = 0;
    StampOf(name, code == kTargetFdate ? "read the date of" : "read the time of", date, time);
    SetString(code == kTargetFdate ? DateText(date) : TimeText(time, true));
  }
  return ValueProduced();
}

Flow FATTR() { return FileWord(kTargetFattr); }
Flow FDATE() { return FileWord(kTargetFdate); }
Flow FTIME() { return FileWord(kTargetFtime); }

// Characters from..to (1-based) of a text read as an unsigned number; -1
// when they are not all digits.
int DigitsAt(std::string_view s, size_t from, size_t to) {
  if (to > s.size()) return -1;
  int v = 0;
  for (size_t i = from - 1; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

void AssignFattr(const std::string& list, int& pos) {
  const std::string name = RecordName(list, pos);
  const int attributes = Round16(core.num) & 0xFF;
  const int r = HasWildcards(name) ? kFileNotFound * 256 : DosAttributes(name, 1, attributes);
  if (r >= 256) FailOn("set the attributes of", name, DosErrorText(r / 256));
  TraceAssignmentNumber("FAttr " + name, attributes);
}

// mm-dd-yyyy, inside the years a DOS date holds.
void AssignFdate(const std::string& list, int& pos) {
  const std::string name = RecordName(list, pos);
  const std::string_view t = core.str;
  const int m = DigitsAt(t, 1, 2), d = DigitsAt(t, 4, 5), y = DigitsAt(t, 7, 10);
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (t.size() != 10 || m < 1 || m > 12 || y < 1980 || y > 2107 || d < 1 || d > kDays[m - 1] ||
      (m == 2 && d == 29 && !leap)) {
    Fail("Invalid date");
  }
  int date = 0, time = 0;
  StampOf(name, "set the date of", date, time);
  date = ((y - 1980) << 9) | (m << 5) | d;
  SetStamp(name, "set the date of", date, time);
  TraceAssignmentString("FDate " + name, DateText(date));
}

// hh:mm:ss (or hh:mm); a DOS time keeps the seconds in 2-second steps.
void AssignFtime(const std::string& list, int& pos) {
  const std::string name = RecordName(list, pos);
  const std::string_view t = core.str;
  const int h = DigitsAt(t, 1, 2), m = DigitsAt(t, 4, 5);
  const int s = t.size() == 5 ? 0 : DigitsAt(t, 7, 8);
  if ((t.size() != 8 && t.size() != 5) || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
    Fail("Invalid time");
  }
  int date = 0, time = 0;
  StampOf(name, "set the time of", date, time);
  time = (h << 11) | (m << 5) | (s / 2);
  SetStamp(name, "set the time of", date, time);
  TraceAssignmentString("FTime " + name, TimeText(time, true));
}

// The program's clock, never the machine's.
void TouchFile(const std::string& name) {
  const ClockReading c = ClockNow();
  if (c.year < 1980 || c.year > 2107) FailOn("touch", name, "the clock is outside 1980 to 2107");
  const int date = ((c.year - 1980) << 9) | (c.month << 5) | c.day;
  const int time = (c.hour << 11) | (c.minute << 5) | (c.second / 2);
  SetStamp(name, "touch", date, time);
}

void AssignTouch(const std::string& list, int& pos) { TouchFile(RecordName(list, pos)); }

Flow TOUCH() {
  TouchFile(FileArgument());
  return Flow::Next;
}

// ---- temporary files, spooler, switches ----------------------------------------
// The full name of a new file made with an exclusive create; on failure ""
// with the error code in the numeric register.
Flow TEMPFILE() {
  std::string path = TextArgument();
  const int handle = DosCreateTemp(path, 0);
  if (handle < 0) {
    // A missing entry is the directory itself.
    core.num = handle == -kFileNotFound ? kPathNotFound : -handle;
    core.str.clear();
    core.vtype = kTypeString;
    return ValueProduced();
  }
  DosClose(handle);
  std::string full;
  if (DosFullName(path, full) != 0) full = path;
  core.num = 0;
  core.str = full;
  core.vtype = kTypeString;
  return ValueProduced();
}

// (file name, function) or (function): 0, 3, 5 and 6 alone, 1, 2 and 4 with
// the name; any other function -1 without a call.
Flow SPOOL() {
  std::string name;
  double function;
  if (Argument()) {
    std::vector<ArgumentItem> items = ArgumentItems();
    if (items.empty() || !IsNumberItem(items.back())) Fail("Argument error");
    function = items.back().number;
    if (items.size() >= 2 && !IsNumberItem(items[items.size() - 2])) name = items[items.size() - 2].text;
  } else {
    if (!(core.vtype & kTypeNumber)) Fail("Argument error");
    function = core.num;
  }
  const int f = Round16(function);
  switch (f) {
    case 0: case 3: case 5: case 6:
      return ProduceNumber(DosSpooler(f, ""));
    case 1: case 2: case 4:
      return ProduceNumber(DosSpooler(f, name));
    default:
      return ProduceNumber(-1);
  }
}

Flow Switch(uint8_t code, int state) {
  SetNumber(state);
  ArgRecord().assign(1, static_cast<char>(code));
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

Flow BREAK() { return Switch(kTargetBreak, BreakEnabled() ? 1 : 0); }
Flow VERIFY() { return Switch(kTargetVerify, DosGetVerify()); }

void AssignBreak(const std::string&, int&) {
  SetBreakEnabled(core.num != 0);
  TraceAssignmentNumber("BREAK", BreakEnabled() ? 1 : 0);
}

void AssignVerify(const std::string&, int&) {
  DosSetVerify(core.num != 0 ? 1 : 0);
  TraceAssignmentNumber("VERIFY", DosGetVerify());
}
}  // namespace

constexpr WordEntry kDosWords[] = {
    {"CD", CD}, {"MD", MD}, {"RD", RD}, {"CDIR", CDIR}, {"CDRIVE", CDRIVE}, {"DIR", DIR},
    {"FREEDISK", FREEDISK}, {"DEL", DEL}, {"REN", REN}, {"MOVE", MOVE}, {"COPY", COPY},
    {"APPEND", APPEND}, {"FINDFILE", FINDFILE}, {"NEXTFILE", NEXTFILE}, {"FATTR", FATTR},
    {"FDATE", FDATE}, {"FTIME", FTIME}, {"TOUCH", TOUCH}, {"TEMPFILE", TEMPFILE}, {"SPOOL", SPOOL},
    {"BREAK", BREAK}, {"VERIFY", VERIFY},
};

WordFamily DosWords() { return kDosWords; }

void InstallDosWords() {
  SetTargetAction(kTargetCdrive, AssignCdrive);
  SetTargetAction(kTargetTouch, AssignTouch);
  SetTargetAction(kTargetFdate, AssignFdate);
  SetTargetAction(kTargetFtime, AssignFtime);
  SetTargetAction(kTargetFattr, AssignFattr);
  SetTargetAction(kTargetBreak, AssignBreak);
  SetTargetAction(kTargetVerify, AssignVerify);
}

// The stream table, the buffered files under it, text streams and the
// whole-file transfer.
#include "streams/streams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/driver.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/state.h"
#include "editors/picture.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/outcome.h"
#include "streams/stream_internal.h"

StreamTable streamTable;

namespace {
constexpr size_t kChunk = 32768;
constexpr size_t kWriteLimit = 65536;   // pending bytes before they go out
constexpr const char* kLineEnd = "\r\n";

StreamTable& st = streamTable;
uint64_t sharedWrites = 0;  // writes that reached a file open in more than one stream

std::string FileNameOf(std::string_view name) {
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  return std::string(name);
}

// Sends the pending writes to the file: 0, or the DOS error. What could not
// be written is dropped, so a full disk is reported once.
int FlushWrites(FileBuffer& f) {
  if (f.writeBuf.empty()) return 0;
  if (!f.sequential && f.osPos != f.writeStart) {
    int64_t r = DosSeek(f.handle, 0, f.writeStart);
    if (r < 0) {
      f.writeBuf.clear();
      return static_cast<int>(-r);
    }
    f.osPos = r;
  }
  // The whole buffer in one call (it holds well under kWriteLimit plus one line).
  size_t done = 0;
  while (done < f.writeBuf.size()) {
    int n = static_cast<int>(std::min<size_t>(f.writeBuf.size() - done, size_t{1} << 30));
    int w = DosWrite(f.handle, f.writeBuf.data() + done, n);
    if (w < 0) {
      f.writeBuf.clear();
      f.osPos = -1;
      return -w;
    }
    done += static_cast<size_t>(w);
    f.osPos += w;
  }
  f.writeBuf.clear();
  if (f.shared) sharedWrites++;
  return 0;
}

void FlushOrFail(int number) {
  Stream& s = StreamAt(number);
  int err = FlushWrites(s.file);
  if (err) FailFile("write", s.name, err);
}

bool SameFile(const FileBuffer& a, const FileBuffer& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Before a stream uses a file that other streams have open too: their
// pending writes go to the file first, and what this stream read ahead is
// dropped when the file changed since.
void SyncShared(int number) {
  FileBuffer& f = StreamAt(number).file;
  for (int k = 1; k <= st.count; k++) {
    Stream& o = StreamAt(k);
    if (k == number || !o.open || !SameFile(o.file, f)) continue;
    if (!o.file.writeBuf.empty()) FlushOrFail(k);
    if (o.file.length > f.length) f.length = o.file.length;
  }
  if (f.seenWrites != sharedWrites) {
    f.readBuf.clear();
    f.seenWrites = sharedWrites;
  }
}

// Makes the read-ahead buffer hold the byte at the position; false at the end.
bool Fill(int number) {
  Stream& s = StreamAt(number);
  FileBuffer& f = s.file;
  if (f.shared) SyncShared(number);
  if (f.pos >= f.readStart && f.pos < f.readStart + static_cast<int64_t>(f.readBuf.size())) return true;
  FlushOrFail(number);
  if (!f.sequential && f.osPos != f.pos) {
    int64_t r = DosSeek(f.handle, 0, f.pos);
    if (r < 0) FailFile("read", s.name, static_cast<int>(-r));
    f.osPos = r;
  }
  f.readBuf.resize(kChunk);
  int n = DosRead(f.handle, f.readBuf.data(), static_cast<int>(kChunk));
  if (n < 0) {
    f.readBuf.clear();
    FailFile("read", s.name, -n);
  }
  f.readBuf.resize(static_cast<size_t>(n));
  f.readStart = f.pos;
  f.osPos += n;
  if (f.osPos > f.length) f.length = f.osPos;
  return n > 0;
}

int GetByte(int number) {
  if (!Fill(number)) return -1;
  FileBuffer& f = StreamAt(number).file;
  return static_cast<unsigned char>(f.readBuf[static_cast<size_t>(f.pos++ - f.readStart)]);
}

int PeekByte(int number) {
  if (!Fill(number)) return -1;
  FileBuffer& f = StreamAt(number).file;
  return static_cast<unsigned char>(f.readBuf[static_cast<size_t>(f.pos - f.readStart)]);
}

// A line end after a carriage return: the line feed that may follow.
void TakeLineFeedAfterReturn(int number) {
  if (PeekByte(number) == 10) GetByte(number);
}

// The first return or line feed in [begin, end), or end: one pass over the
// bytes, 16 at a time.
const char* LineEnd(const char* begin, const char* end) {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; p++)
    if (*p == 13 || *p == 10) return p;
  return end;
}

// One line: up to a carriage return or a line feed (a return followed by a
// line feed is one line end), which is consumed.
// The read-ahead buffer is searched for the line end a stretch at a time.
void ReadLineInto(int number, std::string& line) {
  line.clear();
  while (Fill(number)) {
    FileBuffer& f = StreamAt(number).file;
    const char* begin = f.readBuf.data() + (f.pos - f.readStart);
    const char* end = f.readBuf.data() + f.readBuf.size();
    const char* p = LineEnd(begin, end);
    const size_t n = static_cast<size_t>(p - begin);
    if (line.size() + n > kMaxString) {
      // The byte after the longest line is taken, then the report.
      f.pos += static_cast<int64_t>(kMaxString - line.size()) + 1;
      Fail("Line too long in " + StreamAt(number).name);
    }
    line.append(begin, n);
    f.pos += static_cast<int64_t>(n);
    if (p < end) {
      f.pos++;
      if (*p == 13) {
        // A line feed still in the buffer is taken here; at its end the
        // next stretch is read first.
        if (p + 1 < end) {
          if (p[1] == 10) f.pos++;
        } else {
          TakeLineFeedAfterReturn(number);
        }
      }
      break;
    }
  }
}

// The line at the position when it lies whole in the read-ahead buffer with
// its line end (a return's line feed included): a view into the buffer, the
// position past the line end. Otherwise nothing is taken and false comes back.
bool LineAtPosition(FileBuffer& f, std::string_view& line) {
  const char* begin = f.readBuf.data() + (f.pos - f.readStart);
  const char* end = f.readBuf.data() + f.readBuf.size();
  const char* p = LineEnd(begin, end);
  const size_t n = static_cast<size_t>(p - begin);
  if (p == end || n > kMaxString || (*p == 13 && p + 1 == end)) return false;
  line = std::string_view(begin, n);
  f.pos += static_cast<int64_t>(n) + 1;
  if (*p == 13 && p[1] == 10) f.pos++;
  return true;
}

bool LineInBuffer(int number, std::string_view& line) {
  if (!Fill(number)) return false;
  return LineAtPosition(StreamAt(number).file, line);
}

std::string ReadLine(int number) {
  std::string line;
  ReadLineInto(number, line);
  return line;
}

// One data item: blanks skipped; a quoted item runs to the next quote;
// otherwise to the next comma or line end, trailing blanks removed. The
// comma or line end that ends it is consumed.
std::string ReadDataItem(int number) {
  int c;
  while ((c = PeekByte(number)) == ' ' || c == '\t') GetByte(number);
  std::string item;
  bool quoted = false;
  if (c == '"') {
    quoted = true;
    GetByte(number);
    while ((c = GetByte(number)) >= 0 && c != '"') {
      if (item.size() >= kMaxString) Fail("Line too long in " + StreamAt(number).name);
      item.push_back(static_cast<char>(c));
    }
    while ((c = PeekByte(number)) == ' ' || c == '\t') GetByte(number);
  }
  for (;;) {
    c = GetByte(number);
    if (c < 0 || c == ',' || c == 10) break;
    if (c == 13) {
      TakeLineFeedAfterReturn(number);
      break;
    }
    if (quoted) continue;  // text between a closing quote and the separator
    if (item.size() >= kMaxString) Fail("Line too long in " + StreamAt(number).name);
    item.push_back(static_cast<char>(c));
  }
  if (!quoted) {
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
  }
  return item;
}

// (A blank after the text would end the number as the end of the text does.)
double LenientNumber(const std::string& line) {
  size_t pos = 0;
  return ReadNumberLenient(line, pos);
}

void ReportQuietly(const Stream& s, int err) {
  if (!err) return;
  std::fprintf(stderr, "qz: cannot write %s: %s\n", s.name.c_str(), DosErrorText(err).c_str());
  NoteDataLost();
}

void CloseQuietly(Stream& s) {
  if (!s.open) return;
  ReportQuietly(s, FlushWrites(s.file));
  DosClose(s.file.handle);
  s.open = false;
  s.file = FileBuffer{};
  st.openCount--;
}

// The open stream that makes room for another file: the lowest-numbered one
// other than `except`, never a pipe or device (closing one would lose what it
// read ahead, or end the reader at its other end); 0 when there is none, and
// the file is then opened beyond the table's limit.
int StreamToSuspend(int except) {
  for (int k = 1; k <= st.count; k++) {
    const Stream& o = st.streams[static_cast<size_t>(k)];
    if (k != except && o.open && !o.file.sequential) return k;
  }
  return 0;
}

// Closes the file, keeping the definition and the position: 0, or the DOS
// error of writing out what was buffered.
int TrySuspend(int number) {
  Stream& s = StreamAt(number);
  if (!s.open) return 0;
  int err = FlushWrites(s.file);
  s.savedPos = static_cast<double>(s.file.pos) + 1;
  DosClose(s.file.handle);
  s.file = FileBuffer{};
  s.open = false;
  st.openCount--;
  return err;
}

// A handle on the file as the mode needs it, or -error.
int OpenForMode(int mode, const std::string& name) {
  int h;
  if (mode == 0) {
    h = DosCreate(name, 0);
  } else if (mode <= kModeRandom) {
    h = DosOpen(name, 2);
    if (h == -2) h = DosCreate(name, 0);
  } else if (mode < kModeOutput) {
    h = DosOpen(name, 0);
  } else {
    h = DosOpen(name, 1);
    if (h == -2) h = DosCreate(name, 0);
  }
  return h;
}

// Opens the stream's file: 0, or the DOS error.
int TryOpen(int number) {
  Stream& s = StreamAt(number);
  if (s.open) return 0;
  if (st.openCount >= st.openLimit) {
    if (int k = StreamToSuspend(number)) SuspendStream(k, "");
  }
  const std::string name = FileNameOf(s.name);
  // Another stream's writes to this file come before this stream's use of
  // it (an output stream empties it only after them).
  uint64_t device, inode;
  if (DosNameIdentity(name, device, inode)) {
    for (int k = 1; k <= st.count; k++) {
      FileBuffer& o = StreamAt(k).file;
      if (k == number || !StreamAt(k).open || o.device != device || o.inode != inode) continue;
      if (int err = FlushWrites(o)) return err;
    }
  }
  int h;
  for (;;) {
    h = OpenForMode(s.mode, name);
    if (h != -4) break;
    // The system allows fewer open files than the table (ulimit -n): the
    // lowest-numbered open stream makes room, as at the table's own limit.
    const int k = StreamToSuspend(number);
    if (k == 0) break;
    SuspendStream(k, "");
  }
  if (h < 0) return -h;
  s.file = FileBuffer{};
  s.file.handle = h;
  s.file.sequential = DosHandleIsSequential(h);
  // Sharing keeps the positioned views of one file in step; a pipe has no
  // positions, and its read-ahead must never be dropped.
  if (!s.file.sequential && DosHandleIdentity(h, s.file.device, s.file.inode)) {
    for (int k = 1; k <= st.count; k++) {
      FileBuffer& o = StreamAt(k).file;
      if (k == number || !StreamAt(k).open || o.sequential || !SameFile(o, s.file)) continue;
      o.shared = s.file.shared = true;
      o.readBuf.clear();
    }
  }
  s.file.seenWrites = sharedWrites;
  if (s.file.sequential) {
    // The position goes on counting the bytes that passed.
    s.file.pos = s.savedPos > 0 ? static_cast<int64_t>(s.savedPos) - 1 : 0;
    s.file.osPos = s.file.length = s.file.readStart = s.file.pos;
    s.open = true;
    st.openCount++;
    return 0;
  }
  int64_t len = DosSeek(h, 2, 0);
  if (len < 0) {
    DosClose(h);
    s.file = FileBuffer{};
    return static_cast<int>(-len);
  }
  s.file.length = len;
  s.file.osPos = len;
  // Writing streams go on at the end the file has now, whatever was
  // appended to it since they were defined or suspended.
  if (s.mode >= kModeOutput) s.savedPos = static_cast<double>(len) + 1;
  s.open = true;
  st.openCount++;
  s.file.pos = s.savedPos > 0 ? static_cast<int64_t>(s.savedPos) - 1 : 0;
  return 0;
}

// Puts a random stream's record buffer into its file's pending writes
// without any report (the end of the program, clearing the table).
void QueueRecordQuietly(int number) {
  Stream& s = StreamAt(number);
  if (s.mode != kModeRandom || s.record.empty() || s.currentRecord == 0) return;
  if (!s.open) {
    if (st.openCount >= st.openLimit) {
      if (int k = StreamToSuspend(number)) ReportQuietly(StreamAt(k), TrySuspend(k));
    }
    if (TryOpen(number) != 0 || s.file.sequential) return;
  }
  FileBuffer& f = s.file;
  FlushWrites(f);
  f.readBuf.clear();
  f.writeStart = static_cast<int64_t>((s.currentRecord - 1) * static_cast<double>(s.record.size()));
  f.writeBuf = s.record;
  const int64_t end = f.writeStart + static_cast<int64_t>(f.writeBuf.size());
  if (end > f.length) f.length = end;
}

// Room for a file opened outside the table (whole-file transfer).
void MakeRoomForOneFile() {
  if (st.openCount < st.openLimit) return;
  if (int k = StreamToSuspend(0)) SuspendStream(k, "");
}

void FlushAllOrFail() {
  for (int k = 1; k <= st.count; k++)
    if (st.streams[k].open) FlushOrFail(k);
}

void CheckNumber(int number) {
  if (!ValidStreamNumber(number)) Fail("Bad stream number");
}
}  // namespace

// ---- shared helpers --------------------------------------------------------------
std::string TwoBytes(int v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xFF);
  s[1] = static_cast<char>((v >> 8) & 0xFF);
  return s;
}

int FromTwoBytes(std::string_view s, size_t at) {
  if (at + 2 > s.size()) return 0;
  return static_cast<int16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::string UpperName(std::string_view name) {
  std::string up(name);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return up;
}

void RemoveDefinition(int number) {
  Stream& s = StreamAt(number);
  CloseQuietly(s);
  TableRemoveAll(st.nameIndex, s.name, TwoBytes(number), FindMode::Exact);
  RemoveBufferVariables(number);
  s = Stream{};
}

void DiscardStream(int number) {
  if (ValidStreamNumber(number) && !StreamAt(number).name.empty()) RemoveDefinition(number);
}

void FailFile(const char* what, std::string_view name, int dosError) {
  std::string msg = "Cannot ";
  msg += what;
  msg += ' ';
  msg += FileNameOf(name);
  msg += ": ";
  msg += DosErrorText(dosError);
  if (std::strcmp(what, "write") == 0) NoteDataLost();
  Fail(msg);
}

void FailNotPositionable(std::string_view name) {
  Fail("Cannot position " + FileNameOf(name) + ": a pipe or device is read and written in order");
}

namespace {
// Adds `data` and then `tail` at the position of an open stream to its
// pending writes (those that lie elsewhere go to the file first).
void AppendPending(int number, std::string_view data, std::string_view tail) {
  FileBuffer& f = StreamAt(number).file;
  f.readBuf.clear();
  if (!f.writeBuf.empty() && f.writeStart + static_cast<int64_t>(f.writeBuf.size()) != f.pos) FlushOrFail(number);
  if (f.writeBuf.empty()) f.writeStart = f.pos;
  f.writeBuf.append(data);
  for (char c : tail) f.writeBuf.push_back(c);  // a line end: no copy call
  f.pos += static_cast<int64_t>(data.size() + tail.size());
  if (f.pos > f.length) f.length = f.pos;
  if (f.writeBuf.size() >= kWriteLimit) FlushOrFail(number);
}

// The bytes of `data` and then `tail` at the position, as one write.
void PutPieces(int number, std::string_view data, std::string_view tail) {
  EnsureOpen(number);
  Stream& s = StreamAt(number);
  FileBuffer& f = s.file;
  if (f.shared) {
    const int64_t known = f.length;
    SyncShared(number);
    // A writing stream at the end it knew goes on at the file's end, so
    // two streams adding to one file keep each other's lines.
    if (s.mode >= kModeOutput && f.pos == known) f.pos = f.length;
  }
  AppendPending(number, data, tail);
}
}  // namespace

bool QuickReadLine(int number, std::string_view& line) {
  Stream& s = StreamAt(number);
  FileBuffer& f = s.file;
  if (!s.open || s.mode != kModeInput || f.shared) return false;
  if (f.pos < f.readStart || f.pos >= f.readStart + static_cast<int64_t>(f.readBuf.size())) return false;
  return LineAtPosition(f, line);
}

bool QuickWritable(int number) {
  const Stream& s = StreamAt(number);
  return s.open && (s.mode == kModeOutput || s.mode == kModeAppend) && !s.file.shared;
}

void QuickWriteText(int number, std::string_view text, bool lineEnd) {
  AppendPending(number, text, lineEnd ? std::string_view(kLineEnd, 2) : std::string_view());
}

void PutBytes(int number, std::string_view data) { PutPieces(number, data, std::string_view()); }

std::string GetBytes(int number, int64_t n) {
  EnsureOpen(number);
  std::string out;
  while (n > 0 && Fill(number)) {
    FileBuffer& f = StreamAt(number).file;
    size_t at = static_cast<size_t>(f.pos - f.readStart);
    size_t take = std::min(static_cast<size_t>(n), f.readBuf.size() - at);
    out.append(f.readBuf, at, take);
    f.pos += static_cast<int64_t>(take);
    n -= static_cast<int64_t>(take);
  }
  return out;
}

void SetBytePosition(int number, int64_t pos) {
  EnsureOpen(number);
  FileBuffer& f = StreamAt(number).file;
  if (f.sequential) {
    if (pos == f.pos) return;
    FailNotPositionable(StreamAt(number).name);
  }
  f.pos = pos < 0 ? 0 : pos;
}

int64_t FileLength(int number) {
  EnsureOpen(number);
  if (StreamAt(number).file.shared) SyncShared(number);
  return StreamAt(number).file.length;
}

// ---- the table ------------------------------------------------------------------
void InitStreams(int streamCount, int bufferCapacity, int openFileLimit) {
  // The new table is made whole before the old streams close: out of memory
  // (std::bad_alloc) keeps the old table and its open files.
  const int count = streamCount < 0 ? 0 : streamCount;
  const int capacity = bufferCapacity < 0 ? 0 : bufferCapacity;
  std::vector<Stream> streams(static_cast<size_t>(count) + 1);
  SortedTable nameIndex, bufferVars;
  CreateTable(nameIndex, count);
  CreateTable(bufferVars, capacity);
  for (size_t k = 1; k < st.streams.size(); k++) {
    QueueRecordQuietly(static_cast<int>(k));
    CloseQuietly(st.streams[k]);
  }
  st.count = count;
  st.bufferCapacity = capacity;
  st.openLimit = openFileLimit <= 0 ? 15 : openFileLimit;
  st.openCount = 0;
  st.streams = std::move(streams);
  st.nameIndex = std::move(nameIndex);
  st.bufferVars = std::move(bufferVars);
}

int StreamCount() { return st.count; }
int BufferVariableCapacity() { return st.bufferCapacity; }
int OpenFileLimit() { return st.openLimit; }
int OpenFileCount() { return st.openCount; }
bool ValidStreamNumber(int number) { return ValidStream(number); }

int OpenStream(const std::string& record) {
  std::string strings[5];
  double numbers[5] = {0, 0, 0, 0, 0};
  core.argReadPos = static_cast<int>(record.size());
  // Items are read from the end of the current argument record.
  std::string saved;
  const bool isCurrent = &record == &ArgRecord();
  if (!isCurrent) {
    saved = std::move(ArgRecord());
    ArgRecord() = record;
    core.argReadPos = static_cast<int>(ArgRecord().size());
  }
  int k = 0;
  bool tooMany = false;
  for (;;) {
    double n = 0;
    std::string text;
    int tag = ReadArgumentItem(n, text);
    if (tag == 0) break;
    if (k == 4) {
      tooMany = true;
      break;
    }
    int slot = 4 - k;
    if (tag == kTagString) strings[slot] = std::move(text);
    else if (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle) numbers[slot] = n;
    k++;
  }
  if (!isCurrent) ArgRecord() = std::move(saved);
  if (tooMany || k < 3) Fail("Argument error");
  const std::string& name = strings[5 - k];
  const double number = RoundHalfEven(numbers[6 - k]);
  const std::string& letter = strings[7 - k];
  const std::string variant = k == 4 ? strings[4] : std::string();
  int mode = 0;
  switch (letter.empty() ? 0 : letter[0]) {
    case 'A': case 'a': mode = kModeAppend; break;
    case 'I': case 'i': mode = kModeInput; break;
    case 'O': case 'o': mode = kModeOutput; break;
    case 'R': case 'r': mode = kModeRandom; break;
    default: Fail("Illegal file mode");
  }
  if (!(number >= 0 && number <= st.count)) Fail("Bad stream number");
  return DefineStream(name, static_cast<int>(number), mode, variant);
}

int DefineStream(std::string_view rawName, int number, int mode, std::string_view layout) {
  const std::string name = UpperName(rawName);
  if (mode > kModeRandom) {
    if (layout == "L" || layout == "l") mode += 1;
    else if (layout == "D" || layout == "d") mode += 2;
  }
  if (number < 0 || number > st.count) Fail("Bad stream number");
  if (FileNameOf(name).empty()) Fail("Missing file name");
  if (number > 0 && !StreamAt(number).name.empty()) {
    std::string msg = "Stream #";
    msg += FormatNumber(number);
    msg += "already defined";
    Fail(msg);
  }
  if (number == 0) {
    for (int k = 1; k <= st.count && number == 0; k++)
      if (StreamAt(k).name.empty()) number = k;
    if (number == 0) {
      OutMessage("Too many files");
      return 0;
    }
  }
  if (st.nameIndex.count >= st.nameIndex.capacity) {
    OutMessage("Too many files");
    return 0;
  }
  TableInsert(st.nameIndex, name, TwoBytes(number));
  Stream& s = StreamAt(number);
  s = Stream{};
  s.name = name;
  s.mode = mode;
  // The definition only records the stream: its file is opened by the first
  // read, write, position or length, so an append stream starts at the end
  // the file has then. Two kinds open now, and a failure here leaves no
  // stream behind: an output stream empties its file (opened as mode 0 and
  // suspended again, at its first byte), and a random stream reads record 1.
  // A pipe or device is not emptied: that would only end its reader.
  if (mode >= kModeOutput && mode <= kModeOutput + 2 && !DosNameIsSequential(FileNameOf(name))) {
    s.mode = 0;
    OpenOrForget(number);
    SuspendStream(number, "");
    s.mode = mode;
  }
  if (mode == kModeRandom) {
    if (layout.empty()) {
      OutMessage("Un-defined random buffer");
    } else {
      OpenOrForget(number);
      if (s.file.sequential) {
        RemoveDefinition(number);
        FailNotPositionable(name);
      }
      ReadLayout(number, layout);
    }
  }
  return number;
}

int FindStream(std::string_view name) {
  const std::string up = UpperName(name);
  if (up.empty()) return 0;
  int i = TableFind(st.nameIndex, up, "", FindMode::Exact);
  return i ? FromTwoBytes(st.nameIndex.values[i], 0) : 0;
}

std::string StreamName(int number) { return ValidStreamNumber(number) ? StreamAt(number).name : ""; }
int StreamMode(int number) { return ValidStreamNumber(number) ? StreamAt(number).mode : 0; }
int FreeStreamCount() { return st.count - st.nameIndex.count; }


void SuspendStream(int number, std::string_view name) {
  if (number == 0) number = FindStream(name);
  if (!ValidStreamNumber(number)) return;
  if (int err = TrySuspend(number)) FailFile("write", StreamAt(number).name, err);
}

void EnsureOpen(int number) {
  CheckNumber(number);
  Stream& s = StreamAt(number);
  if (s.open) return;
  if (s.name.empty()) Fail("File mode error");
  if (int err = TryOpen(number)) FailFile("open", s.name, err);
}

void OpenOrForget(int number) {
  CheckNumber(number);
  if (int err = TryOpen(number)) {
    const std::string name = StreamAt(number).name;
    RemoveDefinition(number);
    FailFile("open", name, err);
  }
}

void CloseStream(int number, std::string_view name) {
  if (!name.empty()) {
    const std::string up = UpperName(name);
    while (int k = FindStream(up)) CloseStream(k, "");
    return;
  }
  if (!ValidStreamNumber(number) || StreamAt(number).name.empty()) return;
  Stream& s = StreamAt(number);
  if (s.mode == kModeRandom) WriteBackRecord(number);
  const std::string fileName = s.name;
  // The stream goes even when its last data cannot be written.
  int err = TrySuspend(number);
  RemoveDefinition(number);
  if (err) FailFile("write", fileName, err);
}

// ---- text streams ------------------------------------------------------------------
std::string_view ReadStringView(int number, std::string& out) {
  EnsureOpen(number);
  if (StreamAt(number).mode == kModeInput) {
    std::string_view line;
    if (LineInBuffer(number, line)) return line;
    ReadLineInto(number, out);
    return out;
  }
  out = ReadString(number);
  return out;
}

void ReadStringInto(int number, std::string& out) {
  EnsureOpen(number);
  if (StreamAt(number).mode == kModeInput) {
    ReadLineInto(number, out);
    return;
  }
  out = ReadString(number);
}

std::string ReadString(int number) {
  EnsureOpen(number);
  switch (StreamAt(number).mode) {
    case kModeInput:
      return ReadLine(number);
    case kModeInput + 1: {
      double n = RoundHalfEven(LenientNumber(ReadLine(number)));
      if (!(n >= 0)) n = 0;
      if (n > static_cast<double>(kMaxString)) Fail("Line too long in " + StreamAt(number).name);
      std::string text = GetBytes(number, static_cast<int64_t>(n));
      int c = PeekByte(number);
      if (c == 13) {
        GetByte(number);
        TakeLineFeedAfterReturn(number);
      } else if (c == 10) {
        GetByte(number);
      }
      return text;
    }
    default:
      return ReadDataItem(number);
  }
}

double ReadNumber(int number) {
  EnsureOpen(number);
  if (StreamAt(number).mode == kModeInput + 2) return ConvertNumberBuffer(ReadDataItem(number));
  return LenientNumber(ReadLine(number));
}

void WriteString(int number, std::string_view text, bool lineEnd) {
  EnsureOpen(number);
  // One buffer for every write: a line written allocates nothing.
  static std::string out;
  out.clear();
  switch (StreamAt(number).mode) {
    case kModeOutput + 1:
    case kModeAppend + 1:
      out = FormatNumber(static_cast<double>(text.size()));
      out += kLineEnd;
      out += text;
      out += kLineEnd;
      break;
    case kModeOutput + 2:
    case kModeAppend + 2:
      out = '"';
      out += text;
      out += '"';
      if (lineEnd || StreamAt(number).mode == kModeAppend + 2) out += kLineEnd;
      break;
    default:
      // The text goes into the write buffer as it stands, not through `out`.
      PutPieces(number, text, lineEnd ? std::string_view(kLineEnd, 2) : std::string_view());
      return;
  }
  PutBytes(number, out);
}

void WriteNumber(int number, double value, std::string_view picture, bool lineEnd) {
  EnsureOpen(number);
  std::string out = picture.empty() ? FormatNumber(value) : FormatUsing(value, picture);
  if (lineEnd) out += kLineEnd;
  PutBytes(number, out);
}

void WriteRaw(int number, std::string_view bytes) { PutBytes(number, bytes); }

bool QuickEofValue(double number, double& value) {
  if (!(number >= 1 && number <= streamTable.count)) return false;
  const int whole = static_cast<int>(number);
  if (whole != number) return false;
  const Stream& s = StreamAt(whole);
  const FileBuffer& f = s.file;
  if (s.mode == 0 || !s.open || f.shared) return false;
  bool atEnd = false;
  if (s.mode >= kModeOutput) {
    atEnd = f.pos >= f.length;
  } else if (f.pos < f.readStart || f.pos >= f.readStart + static_cast<int64_t>(f.readBuf.size())) {
    return false;
  }
  value = atEnd ? -1 : 0;
  return true;
}

bool AtEnd(int number, std::string_view name) {
  if (number == 0) number = FindStream(name);
  if (ValidStreamNumber(number)) {
    // The common case in one step: a reading stream whose read-ahead holds
    // the position is not at the end.
    const Stream& s = StreamAt(number);
    const FileBuffer& f = s.file;
    if (s.open && !f.shared && s.mode < kModeOutput && f.pos >= f.readStart &&
        f.pos < f.readStart + static_cast<int64_t>(f.readBuf.size())) {
      return false;
    }
  }
  EnsureOpen(number);
  Stream& s = StreamAt(number);
  if (s.file.shared) SyncShared(number);
  if (s.mode >= kModeOutput) return s.file.pos >= s.file.length;
  return !Fill(number);
}

double StreamLength(int number, std::string_view name) {
  if (number == 0) {
    number = FindStream(name);
    if (number == 0) {
      FlushAllOrFail();
      const std::string file = FileNameOf(UpperName(name));
      MakeRoomForOneFile();
      int h = DosOpen(file, 0);
      if (h < 0) FailFile("open", file, -h);
      int64_t len = DosSeek(h, 2, 0);
      DosClose(h);
      if (len < 0) FailFile("read", file, static_cast<int>(-len));
      return static_cast<double>(len);
    }
  }
  EnsureOpen(number);
  Stream& s = StreamAt(number);
  if (s.file.shared) SyncShared(number);
  double len = static_cast<double>(s.file.length);
  if (s.mode == kModeRandom) return s.record.empty() ? 0 : len / static_cast<double>(s.record.size());
  return len;
}

double StreamPosition(int number, double position) {
  CheckNumber(number);
  Stream& s = StreamAt(number);
  if (s.name.empty()) Fail("File mode error");
  if (position != 0) {
    EnsureOpen(number);
    if (s.file.sequential) FailNotPositionable(s.name);
    double p = RoundHalfEven(position);
    if (!(p >= 1 && p < 4294967296.0)) Fail("Bad position");
    if (s.mode == kModeRandom) {
      if (p != s.currentRecord) RecordIO(1, number, p);
    } else {
      s.file.pos = static_cast<int64_t>(p) - 1;
      s.savedPos = p;
    }
    return 1;
  }
  double pos = s.open ? static_cast<double>(s.file.pos) + 1 : s.savedPos;
  if (s.mode == kModeRandom) return s.record.empty() ? 0 : std::floor(pos / static_cast<double>(s.record.size()));
  return pos;
}

// ---- whole files ---------------------------------------------------------------------
std::string WholeFileName(std::string_view name) { return FileNameOf(UpperName(name)); }

std::string ReadWholeFile(std::string_view rawName) {
  const std::string name = WholeFileName(rawName);
  FlushAllOrFail();
  MakeRoomForOneFile();
  int h = DosOpen(name, 0);
  if (h == -2) return " ";  // a missing file reads as one blank and is not created
  if (h < 0) FailFile("open", name, -h);
  std::string text;
  std::string chunk(kChunk, '\0');
  for (;;) {
    int n = DosRead(h, chunk.data(), static_cast<int>(kChunk));
    if (n < 0) {
      DosClose(h);
      FailFile("read", name, -n);
    }
    if (n == 0) break;
    text.append(chunk, 0, static_cast<size_t>(n));
    if (text.size() > kMaxString) {
      DosClose(h);
      Fail("File too long: " + name);
    }
  }
  DosClose(h);
  if (text.size() < 2) return " ";
  return text;
}

void WriteWholeFile(std::string_view rawName, std::string_view text, int appendFlag) {
  const std::string name = WholeFileName(rawName);
  FlushAllOrFail();
  MakeRoomForOneFile();
  int h;
  if (appendFlag == 10) {
    h = DosOpen(name, 1);
    if (h == -2) h = DosCreate(name, 0);
    if (h >= 0 && DosSeek(h, 2, 0) < 0) {
      DosClose(h);
      h = -5;
    }
  } else {
    h = DosCreate(name, 0);
  }
  if (h < 0) FailFile("open", name, -h);
  size_t done = 0;
  while (done < text.size()) {
    int n = static_cast<int>(std::min(kChunk, text.size() - done));
    int w = DosWrite(h, text.data() + done, n);
    if (w < 0) {
      DosClose(h);
      FailFile("write", name, -w);
    }
    done += static_cast<size_t>(w);
  }
  int err = DosClose(h);
  if (err) FailFile("write", name, err);
}

void FlushStreams() {
  for (int k = 1; k <= st.count; k++) {
    QueueRecordQuietly(k);
    Stream& s = StreamAt(k);
    if (!s.open) continue;
    ReportQuietly(s, FlushWrites(s.file));
  }
}

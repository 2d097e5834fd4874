// What the stream sources share among themselves: the table's state, the
// buffered file under each stream and the byte-level operations on it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "streams/sorted_table.h"

// A stream's file with one read-ahead buffer and one pending-write buffer.
struct FileBuffer {
  int handle = -1;
  int64_t pos = 0;         // the next byte, 0-based
  int64_t osPos = -1;      // the system's offset; -1 when not known
  int64_t length = 0;      // the file's length as far as this program made it
  std::string readBuf;
  int64_t readStart = 0;
  std::string writeBuf;
  int64_t writeStart = 0;
  // The file as device and inode. A file that another stream has open as
  // well is shared: each stream's writes reach it before another one opens,
  // reads, writes or measures it.
  uint64_t device = 0, inode = 0;
  bool shared = false;
  uint64_t seenWrites = 0;  // sharedWrites when the read-ahead was last valid
  // A pipe, FIFO or device: bytes go and come in order and the position
  // only counts them; nothing seeks on it.
  bool sequential = false;
};

struct Stream {
  std::string name;        // upper case; "" marks a free number
  int mode = 0;
  bool open = false;
  double savedPos = 0;     // 1-based; 0 none
  double currentRecord = 0;
  std::string fields;      // 6 bytes per field: type, position, width (16-bit each)
  std::string record;      // the record buffer
  bool lastFormLineEnd = true;  // the form of the last write by target 0x91/0x93
  FileBuffer file;
};

struct StreamTable {
  int count = 16;
  int bufferCapacity = 64;
  int openLimit = 15;
  int openCount = 0;
  std::vector<Stream> streams;   // 0 to count; 0 unused
  SortedTable nameIndex;
  SortedTable bufferVars;
};

extern StreamTable streamTable;

inline bool ValidStream(int number) { return number >= 1 && number <= streamTable.count; }
// The caller checked the number.
inline Stream& StreamAt(int number) { return streamTable.streams[static_cast<size_t>(number)]; }
std::string TwoBytes(int v);
int FromTwoBytes(std::string_view s, size_t at);
std::string UpperName(std::string_view name);

// Byte operations on an open stream (opened first); errors end the line.
void PutBytes(int number, std::string_view data);
// Reads up to n bytes at the position; fewer at the end of the file.
std::string GetBytes(int number, int64_t n);
void SetBytePosition(int number, int64_t pos);   // 0-based
int64_t FileLength(int number);

// The commonest uses in one step, for a valid stream number whose file is
// open and no other stream's: each does what the whole operation does, or
// nothing and gives false (the caller then takes the whole operation).
// The next line of an input stream ("I") when it lies whole in the
// read-ahead buffer: a view into that buffer, good until the stream is used
// again.
bool QuickReadLine(int number, std::string_view& line);
// Whether a string written to the stream is the text as it stands: a text
// output or append stream. QuickWriteText then writes it, with a line end
// or without.
bool QuickWritable(int number);
void QuickWriteText(int number, std::string_view text, bool lineEnd);

// Reads the layout of random stream `number` and its record 1.
void ReadLayout(int number, std::string_view layout);
// Writes the record buffer back to the current record (when there is one).
void WriteBackRecord(int number);
void RemoveBufferVariables(int number);
// Takes a stream out of the table, its file closed without a report.
void RemoveDefinition(int number);
[[noreturn]] void FailFile(const char* what, std::string_view name, int dosError);
// "Cannot position NAME: ..." for a stream on a pipe or device.
[[noreturn]] void FailNotPositionable(std::string_view name);

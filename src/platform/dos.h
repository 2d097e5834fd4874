// The DOS services on Linux: files, directories, the directory search with
// its transfer area, drives, the print spooler and the system switches.
// Results keep the DOS forms: handles and counts, or DOS error codes in the
// form each function names. Every name goes through ResolveDosName.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// ---- files ------------------------------------------------------------------
// Handles are Linux file descriptors opened here; any other number is a bad
// handle (error 6).
int DosCreate(std::string_view name, int attributes);       // handle, or -error
// `path` is a directory ending in a separator (one is added when missing;
// empty is the current directory); the new file's name is appended to it.
int DosCreateTemp(std::string& path, int attributes);       // handle, or -error
// Access mode: low 3 bits 0 read, 1 write, 2 read and write (others: error 12).
int DosOpen(std::string_view name, int accessMode);         // handle, or -error
int DosClose(int handle);                                   // 0, or the error
// One read or write moves at most this many bytes.
constexpr int kMaxTransfer = 65535;
// Reads at most `count` (up to kMaxTransfer) bytes; the count read, or -error.
int DosRead(int handle, void* buffer, int count);
int DosRead(int handle, std::string& out, int count);
// Reads from `handle` to the end of its file, appending to `data`; after
// each piece `stop(data)` may end the reading early. 0, or -error.
template <class Stop>
int DosReadAll(int handle, std::string& data, Stop stop) {
  std::string piece;
  for (;;) {
    const int n = DosRead(handle, piece, kMaxTransfer);
    if (n <= 0) return n;
    data += piece;
    if (stop(data)) return 0;
  }
}
// Writes all of `count` bytes: the count, or -error (-39 when the disk took
// fewer bytes than given).
int DosWrite(int handle, const void* data, int count);
int DosWrite(int handle, std::string_view data);
// Method 0 from the start, 1 from the current position, 2 from the end. The
// new position, or -error (1 for an unknown method).
int64_t DosSeek(int handle, int method, int64_t offset);
// The file under a handle or a name as device and inode, so that two names
// of one file are known as one; false when it cannot be known.
bool DosHandleIdentity(int handle, uint64_t& device, uint64_t& inode);
bool DosNameIdentity(std::string_view name, uint64_t& device, uint64_t& inode);
// A pipe, FIFO, socket or character device: read and written in order, never
// positioned. By handle, or by name (false when the name is no such file).
bool DosHandleIsSequential(int handle);
bool DosNameIsSequential(std::string_view name);
// set 0: get, 1: set. Date in the high 16 bits, time in the low 16 (DOS
// forms, local time); on failure the error code alone.
uint32_t DosFileTime(int handle, int set, int time, int date);
// set 0: get, 1: set (only read-only, 1, takes effect: the owner's write
// bit). The attributes, or the error code * 256.
int DosAttributes(std::string_view name, int set, int attributes);
// Copies from `source` to `destination` in blocks of `size` bytes until the
// end of the source: 0, or the error code of the failing call (39 when a
// block could not be written whole, 8 when there is no buffer).
int DosCopyHandle(void* buffer, int size, int source, int destination);
int DosDelete(std::string_view name);                       // 0, or the error
// Never replaces an existing file (error 80).
int DosRename(std::string_view oldName, std::string_view newName);
int DosMakeDirectory(std::string_view name);
int DosRemoveDirectory(std::string_view name);
int DosChangeDirectory(std::string_view name);

// ---- directory search -----------------------------------------------------
// The 43-byte search record: attribute at 21, time at 22, date at 24, size
// at 26 (little-endian), name at 30 (at most 12 characters and a zero).
constexpr int kDtaSize = 43;
constexpr int kDtaAttribute = 21, kDtaTime = 22, kDtaDate = 24, kDtaSize32 = 26, kDtaName = 30;
uint8_t* DosGetDta();
void DosSetDta(uint8_t* dta);                               // nullptr: the default area
// Attribute mask: hidden (2), system (4) and directory (16) entries are found
// only when their bits are in the mask. "." and ".." are not returned.
int DosFindFirst(std::string_view pattern, int attributeMask);  // 0, or the error
int DosFindNext();                                          // 0, or 18 when no more
// The whole name of the entry last found into `dta` (the record holds at
// most 12 characters of it).
std::string DosFoundName(const uint8_t* dta);

// ---- drives ------------------------------------------------------------------
// drive: 0 default, 1 = A. An invalid drive gives sectorsPerCluster 0xFFFF.
void DosFreeSpace(int drive, int64_t& sectorsPerCluster, int64_t& bytesPerSector,
                  int64_t& freeClusters);
// The directory without drive and leading backslash; 0, or the error (15).
int DosGetDirectory(int drive, std::string& path);
int DosGetDrive();                                          // 0 = A; always C (2)
void DosSelectDrive(int drive);                             // the current drive stays C

// ---- process and system ---------------------------------------------------
int DosExitStatus();              // low byte exit code, high byte how it ended
void DosSetExitStatus(int code, int mode);   // set by the shell after a child
int DosBreakState(int set, int state);
int DosGetVerify();
void DosSetVerify(int state);

// ---- print spooler ----------------------------------------------------------
// Function 0 state (255), 1 submit `name`, 2 remove files matching `name`,
// 3 cancel all, 4 find `name` in the queue (its place, or 256), 5 release the
// held queue; any other number holds the queue and returns 0. At most 10
// files wait; they are printed to the printer output in order whenever the
// output is flushed and the queue is not held.
int DosSpooler(int function, std::string_view name);
int SpoolerQueueLength();
bool SpoolerHeld();

// ---- for tests ----------------------------------------------------------------
void DosResetForTest();           // closes our handles, empties the spooler

// The stream table: numbered, named streams over text files, random-record
// files and whole files. Files are opened when a stream is used, at most the
// open-file limit at a time (the lowest-numbered open one is suspended to
// make room and later reopened at its position), and buffered: reading and
// writing make no system call per line.
//
// File errors of the platform (a missing input file, no permission, a full
// disk) end the line with "Cannot open NAME: reason" or "Cannot write NAME:
// reason" and the abort report, at the first use that opens the file; the
// stream stays defined (an output or random stream whose file cannot be
// made at its definition is not), and what was written before stays written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/flow.h"

// Stream modes (FMODE).
constexpr int kModeWhole = 1;     // internal: whole-file transfer
constexpr int kModeRandom = 3;    // "R"
constexpr int kModeInput = 4;     // "I"; 5 counted strings ("L"), 6 data items ("D")
constexpr int kModeOutput = 7;    // "O"; 8 counted, 9 quoted
constexpr int kModeAppend = 10;   // "A"; 11 counted, 12 quoted with a line end

// ---- the table ------------------------------------------------------------
// Clears the table (closing every file, buffers written) with new sizes; an
// open-file limit of 0 means 15.
void InitStreams(int streamCount, int bufferCapacity, int openFileLimit);
int StreamCount();
int BufferVariableCapacity();
int OpenFileLimit();
int OpenFileCount();

// Unpacks an argument record of three or four items (name, number, mode
// letter [, layout or variant]) and defines the stream. Returns its number,
// or 0 when "Too many files" was reported.
int OpenStream(const std::string& record);
// Defines a stream (number 0: the lowest free one). Returns the number, or 0
// after "Too many files". "Stream # n already defined" and file errors end
// the line through the abort report.
int DefineStream(std::string_view name, int number, int mode, std::string_view layout);
// The number of the defined stream with that name (upper case), or 0.
int FindStream(std::string_view name);
std::string StreamName(int number);   // "" for a free or invalid number
int StreamMode(int number);           // 0 for a free or invalid number
int FreeStreamCount();
bool ValidStreamNumber(int number);
// With a name: closes every stream of that name; otherwise the numbered one.
void CloseStream(int number, std::string_view name);
// Closes the file only, keeping the definition and the position.
void SuspendStream(int number, std::string_view name);
void EnsureOpen(int number);
// Opens a stream's file at once; when it cannot be opened the stream is taken
// out of the table before the report (for the console's capture file, whose
// failure must not wait for the next line written).
void OpenOrForget(int number);
// Takes a stream out of the table without a report (its buffered data is
// still written; a failure goes to stderr). For clean-up on the way out of
// an abort report.
void DiscardStream(int number);

// ---- text streams ---------------------------------------------------------
std::string ReadString(int number);
// As ReadString, into a buffer that keeps its capacity (left partly
// written when the read fails).
void ReadStringInto(int number, std::string& out);
// As ReadStringInto, but a line that lies whole in the read-ahead buffer is
// not copied: the view points into that buffer (good until the stream is
// used again) or else into `out`.
std::string_view ReadStringView(int number, std::string& out);
double ReadNumber(int number);
void WriteString(int number, std::string_view text, bool lineEnd);
void WriteNumber(int number, double value, std::string_view picture, bool lineEnd);
bool AtEnd(int number, std::string_view name);
// EOF's value (-1 at the end, else 0) of the stream that a number names,
// when it needs nothing but a look: a whole number of a stream in the table
// that is open, no other stream's file, and either writing or reading with
// the position inside its read-ahead. False when EOF would do more (round
// the number, open the file, fill the read-ahead, report).
bool QuickEofValue(double number, double& value);
double StreamLength(int number, std::string_view name);
// Position 0 gets the position; any other sets it (a record number for a
// random stream) and gives 1.
double StreamPosition(int number, double position);

// ---- random streams -------------------------------------------------------
// Operation 1 reads record `record` into the buffer, anything else writes the
// buffer there; record 0 is the current position's record.
void RecordIO(int operation, int number, double record);
// Field 0 (or below) is the whole record: type 0x8F, position 1, width = size.
int FieldType(int number, int field);
int FieldPosition(int number, int field);
int FieldWidth(int number, int field);
int RecordSize(int number);
double CurrentRecord(int number);
// A string field prints "Data type error file# n  field# f " and gives
// `unchanged`.
double GetNumberField(int number, int field, double unchanged);
void PutNumberField(int number, int field, double value);
std::string GetStringField(int number, int field);
void PutStringField(int number, int field, std::string_view text, bool rightJustify);
// Full name: stream number as 2 bytes little-endian, sigil, field name.
int FindBufferVariable(std::string_view fullName);
std::string BufferVariableKey(int number, std::string_view sigilAndName);
std::string BufferVariableName(int number, int field);

// ---- whole files ------------------------------------------------------------
// A file's name as the whole-file transfers take it and their messages show
// it: upper case, a stream's ':' dropped.
std::string WholeFileName(std::string_view name);
// The whole contents; a file of 0 or 1 byte and a missing file give " " (a
// missing file is not created).
std::string ReadWholeFile(std::string_view name);
// Replaces the file's contents with `text`, or appends it when appendFlag is 10.
void WriteWholeFile(std::string_view name, std::string_view text, int appendFlag);

// Writes every stream's buffered data to its file; errors are reported on
// stderr (used by the front end's flush before child programs and at the end).
void FlushStreams();

// ---- the language ------------------------------------------------------------
// Writes the current value: a number (also a value of both types whose string
// part is empty) through WriteNumber with the picture, otherwise its string.
void WriteValue(int number, bool lineEnd, std::string_view picture);
// The stream that the current value designates: a string is a stream name
// (0 when no stream has it), a number the stream number.
int StreamOfValue();
// A reference to stream `number` whose designator has just been read: an
// optional field sigil and name directly after it (a buffer variable), an
// optional ';' (the write without line end), then ":=" or a read.
Flow StreamReference(int number);
// ':#' with the '#' at the position: a stream by number (digits or a term)
// or by name (a string term).
Flow StreamReferenceByDesignator();

// Writes bytes as they stand, whatever the mode (separators).
void WriteRaw(int number, std::string_view bytes);

// The stream words (FILE, READ, WRITE, ...), with the word families.

// Target actions 0x91 to 0x93 and the front end's flush hook.
void InstallStreamActions();

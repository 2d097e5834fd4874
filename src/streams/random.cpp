// Random streams: layouts, the record buffer, moving between records, typed
// fields and the buffer-variable table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "streams/stream_internal.h"
#include "streams/streams.h"

namespace {
// Records beyond this byte offset are refused rather than written as a file
// of gigabytes of zeros.
constexpr double kMaxRecordOffset = 2147483647.0;

// Bytes 128 to 152 count as letters, so callers cast to unsigned char first: a plain signed char
// would make them negative and end the name early.
bool IdentifierChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 152);
}

bool IsRandom(int number) {
  return ValidStreamNumber(number) && StreamAt(number).mode == kModeRandom;
}

// The field-list entry of a field (1-based), or false.
bool FieldEntry(int number, int field, int& type, int& position, int& width) {
  if (!IsRandom(number)) return false;
  const Stream& s = StreamAt(number);
  // Field 0 or below stands for the whole record as one string, whatever fields the layout has.
  if (field <= 0) {
    type = kTargetString;
    position = 1;
    width = static_cast<int>(s.record.size());
    return true;
  }
  // Entries take six bytes: type, position and width, two each. Field 3 starts at offset 12 and
  // needs 18 bytes in the list.
  size_t at = static_cast<size_t>(field - 1) * 6;
  if (at + 6 > s.fields.size()) return false;
  type = FromTwoBytes(s.fields, at);
  position = FromTwoBytes(s.fields, at + 2);
  width = FromTwoBytes(s.fields, at + 4);
  return true;
}

// Writes the buffer over the given record, counted from 1: with 128-byte records, record 3 starts
// at byte 256. The caller keeps currentRecord right.
void WriteRecordAt(int number, double record) {
  Stream& s = StreamAt(number);
  const double size = static_cast<double>(s.record.size());
  SetBytePosition(number, static_cast<int64_t>((record - 1) * size));
  PutBytes(number, s.record);
}

// The field's bytes inside the buffer; false when the field lies outside it.
char* FieldBytes(int number, int position, int width) {
  Stream& s = StreamAt(number);
  // A field may end exactly on the last byte: position 5 and width 4 fit an 8-byte record. The
  // pointer holds only until the record buffer is replaced or resized.
  if (position < 1 || width < 0 || static_cast<size_t>(position - 1 + width) > s.record.size()) return nullptr;
  return s.record.data() + position - 1;
}
}  // namespace

// The stream number's two bytes come first, so the names of one stream share a prefix and can be
// found or removed together. The sigil is part of the key: $A and _A are different variables.
std::string BufferVariableKey(int number, std::string_view sigilAndName) {
  std::string key = TwoBytes(number);
  key += sigilAndName;
  return key;
}

// Turns the layout into packed fields. "$NAME,20 _AGE" gives a string at position 1 and a short at
// 21, a record of 22 bytes. Entries are appended to s.fields, so that list must be empty
// beforehand for the numbers to match.
void ReadLayout(int number, std::string_view layoutText) {
  std::string layout(layoutText);
  layout.push_back(' ');
  Stream& s = StreamAt(number);
  int p = 1;
  int fieldNumber = 1;
  size_t i = 0;
  while (i < layout.size()) {
    const char c = layout[i];
    int type, width;
    std::string sigil(1, c);
    if (c == '$') {
      i++;
      type = kTargetString;
      size_t start = i;
      while (i < layout.size() && IdentifierChar(static_cast<unsigned char>(layout[i]))) i++;
      sigil.append(layout, start, i - start);
      if (i < layout.size() && layout[i] == ',') i++;
      double w = RoundHalfEven(ReadNumberLenient(layout, i));
      // The negated test turns a NaN into 0 as well as a negative width.
      if (!(w >= 0)) w = 0;
      // A width past the longest string is a record too long, checked below.
      width = w > static_cast<double>(kMaxString) ? static_cast<int>(kMaxString) + 1 : static_cast<int>(w);
      if (i < layout.size() && layout[i] == '(') i++;
    } else if (c == '.' || c == '_') {
      i++;
      const bool twice = i < layout.size() && layout[i] == c;
      // A doubled sigil selects the wider type, and both characters go into the key.
      if (twice) {
        i++;
        sigil.push_back(c);
      }
      if (c == '.') {
        type = twice ? kTargetDouble : kTargetSingle;
        width = twice ? 8 : 4;
      } else {
        type = twice ? kTargetLong : kTargetShort;
        width = twice ? 4 : 2;
      }
      size_t start = i;
      while (i < layout.size() && IdentifierChar(static_cast<unsigned char>(layout[i]))) i++;
      sigil.append(layout, start, i - start);
    } else {
      i++;
      continue;
    }
    // p - 1 + width is the record length including this field; exactly kMaxString still passes.
    // Earlier fields are already entered by now, hence the removal before failing.
    if (static_cast<size_t>(p - 1) + static_cast<size_t>(width) > kMaxString) {
      RemoveDefinition(number);
      Fail("Record too long");
    }
    // The table's descriptor starts with the field number, which the lookups by name read back;
    // s.fields leaves it out because the place in the list implies it.
    std::string descriptor = TwoBytes(fieldNumber) + TwoBytes(type) + TwoBytes(p) + TwoBytes(width);
    if (TableInsert(streamTable.bufferVars, BufferVariableKey(number, sigil), descriptor) == 0) {
      // The field keeps its bytes in the record but gets no number: later
      // fields are numbered as if it were not there.
      OutMessage("TOO MANY BUFFER VARIABLES");
    } else {
      s.fields += TwoBytes(type) + TwoBytes(p) + TwoBytes(width);
      fieldNumber++;
    }
    p += width;
  }
  // p is one past the last field. With currentRecord at 0, the RecordIO call below has no old
  // record to write back before it loads record 1.
  s.record.assign(static_cast<size_t>(p - 1), '\0');
  s.currentRecord = 0;
  RecordIO(1, number, 1);
}

void WriteBackRecord(int number) {
  Stream& s = StreamAt(number);
  if (s.mode != kModeRandom || s.record.empty() || s.currentRecord == 0) return;
  WriteRecordAt(number, s.currentRecord);
}

void RemoveBufferVariables(int number) {
  TableRemoveAll(streamTable.bufferVars, TwoBytes(number), "", FindMode::Prefix);
}

// Operation 1 reads the record into the buffer, any other writes the buffer to it. Moving to
// another record first saves the buffer to the old one, so a write from record 1 to record 2
// stores the same bytes in both.
void RecordIO(int operation, int number, double record) {
  EnsureOpen(number);
  Stream& s = StreamAt(number);
  if (s.record.empty()) return;  // a random stream without layout has no records
  const double size = static_cast<double>(s.record.size());
  double r = RoundHalfEven(record);
  if (r == 0) {
    // Record 0 is derived from the file position: at byte 256 with 128-byte records, 257 / 128
    // gives record 2; at byte 0 the result is raised to 1.
    r = std::floor((static_cast<double>(s.file.pos) + 1) / size);
    if (r < 1) r = 1;
  }
  // Checked before anything is written, so a bad number leaves file and buffer alone. The negated
  // test also refuses a NaN.
  if (!(r >= 1) || (r - 1) * size > kMaxRecordOffset) Fail("Bad record number");
  // Reading the current record again skips this write, so changes made only in the buffer are
  // replaced by the file's bytes.
  if (r != s.currentRecord && s.currentRecord != 0) WriteRecordAt(number, s.currentRecord);
  // A record beyond the end: the file grows with zero bytes from its real
  // end, so the bytes of a last, shorter record stay as they are.
  const int64_t length = FileLength(number);
  const int64_t end = static_cast<int64_t>(r * size);
  if (end > length) {
    SetBytePosition(number, length);
    const std::string zeros(s.record.size(), '\0');
    for (int64_t at = length; at < end; at += static_cast<int64_t>(zeros.size())) {
      // The last piece may be shorter: extending a 250-byte file to record 5 of 100 bytes writes
      // 100, 100 and 50 zeros. This happens for reads too.
      const int64_t n = std::min(end - at, static_cast<int64_t>(zeros.size()));
      PutBytes(number, std::string_view(zeros.data(), static_cast<size_t>(n)));
    }
  }
  // Extending the file moved the position, so it is set again.
  SetBytePosition(number, static_cast<int64_t>((r - 1) * size));
  if (operation == 1) {
    std::string bytes = GetBytes(number, static_cast<int64_t>(s.record.size()));
    // Field positions rely on the buffer keeping the layout's length, even after a short read.
    bytes.resize(s.record.size(), '\0');
    s.record = std::move(bytes);
  } else {
    PutBytes(number, s.record);
  }
  s.currentRecord = r;
}

int FieldType(int number, int field) {
  int t, p, w;
  return FieldEntry(number, field, t, p, w) ? t : 0;
}
int FieldPosition(int number, int field) {
  int t, p, w;
  return FieldEntry(number, field, t, p, w) ? p : 0;
}
int FieldWidth(int number, int field) {
  int t, p, w;
  return FieldEntry(number, field, t, p, w) ? w : 0;
}
int RecordSize(int number) { return IsRandom(number) ? static_cast<int>(StreamAt(number).record.size()) : 0; }
double CurrentRecord(int number) { return IsRandom(number) ? StreamAt(number).currentRecord : 0; }

// A missing field returns `unchanged` silently; a string field, or one outside the buffer, also
// gives a message.
double GetNumberField(int number, int field, double unchanged) {
  int type, position, width;
  if (!FieldEntry(number, field, type, position, width)) return unchanged;
  const char* bytes = FieldBytes(number, position, width);
  if (bytes) {
    // Fields are packed without alignment, so the values are copied out instead of read through a
    // typed pointer.
    switch (type) {
      case kTargetShort: { int16_t v; std::memcpy(&v, bytes, 2); return v; }
      case kTargetLong: { int32_t v; std::memcpy(&v, bytes, 4); return v; }
      case kTargetSingle: { float v; std::memcpy(&v, bytes, 4); return v; }
      case kTargetDouble: { double v; std::memcpy(&v, bytes, 8); return v; }
      default: break;
    }
  }
  std::string msg = "Data type error file#";
  msg += FormatNumber(number);
  msg += " field#";
  msg += FormatNumber(field);
  OutMessage(msg);
  return unchanged;
}

// Changes the buffer only; the file gets the value when the record is written back.
void PutNumberField(int number, int field, double value) {
  int type, position, width;
  if (!FieldEntry(number, field, type, position, width)) return;
  char* bytes = FieldBytes(number, position, width);
  if (!bytes) return;
  switch (type) {
    case kTargetShort: { int16_t v = Round16(value); std::memcpy(bytes, &v, 2); break; }
    case kTargetLong: { int32_t v = Round32(value); std::memcpy(bytes, &v, 4); break; }
    case kTargetSingle: { float v = static_cast<float>(value); std::memcpy(bytes, &v, 4); break; }
    case kTargetDouble: std::memcpy(bytes, &value, 8); break;
    default: break;
  }
}

std::string GetStringField(int number, int field) {
  int type, position, width;
  if (!FieldEntry(number, field, type, position, width)) return "";
  const char* bytes = FieldBytes(number, position, width);
  return bytes ? std::string(bytes, static_cast<size_t>(width)) : std::string();
}

void PutStringField(int number, int field, std::string_view text, bool rightJustify) {
  int type, position, width;
  if (!FieldEntry(number, field, type, position, width)) return;
  char* bytes = FieldBytes(number, position, width);
  if (!bytes) return;
  const size_t w = static_cast<size_t>(width);
  // Built apart and then copied, so a text lying in the record itself is read before it is
  // overwritten. "AB" in width 4 becomes "AB  ", or "  AB" right-justified; a longer text keeps
  // its first bytes either way.
  std::string out(w, ' ');
  const size_t n = text.size() < w ? text.size() : w;
  if (rightJustify) {
    std::memcpy(out.data() + (w - n), text.data(), n);
  } else {
    std::memcpy(out.data(), text.data(), n);
  }
  std::memcpy(bytes, out.data(), w);
}

// Takes a key made by BufferVariableKey. 0 can mean "not found" because fields are numbered from
// 1.
int FindBufferVariable(std::string_view fullName) {
  int i = TableFind(streamTable.bufferVars, fullName, "", FindMode::Exact);
  return i ? FromTwoBytes(streamTable.bufferVars.values[i], 0) : 0;
}

std::string BufferVariableName(int number, int field) {
  if (field <= 0) return "";
  const SortedTable& t = streamTable.bufferVars;
  const std::string prefix = TwoBytes(number);
  int i = TableFind(t, prefix, "", FindMode::Prefix);
  if (i == 0) return "";
  while (i > 1 && t.keys[i - 1].compare(0, 2, prefix) == 0) i--;
  // Keys are sorted by name, not by field number, so each of the stream's entries is compared
  // until one matches.
  for (; i <= t.count && t.keys[i].compare(0, 2, prefix) == 0; i++) {
    if (FromTwoBytes(t.values[i], 0) == field) return t.keys[i].substr(2);
  }
  return "";
}

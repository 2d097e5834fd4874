/*
 * Carries out assignments to parts of a value: a selection of characters or bytes inside a
 * variable, macro, cell, random-stream field or temporary item. A record is parsed from its last
 * byte, the code, back to its start, and a position word's record wraps an inner record, possibly
 * another position word. Each place is treated as a byte image: the inner image is read, the
 * selection is spliced, and the result is written back, recursing until a plain place is reached.
 * Numbers take part through their raw bytes, so a write to them must keep the image size. The
 * reading and writing functions expect a record whose bounds OriginRecordStart has already
 * accepted.
 */
#include "variables/text_targets.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "macros/macros.h"
#include "streams/streams.h"
#include "variables/trace.h"
#include "variables/variables.h"

namespace {

// Here and below, `end` is one past the record's code byte. The unsigned cast keeps codes of 0x80
// and above positive, so they match the case labels.
int CodeAt(std::string_view rec, int end) { return static_cast<unsigned char>(rec[static_cast<size_t>(end - 1)]); }

// Copies the bytes because a field can lie at an odd address. The result is signed, which planes
// below zero need; name lengths are cast back to unsigned by the caller.
int Read16(std::string_view rec, int at) {
  int16_t v;
  std::memcpy(&v, rec.data() + at, 2);
  return v;
}

// The 16-bit fields a position word's record has between its inner record
// and its code.
int FieldCount(int code) {
  // The -1 also serves as the test for "not a position word" in the callers.
  switch (code) {
    case kTargetMid: case kTargetHas: return 2;
    case kTargetLeft: case kTargetRight: case kTargetAsc: case kTargetWord: return 1;
    default: return -1;
  }
}

// A name payload (the name, then its 16-bit length) ending at `end`.
int NameStart(std::string_view rec, int end) {
  // Three bytes are the least a name record can have: the length and the code. For the name AB the
  // record is 5 bytes, so end 5 gives 5 - 3 - 2 = 0. A length reaching before the record data
  // gives -1.
  if (end < 3) return -1;
  const int len = static_cast<uint16_t>(Read16(rec, end - 3));
  return end - 3 - len >= 0 ? end - 3 - len : -1;
}

// The view points into the record, so it is good only as long as the record's storage is.
std::string_view NameOf(std::string_view rec, int end) {
  const int start = NameStart(rec, end);
  if (start < 0) Fail("Assignment error");
  return rec.substr(static_cast<size_t>(start), static_cast<size_t>(end - 3 - start));
}

VarType VarTypeOf(int code) {
  switch (code) {
    case kTargetShort: return kShortVar;
    case kTargetLong: return kLongVar;
    case kTargetSingle: return kSingleVar;
    case kTargetDouble: return kDoubleVar;
    default: return kStringVar;
  }
}

// The image width of a number held as `code` (a variable or item code).
int NumberWidth(int code) {
  switch (code) {
    case kTargetShort: case kTagInt16: return 2;
    case kTargetLong: case kTagInt32: case kTargetSingle: case kTagSingle: return 4;
    default: return 8;
  }
}

// The integer images are of values already in range (variables, fields and
// typed items hold them so); anything else gives 0 rather than undefined bits.
template <typename T>
T InRange(double v) {
  // NaN fails both comparisons and so gives 0 too. The test must come before the cast, since
  // converting an unrepresentable double to an integer is undefined.
  return v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX) ? static_cast<T>(static_cast<int32_t>(v)) : 0;
}

// The bytes are in the machine's own order, as NumberFromImage reads them back. Codes without a
// case, such as the double variable's, give the 8 bytes of the double.
void NumberImage(int code, double v, std::string& out) {
  switch (code) {
    case kTargetShort: case kTagInt16: {
      int16_t x = InRange<int16_t>(v);
      out.assign(reinterpret_cast<const char*>(&x), 2);
      return;
    }
    case kTargetLong: case kTagInt32: {
      int32_t x = InRange<int32_t>(v);
      out.assign(reinterpret_cast<const char*>(&x), 4);
      return;
    }
    case kTargetSingle: case kTagSingle: {
      float x = static_cast<float>(v);
      out.assign(reinterpret_cast<const char*>(&x), 4);
      return;
    }
    default:
      out.assign(reinterpret_cast<const char*>(&v), 8);
      return;
  }
}

// The number an image of a numeric target spells; "Assignment error" when
// its size is not the target's.
double NumberFromImage(int code, const std::string& image) {
  // This is what stops a splice from changing a number's length: putting 3 characters in place of
  // 2 in a double's image makes 9 bytes, which fails here.
  if (static_cast<int>(image.size()) != NumberWidth(code)) Fail("Assignment error");
  switch (NumberWidth(code)) {
    case 2: { int16_t x; std::memcpy(&x, image.data(), 2); return x; }
    case 4:
      // Singles and 32-bit integers share the width 4, so only the code tells how to read the
      // bytes.
      if (code == kTargetSingle) { float x; std::memcpy(&x, image.data(), 4); return x; }
      { int32_t x; std::memcpy(&x, image.data(), 4); return x; }
    default: { double x; std::memcpy(&x, image.data(), 8); return x; }
  }
}

// The plane lies before the level in the record. The bounds are checked on each access, as the
// record only carries the numbers.
int CellOf(std::string_view rec, int end) {
  const int plane = Read16(rec, end - 5), level = Read16(rec, end - 3);
  if (plane < kLowestPlane || plane > core.highPlane || level < 0 || level > core.highLevel) {
    Fail("Plane or Level exceeds bounds");
  }
  return CellIndex(plane, level);
}

// The stream and field of a stream record; only a random stream's record
// buffer can be cut and written into.
void FieldOf(std::string_view rec, int end, int& number, int& field) {
  number = Read16(rec, end - 5);
  field = Read16(rec, end - 3);
  if (StreamMode(number) != kModeRandom) Fail("Assignment error");
}

// Characters `start` to `start + length - 1` of text, kept to the text.
std::string_view Select(std::string_view text, int start, int length) {
  // Positions before 1 still use up length: for ABCDE, start 0 and length 3 give from 1 and to 2,
  // so AB. Start 4 and length 5 are cut to DE. A zero or negative length gives nothing. The 64-bit
  // sums cannot overflow with int arguments.
  const int64_t n = static_cast<int64_t>(text.size());
  int64_t from = start < 1 ? 1 : start;
  int64_t to = static_cast<int64_t>(start) + length - 1;
  if (to > n) to = n;
  if (from > to) return {};
  return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// The replacement of `length` characters at `start`: the first start - 1
// characters, the new text, then the last LEN - length - start + 1.
std::string Replace(const std::string& text, int start, int length, std::string_view with) {
  // For ABCDEF, start 3 and length 2, the head is 2 and the tail is 6 - 2 - 3 + 1 = 2, so xyz
  // gives ABxyzEF. Head and tail are each clamped to the text: a start far past the end keeps the
  // whole text as head and no tail, which appends the new text.
  const int64_t n = static_cast<int64_t>(text.size());
  if (length < 0) length = 0;
  int64_t head = static_cast<int64_t>(start) - 1;
  head = head < 0 ? 0 : (head > n ? n : head);
  int64_t tail = n - length - start + 1;
  tail = tail < 0 ? 0 : (tail > n ? n : tail);
  // Tested on the sizes before anything is built, so an oversized result costs no allocation and
  // leaves the old text as it was.
  if (head + static_cast<int64_t>(with.size()) + tail > static_cast<int64_t>(kMaxString)) Fail("String too long");
  std::string out;
  out.reserve(static_cast<size_t>(head) + with.size() + static_cast<size_t>(tail));
  out.append(text, 0, static_cast<size_t>(head));
  out.append(with);
  out.append(text, static_cast<size_t>(n - tail), static_cast<size_t>(tail));
  return out;
}

// The two bytes a WORD record names: its 1-based position in the image.
int WordPosition(size_t imageLength, int k) { return static_cast<int>(imageLength) - 2 * k - 1; }

// The new inner image when `with` replaces what the record selects.
std::string SpliceIntoInner(int code, int first, int second, const std::string& inner,
                            std::string_view with) {
  // Only builds the new image; storing it is up to the caller.
  const int n = static_cast<int>(inner.size());
  switch (code) {
    case kTargetMid: case kTargetHas: return Replace(inner, first, second, with);
    case kTargetAsc: return Replace(inner, first, 1, with);
    // A count of 0 replaces nothing and so inserts the new text in front.
    case kTargetLeft: return Replace(inner, 1, first < 0 ? 0 : first, with);
    case kTargetRight: {
      // Clamping the count to the image keeps the start at 1 or above. With 6 characters and a
      // count of 2 the start is 5; a count of 0 gives start 7, which appends.
      const int count = first < 0 ? 0 : (first > n ? n : first);
      return Replace(inner, n - count + 1, count, with);
    }
    case kTargetWord: {
      const int at = WordPosition(inner.size(), first);
      // Both bytes must lie inside the image, unlike in SelectFromInner, which reads outside bytes
      // as 0. Overwriting two bytes in place keeps the length, so a number's image still fits its
      // target.
      if (at < 1 || at + 1 > n || with.size() != 2) Fail("Assignment error");
      std::string out = inner;
      out[static_cast<size_t>(at - 1)] = with[0];
      out[static_cast<size_t>(at)] = with[1];
      return out;
    }
    default: Fail("Assignment error");
  }
}

// A position word's record: its fields and where its inner record ends.
struct WordRecord {
  // innerEnd is one past the inner record's code, ready to be passed on as an `end`; innerStart is
  // also the start of the whole record. `second` stays 0 for words with a single field.
  int code, first, second, innerEnd, innerStart;
};

WordRecord ParseWordRecord(std::string_view rec, int end) {
  WordRecord r{CodeAt(rec, end), 0, 0, end - 1, -1};
  const int fields = FieldCount(r.code);
  // Besides the fields, at least one byte must remain for the inner record's code.
  if (fields < 0 || r.innerEnd < 2 * fields + 1) Fail("Assignment error");
  // The second field lies next to the code and is therefore taken first. A two-field word around
  // the string variable A takes 9 bytes: innerEnd goes from 8 to 6 to 4, and the inner record
  // occupies bytes 0 to 3.
  if (fields == 2) {
    r.second = Read16(rec, r.innerEnd - 2);
    r.innerEnd -= 2;
  }
  r.first = Read16(rec, r.innerEnd - 2);
  r.innerEnd -= 2;
  // Temporary items are accepted as the inner record, and this call checks the bounds of the whole
  // nested chain before any of it is read.
  r.innerStart = OriginRecordStart(rec, r.innerEnd, true);
  if (r.innerStart < 0) Fail("Assignment error");
  return r;
}

// What a position word's record selects from its inner image.
void SelectFromInner(std::string_view rec, int end, std::string& image) {
  const WordRecord r = ParseWordRecord(rec, end);
  std::string inner;
  // Recurses for nested words, so the selection applies to what the inner word itself selects.
  ReadOriginImage(rec, r.innerEnd, inner);
  const int n = static_cast<int>(inner.size());
  switch (r.code) {
    case kTargetMid: case kTargetHas: image.assign(Select(inner, r.first, r.second)); return;
    case kTargetAsc: image.assign(Select(inner, r.first, 1)); return;
    case kTargetLeft: image.assign(Select(inner, 1, r.first)); return;
    case kTargetRight: {
      const int count = r.first < 0 ? 0 : (r.first > n ? n : r.first);
      image.assign(Select(inner, n - count + 1, count));
      return;
    }
    default: {  // WORD: its two bytes, those outside the image read as 0
      // Starts from two zero bytes and fills in those that exist, so the result is 2 bytes long
      // even for an empty image.
      const int at = WordPosition(inner.size(), r.first);
      image.assign(2, '\0');
      for (int i = 0; i < 2; i++)
        if (at + i >= 1 && at + i <= n) image[static_cast<size_t>(i)] = inner[static_cast<size_t>(at + i - 1)];
      return;
    }
  }
}

std::string CellDisplay(char kind, std::string_view rec, int end) {
  std::string name = "@";
  name.push_back(kind);
  name += "(" + StrText(Read16(rec, end - 5)) + "," + StrText(Read16(rec, end - 3)) + ")";
  return name;
}

// ---- the actions ----------------------------------------------------------------
void ApplyWordTarget(const std::string& list, int& pos) {
  // pos is at the code byte when an action is called, while the record functions want the position
  // after it.
  const int end = pos + 1;
  const WordRecord r = ParseWordRecord(list, end);
  std::string with;
  bool numeric = false;
  if (r.code == kTargetWord) {
    const double v = RoundHalfEven(core.num);
    // Takes signed and unsigned 16-bit values alike. The negated form also rejects NaN, which
    // would pass a plain test for being too small or too large.
    if (!(v >= -32768 && v <= 65535)) Fail("Overflow");
    // The mask maps -1 to 0xFFFF, the same as 65535. The high byte goes first: 258 becomes the
    // bytes 1 and 2.
    const int bits = static_cast<int>(v) & 0xFFFF;
    with.push_back(static_cast<char>(bits >> 8));
    with.push_back(static_cast<char>(bits & 0xFF));
    numeric = true;
  } else if (r.code == kTargetAsc && core.vtype == kTypeNumber) {
    with.assign(1, CharacterOfCode(core.num));
  } else {
    with = core.str;
  }
  // With no position to write to, nothing is stored or traced, but the record must still be
  // consumed for the next target to be found.
  if (r.code == kTargetHas && r.first <= 0) {
    pos = r.innerStart;
    return;
  }
  std::string inner;
  ReadOriginImage(list, r.innerEnd, inner);
  // All checks on the new value and the splice come before the store, so a failure there leaves
  // the target unchanged.
  WriteOriginImage(list, r.innerEnd, SpliceIntoInner(r.code, r.first, r.second, inner, with));
  if (r.code == kTargetHas) {
    // Leaves the position as the number of the current value and adds the number type, keeping the
    // string part. Targets handled after this one see that number.
    core.num = r.first;
    core.vtype |= kTypeNumber;
  }
  if (TraceOn()) {
    const std::string name = OriginDisplayName(list, end);
    if (numeric) TraceAssignmentNumber(name, RoundHalfEven(core.num));
    else TraceAssignmentString(name, with);
  }
  // Skips the inner record as well; otherwise it would be taken for a target of its own and
  // receive the whole value.
  pos = r.innerStart;
}
}  // namespace

// Gives the index of the record's first byte, or -1 when it does not fit or its code does not
// qualify. With `items` false, temporary values are refused and only places that can stand for the
// current value pass.
int OriginRecordStart(std::string_view rec, int end, bool items) {
  if (end < 1 || end > static_cast<int>(rec.size())) return -1;
  const int code = CodeAt(rec, end);
  switch (code) {
    case kTargetMacro: case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble: case kTargetString:
      return NameStart(rec, end);
    case kTargetStrCell: case kTargetNumCell:
      return end >= 5 ? end - 5 : -1;
    case kTargetStreamLine: case kTargetStreamField:
      // A text stream's item was read and is gone: only a record buffer stays.
      if (end < 5 || (!items && StreamMode(Read16(rec, end - 5)) != kModeRandom)) return -1;
      return end - 5;
    case kTargetMid: case kTargetLeft: case kTargetRight: case kTargetAsc: case kTargetHas: case kTargetWord: {
      // Only the words whose value is the text they select stand for it.
      if (!items && code != kTargetMid && code != kTargetLeft && code != kTargetRight) return -1;
      // The inner record is examined with `items` true, so a selection from a temporary item is
      // accepted even when the caller passed false for the outer record.
      const int innerEnd = end - 1 - 2 * FieldCount(code);
      return innerEnd >= 1 ? OriginRecordStart(rec, innerEnd, true) : -1;
    }
    default: break;
  }
  if (!items) return -1;
  switch (code) {
    case kTagString: return NameStart(rec, end);
    // Eight bytes of the double and the code byte; the other typed items likewise have their bytes
    // directly before the code.
    case kTagNumber: return end >= 9 ? end - 9 : -1;
    case kTagInt16: return end >= 3 ? end - 3 : -1;
    case kTagInt32: case kTagSingle: return end >= 5 ? end - 5 : -1;
    default: return -1;
  }
}

void RawNumberImage(int code, double v, std::string& out) { NumberImage(code, v, out); }

// Replaces `image` with the bytes of the place. Reading is not free of effects: a variable or
// macro that does not exist yet is created by the lookup.
void ReadOriginImage(std::string_view rec, int end, std::string& image) {
  const int code = CodeAt(rec, end);
  switch (code) {
    case kTargetString: {
      const int index = LookupOrCreate(kStringVar, NameOf(rec, end));
      image = vars.tables[kStringVar].strings[static_cast<size_t>(index)];
      return;
    }
    case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble: {
      const VarType type = VarTypeOf(code);
      const int index = LookupOrCreate(type, NameOf(rec, end));
      NumberImage(code, vars.tables[type].numbers[static_cast<size_t>(index)], image);
      return;
    }
    case kTargetMacro: image = MacroText(FindOrCreateMacro(NameOf(rec, end))); return;
    case kTargetStrCell: image = AccStrOf(CellOf(rec, end)); return;
    case kTargetNumCell: NumberImage(kTargetDouble, AccOf(CellOf(rec, end)), image); return;
    case kTargetStreamLine: case kTargetStreamField: {
      int number, field;
      FieldOf(rec, end, number, field);
      // The field's own type decides between text and number bytes, so a numeric field is spliced
      // with the width of its type.
      const int type = FieldType(number, field);
      if (type == kTargetString) image = GetStringField(number, field);
      else NumberImage(type, GetNumberField(number, field, 0.0), image);
      return;
    }
    case kTagString: image.assign(NameOf(rec, end)); return;
    // Typed items already hold the bytes of their image, so these are copied without a conversion.
    case kTagNumber: image.assign(rec.substr(static_cast<size_t>(end - 9), 8)); return;
    case kTagInt16: image.assign(rec.substr(static_cast<size_t>(end - 3), 2)); return;
    case kTagInt32: case kTagSingle: image.assign(rec.substr(static_cast<size_t>(end - 5), 4)); return;
    default:
      if (FieldCount(code) < 0) Fail("Assignment error");
      SelectFromInner(rec, end, image);
      return;
  }
}

// The counterpart of ReadOriginImage, for the same record codes. For a position word, `image`
// replaces only the selected part and the inner record receives the whole spliced result.
void WriteOriginImage(std::string_view rec, int end, const std::string& image) {
  const int code = CodeAt(rec, end);
  if (image.size() > kMaxString) Fail("String too long");
  switch (code) {
    case kTargetString: {
      const int index = LookupOrCreate(kStringVar, NameOf(rec, end));
      vars.tables[kStringVar].strings[static_cast<size_t>(index)] = image;
      return;
    }
    case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble: {
      const VarType type = VarTypeOf(code);
      // Converted before the lookup, so an image of the wrong size fails without creating the
      // variable.
      const double v = NumberFromImage(code, image);
      StoreNumber(type, LookupOrCreate(type, NameOf(rec, end)), v);
      return;
    }
    case kTargetMacro: SetMacroTextByName(NameOf(rec, end), image); return;
    case kTargetStrCell: AccStrOf(CellOf(rec, end)) = image; return;
    case kTargetNumCell: AccOf(CellOf(rec, end)) = NumberFromImage(kTargetDouble, image); return;
    case kTargetStreamLine: case kTargetStreamField: {
      int number, field;
      FieldOf(rec, end, number, field);
      const int type = FieldType(number, field);
      if (type == kTargetString) PutStringField(number, field, image, false);
      else PutNumberField(number, field, NumberFromImage(type, image));
      return;
    }
    case kTagString: case kTagNumber: case kTagInt16: case kTagInt32: case kTagSingle:
      return;  // a temporary: nothing keeps it
    default: {
      const WordRecord r = ParseWordRecord(rec, end);
      std::string inner;
      ReadOriginImage(rec, r.innerEnd, inner);
      // Works outward to the plain place. With ABCDEF in a variable, writing xy to the 1 character
      // at 2 of its left 4 first makes AxyCD from ABCD; the next level puts that in place of ABCD
      // and stores AxyCDEF.
      WriteOriginImage(rec, r.innerEnd, SpliceIntoInner(r.code, r.first, r.second, inner, image));
      return;
    }
  }
}

// Builds the name for the trace from the record alone, without reading the value it designates.
// Temporary items have no name and give an empty string.
std::string OriginDisplayName(std::string_view rec, int end) {
  const int code = CodeAt(rec, end);
  switch (code) {
    case kTargetMacro: case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble: case kTargetString:
      return std::string(NameOf(rec, end));
    case kTargetStrCell: return CellDisplay('$', rec, end);
    case kTargetNumCell: return CellDisplay('#', rec, end);
    case kTargetStreamLine: case kTargetStreamField: {
      const int number = Read16(rec, end - 5), field = Read16(rec, end - 3);
      // Field 0 means the stream as a whole, so the stream's name is shown.
      return field > 0 ? BufferVariableName(number, field) : StreamName(number);
    }
    default: break;
  }
  if (FieldCount(code) < 0) return "";
  const WordRecord r = ParseWordRecord(rec, end);
  const std::string inner = OriginDisplayName(rec, r.innerEnd);
  if (code == kTargetWord) return "word(" + inner + ", " + StrText(r.first) + ")";
  const bool midForm = code == kTargetMid || code == kTargetAsc || code == kTargetHas;
  // The MID form is used only directly around a string variable; around anything else the inner
  // name alone is shown. A one-field word has no length in its record, hence the fixed 1.
  if (midForm && CodeAt(rec, r.innerEnd) == kTargetString) {
    const int length = code == kTargetAsc ? 1 : r.second;
    return "MID(" + inner + "," + StrText(r.first) + "," + StrText(length) + ")";
  }
  return inner;
}

void InstallTextTargetActions() {
  // One action serves all six codes because it reads the code again from the record.
  for (int code : {kTargetWord, kTargetMid, kTargetLeft, kTargetRight, kTargetAsc, kTargetHas})
    SetTargetAction(code, ApplyWordTarget);
}

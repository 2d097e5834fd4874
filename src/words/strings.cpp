// String words. The position words (LEFT, RIGHT, MID, ASC, HAS, LASTPOS,
// WORD, SWIML, SWIMR) read their list from its end in reference mode and
// leave a record through which ":=" replaces the part they select; the
// whole-string words (LEN, TRIM, UCASE, STR, VAL, CHR, STRING, EXCEPT,
// TERM, ...) and the radix words (BIN, NIB, DEC, HEX, XEH, OCT) compute a
// value only.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/assign.h"
#include "core/driver.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "variables/text_targets.h"
#include "words/families.h"

namespace {
// ---- the values of a word's list ------------------------------------------------

// One value of the list: its parts as views into the argument record (or
// the registers, for a single term), the item that stands for it there, and
// the origin record it left.
struct Value {
  bool hasNumber = false, hasString = false;
  double number = 0;
  int numberTag = kTagNumber;
  std::string_view text;
  int textStart = -1, textEnd = -1;      // its string item in the record
  int numberStart = -1, numberEnd = -1;  // its number item
  std::string_view origin;
  // A value of both kinds counts as text unless its text is empty (what a
  // closing parenthesis hands back around a number).
  bool IsText() const { return hasString && !(hasNumber && text.empty()); }
};

struct ListState {
  std::vector<Value> values;  // in list order
  bool wasList = false;
  std::string termOrigin;     // the origin left by a single term
  std::string image;          // a number source's raw bytes
  std::string out;            // results are built here and swapped in
  std::string spare;
};
ListState list;

size_t ItemSize(const std::string& rec, size_t end) {
  switch (static_cast<unsigned char>(rec[end - 1])) {
    case kTagNumber: return end >= 9 ? 9 : 0;
    case kTagString: {
      if (end < 3) return 0;
      uint16_t len;
      std::memcpy(&len, rec.data() + end - 3, 2);
      return end >= 3u + len ? 3u + len : 0;
    }
    case kTagInt16: return end >= 3 ? 3 : 0;
    case kTagInt32: case kTagSingle: case kTagNumCell: case kTagStrCell: case kTagTextView:
      return end >= 5 ? 5 : 0;
    default: return 1;
  }
}

// The parts of the value whose items fill rec[start, end), into a fresh v.
[[gnu::always_inline]] inline void FillValue(Value& v, const std::string& rec, size_t start, size_t end) {
  // One plain number or string item, the commonest value: read at once.
  if (end > start) {
    const int tag = static_cast<unsigned char>(rec[end - 1]);
    if (tag == kTagNumber && end - start == 9) {
      v.hasNumber = true;
      v.numberStart = static_cast<int>(start);
      v.numberEnd = static_cast<int>(end);
      std::memcpy(&v.number, rec.data() + start, 8);
      return;
    }
    if (tag == kTagString && end - start >= 3) {
      uint16_t len;
      std::memcpy(&len, rec.data() + end - 3, 2);
      if (static_cast<size_t>(len) + 3 == end - start) {
        v.hasString = true;
        v.text = std::string_view(rec.data() + start, len);
        v.textStart = static_cast<int>(start);
        v.textEnd = static_cast<int>(end);
        return;
      }
    }
  }
  for (size_t p = end; p > start;) {
    const size_t size = ItemSize(rec, p);
    if (size == 0 || size > p - start) break;
    const int tag = static_cast<unsigned char>(rec[p - 1]);
    const char* at = rec.data() + p - size;
    if ((tag == kTagString || tag == kTagTextView) && !v.hasString) {
      v.hasString = true;
      v.text = tag == kTagString ? std::string_view(at, size - 3) : TextOfViewItem(at);
      v.textStart = static_cast<int>(p - size);
      v.textEnd = static_cast<int>(p);
    } else if (!v.hasNumber && (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle)) {
      v.hasNumber = true;
      v.numberTag = tag;
      v.numberStart = static_cast<int>(p - size);
      v.numberEnd = static_cast<int>(p);
      if (tag == kTagNumber) std::memcpy(&v.number, at, 8);
      else if (tag == kTagInt16) { int16_t x; std::memcpy(&x, at, 2); v.number = x; }
      else if (tag == kTagInt32) { int32_t x; std::memcpy(&x, at, 4); v.number = x; }
      else { float x; std::memcpy(&x, at, 4); v.number = x; }
    }
    p -= size;
  }
}

Value ValueOfItems(const std::string& rec, size_t start, size_t end) {
  Value v;
  FillValue(v, rec, start, end);
  return v;
}

// The origin record of a value: the last one its evaluation left. A cell
// read with '@' leaves the numeric cell's record and then the string cell's;
// a value taken as its number is the numeric cell's.
[[gnu::always_inline]] inline std::string_view OriginOf(std::string_view origin, const Value& v) {
  const int end = static_cast<int>(origin.size());
  // A variable's record alone, the commonest origin: the whole of it.
  if (end >= 3) {
    switch (static_cast<unsigned char>(origin[static_cast<size_t>(end - 1)])) {
      case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble: case kTargetString: {
        uint16_t len;
        std::memcpy(&len, origin.data() + end - 3, 2);
        if (static_cast<int>(len) + 3 == end) return origin;
        break;
      }
      default: break;
    }
  }
  int start = OriginRecordStart(origin, end, false);
  if (start < 0) return {};
  if (!v.IsText() && static_cast<unsigned char>(origin[static_cast<size_t>(end - 1)]) == kTagStrCell) {
    const int before = OriginRecordStart(origin, start, false);
    if (before < 0 || static_cast<unsigned char>(origin[static_cast<size_t>(start - 1)]) != kTagNumCell) return {};
    return origin.substr(static_cast<size_t>(before), static_cast<size_t>(start - before));
  }
  return origin.substr(static_cast<size_t>(start));
}

// Evaluates the word's argument: a parenthesized list, whose values are
// those reference mode kept, or a single term. The caller holds the
// reference-mode scope, which keeps the origins the values point into.
void ReadValues(const ReferenceModeScope& scope) {
  auto& values = list.values;
  ArgRecord().clear();
  list.wasList = Argument();
  values.clear();
  if (!list.wasList) {
    Value v;
    v.hasNumber = core.vtype & kTypeNumber;
    v.hasString = core.vtype & kTypeString;
    v.number = core.num;
    v.text = core.str;
    list.termOrigin.assign(OriginOf(ArgRecord(), v));
    v.origin = list.termOrigin;
    values.push_back(v);
    return;
  }
  const std::string& rec = ArgRecord();
  const size_t first = scope.base, last = referenceMode.used;
  bool whole = last > first && referenceMode.values[last - 1].end == rec.size();
  for (size_t i = first + 1; whole && i < last; i++)
    whole = referenceMode.values[i].end > referenceMode.values[i - 1].end;
  if (whole) {
    size_t start = 0;
    for (size_t i = first; i < last; i++) {
      const ListValue& kept = referenceMode.values[i];
      Value& v = values.emplace_back();
      FillValue(v, rec, start, kept.end);
      v.origin = OriginOf(kept.origin, v);
      start = kept.end;
    }
    return;
  }
  // Not every value was seen on its way in: each item is a value.
  for (size_t p = rec.size(); p > 0;) {
    const size_t size = ItemSize(rec, p);
    if (size == 0) break;
    values.insert(values.begin(), ValueOfItems(rec, p - size, p));
    p -= size;
  }
}

int Count() { return static_cast<int>(list.values.size()); }
const Value& At(int i) { return list.values[static_cast<size_t>(i)]; }

// How many of the last values are numbers, at most `most`, leaving `keep`
// values in front of them.
int TrailingNumbers(int most, int keep) {
  int n = 0;
  while (n < most && Count() - n > keep && At(Count() - 1 - n).hasNumber) n++;
  return n;
}

double NumberOf(const Value& v) {
  if (!v.hasNumber) Fail("Argument error");
  return v.number;
}

int Position(const Value& v) {
  const double x = NumberOf(v);
  // A whole number in range, the commonest position, is its own rounding.
  if (x >= -32768.0 && x <= 32767.0) {
    const int whole = static_cast<int>(x);
    if (whole == x) return whole;
  }
  return Round16(x);
}

std::string_view TextOf(const Value& v) {
  if (!v.hasString) Fail("Argument error");
  return v.text;
}

// A source's raw bytes: a text as it stands, a number as the image of what
// holds it (a SHORT variable or field 2 bytes, a double 8).
std::string_view BytesOf(const Value& v) {
  if (v.IsText()) return v.text;
  if (!v.hasNumber) Fail("Argument error");
  if (!v.origin.empty()) ReadOriginImage(v.origin, static_cast<int>(v.origin.size()), list.image);
  else RawNumberImage(v.numberTag, v.number, list.image);
  return list.image;
}

// A search text: a text, or a number standing for one character.
std::string_view SearchTextOf(const Value& v) {
  if (v.IsText()) return v.text;
  if (!v.hasNumber) Fail("Argument error");
  list.spare.assign(1, CharacterOfCode(v.number));
  return list.spare;
}

// 1-based position of the first t in s at or after start, 0 when there is
// none or it begins after a limit above 0.
int Find(std::string_view s, std::string_view t, int start, int limit) {
  if (t.empty()) return 0;
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > s.size()) return 0;
  const size_t at = s.find(t, static_cast<size_t>(start - 1));
  if (at == std::string_view::npos) return 0;
  const int p = static_cast<int>(at) + 1;
  return limit > 0 && p > limit ? 0 : p;
}

std::string_view Cut(std::string_view s, int64_t start, int64_t length) {
  const int64_t n = static_cast<int64_t>(s.size());
  int64_t from = start < 1 ? 1 : start, to = start + length - 1;
  if (to > n) to = n;
  if (from > to) return {};
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// ---- results and records ------------------------------------------------------------

// The record a position word leaves: its source's origin record, or the
// source's own argument item, then the fields and the code.
void LeaveRecord(const Value& source, int code, int first, int second, bool two) {
  // The fields and the code.
  char tail[5] = {};
  const int16_t a = static_cast<int16_t>(first), b = static_cast<int16_t>(second);
  std::memcpy(tail, &a, 2);
  size_t n = 2;
  if (two) {
    std::memcpy(tail + 2, &b, 2);
    n = 4;
  }
  tail[n] = static_cast<char>(code);
  std::string& rec = ArgRecord();
  if (!source.origin.empty()) {
    // The origin and the tail written in place, the record sized once. (The
    // origin is held apart from the record, never inside it.)
    const size_t size = source.origin.size();
    rec.resize(size + sizeof tail);
    std::memcpy(rec.data(), source.origin.data(), size);
    std::memcpy(rec.data() + size, tail, sizeof tail);
    rec.resize(size + n + 1);
    return;
  }
  if (list.wasList && (source.IsText() ? source.textEnd : source.numberEnd) >= 0 &&
             !(source.IsText() && static_cast<unsigned char>(rec[static_cast<size_t>(source.textEnd) - 1]) ==
                                      kTagTextView)) {
    // The source's own item, cut out of the list in place.
    const bool text = source.IsText();
    rec.resize(static_cast<size_t>(text ? source.textEnd : source.numberEnd));
    rec.erase(0, static_cast<size_t>(text ? source.textStart : source.numberStart));
  } else {
    // (A view item is written out as the item it stands for.)
    rec.clear();
    if (source.IsText() || !source.hasNumber) {
      rec.append(source.text);
      Push16(rec, static_cast<int>(source.text.size()));
      rec.push_back(static_cast<char>(kTagString));
    } else {
      AppendNumberItem(rec, source.number);
    }
  }
  rec.append(tail, n + 1);
}

void ResultText() {
  if (list.out.size() > kMaxString) Fail("String too long");
  core.str.TakeText(list.out);
  core.vtype = kTypeString;
}

void ResultNumber(double v) { SetNumber(v); }

// A position word: its body reads the list and leaves the result and the
// record; ":=" after it then assigns through the record.
template <void (*Body)()>
Flow PositionWord() {
  // The suffix ('$' of ASC$ and WORD$) is the word's own: kept while the
  // argument's words set theirs.
  const int suffix = scan.suffix;
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    if (Count() == 0) Fail("Argument error");
    scan.suffix = suffix;
    Body();
  }
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

// ---- family A: position words ----------------------------------------------------

// LEFT and RIGHT: (s, n) by count, (s, t [, start [, limit]]) by a search text.
void LeftOrRight(bool left) {
  const int c = Count();
  if (c == 1 || (c == 2 && At(1).hasNumber && !At(1).IsText())) {
    const Value& s = At(c == 1 ? 0 : c - 2);
    const int n = c == 1 ? 1 : Position(At(c - 1));
    const std::string_view bytes = BytesOf(s);
    const int64_t len = static_cast<int64_t>(bytes.size());
    list.out.assign(left ? Cut(bytes, 1, n) : Cut(bytes, len - (n < 0 ? 0 : n) + 1, n < 0 ? 0 : n));
    LeaveRecord(s, left ? kTargetLeft : kTargetRight, n, 0, false);
    ResultText();
    return;
  }
  const int k = TrailingNumbers(2, 2);
  const Value& s = At(c - 2 - k);
  const std::string_view t = SearchTextOf(At(c - 1 - k));
  const int start = k >= 1 ? Position(At(c - k)) : 1;
  const int limit = k == 2 ? Position(At(c - 1)) : 0;
  const std::string_view bytes = BytesOf(s);
  const int p = Find(bytes, t, start, limit);
  const int len = static_cast<int>(bytes.size());
  int count;
  if (left) {
    count = p ? p - 1 : len;
    list.out.assign(bytes.substr(0, static_cast<size_t>(count)));
  } else {
    count = p ? len - (p - 1 + static_cast<int>(t.size())) : 0;
    list.out.assign(bytes.substr(static_cast<size_t>(len - count)));
  }
  LeaveRecord(s, left ? kTargetLeft : kTargetRight, count, 0, false);
  ResultText();
}

void LeftBody() { LeftOrRight(true); }
void RightBody() { LeftOrRight(false); }

// MID(s, start, length); (s, n) is the first n characters, (s) the first one.
void MidBody() {
  const int c = Count();
  const int k = TrailingNumbers(2, 1);
  const Value& s = At(c - 1 - k);
  const int start = k == 2 ? Position(At(c - 2)) : 1;
  const int length = k >= 1 ? Position(At(c - 1)) : 1;
  list.out.assign(Cut(BytesOf(s), start, length));
  LeaveRecord(s, kTargetMid, start, length, true);
  ResultText();
}

// ASC and ASC$: the byte at a position (default 1); beyond the end -1, or
// "-" and the character of code 1.
void AscBody() {
  const bool text = scan.suffix == 2;
  const int c = Count();
  const int k = TrailingNumbers(1, 1);
  const Value& s = At(c - 1 - k);
  const int position = k ? Position(At(c - 1)) : 1;
  const std::string_view bytes = BytesOf(s);
  const bool inside = position >= 1 && static_cast<size_t>(position) <= bytes.size();
  const int code = inside ? static_cast<unsigned char>(bytes[static_cast<size_t>(position - 1)]) : -1;
  if (text) {
    if (inside) list.out.assign(1, static_cast<char>(code));
    else list.out.assign("-\x01");
  }
  LeaveRecord(s, kTargetAsc, position, 0, false);
  if (text) ResultText();
  else ResultNumber(code);
}

// HAS(s, t [, start [, limit]]): the position of t, 0 when there is none.
void HasBody() {
  const int c = Count();
  if (c < 2) Fail("Argument error");
  const int k = TrailingNumbers(2, 2);
  const Value& s = At(c - 2 - k);
  const std::string_view t = SearchTextOf(At(c - 1 - k));
  const int start = k >= 1 ? Position(At(c - k)) : 1;
  const int limit = k == 2 ? Position(At(c - 1)) : 0;
  const int p = Find(BytesOf(s), t, start, limit);
  LeaveRecord(s, kTargetHas, p, static_cast<int>(t.size()), true);
  ResultNumber(p);
}

// LASTPOS(s, t [, limit]): the last of the occurrences that do not overlap,
// counted from the front, that begin at or before the limit.
void LastPosBody() {
  const int c = Count();
  if (c < 2) Fail("Argument error");
  const int k = TrailingNumbers(1, 2);
  const Value& s = At(c - 2 - k);
  const std::string_view t = SearchTextOf(At(c - 1 - k));
  const std::string_view bytes = BytesOf(s);
  int limit = k ? Position(At(c - 1)) : static_cast<int>(bytes.size());
  if (limit <= 0) limit = static_cast<int>(bytes.size());
  int last = 0;
  for (int from = 1;;) {
    const int p = Find(bytes, t, from, 0);
    if (p == 0 || p > limit) break;
    last = p;
    from = p + static_cast<int>(t.size());
  }
  LeaveRecord(s, kTargetHas, last, static_cast<int>(t.size()), true);
  ResultNumber(last);
}

// WORD(s [, k]): the two bytes at LEN(s) - 2k - 1, the first one high; k
// counts words from the end and is 1 when absent.
void WordBody() {
  const bool bits = scan.suffix == 2;
  const int c = Count();
  const int k = TrailingNumbers(1, 1);
  const Value& s = At(c - 1 - k);
  const int index = k ? Position(At(c - 1)) : 1;
  const std::string_view bytes = BytesOf(s);
  const int64_t at = static_cast<int64_t>(bytes.size()) - 2 * static_cast<int64_t>(index) - 1;
  auto byteAt = [&](int64_t p) {
    return p >= 1 && p <= static_cast<int64_t>(bytes.size()) ? static_cast<unsigned char>(bytes[static_cast<size_t>(p - 1)]) : 0;
  };
  const unsigned word = byteAt(at) << 8 | byteAt(at + 1);
  if (bits) {
    list.out.clear();
    for (int b = 15; b >= 0; b--) list.out.push_back(word >> b & 1 ? '1' : '0');
  }
  LeaveRecord(s, kTargetWord, index, 0, false);
  if (bits) ResultText();
  else ResultNumber(word);
}

// SWIML and SWIMR: (s, t, n) or (s, start, length, n) moves the piece n
// places; a source that is a variable (or cell, macro, field) gets the
// result at once.
void Swim(bool toLeft) {
  const int c = Count();
  const Value* source;
  int64_t pieceStart = 0, pieceLength = 0, n;
  std::string_view bytes;
  if (TrailingNumbers(3, 1) == 3) {
    source = &At(c - 4);
    bytes = BytesOf(*source);
    pieceStart = Position(At(c - 3));
    pieceLength = Position(At(c - 2));
    n = Position(At(c - 1));
    if (pieceStart < 1 || pieceStart > static_cast<int64_t>(bytes.size())) pieceStart = 0;
    if (pieceLength < 0) pieceLength = 0;
    if (pieceStart && pieceStart + pieceLength - 1 > static_cast<int64_t>(bytes.size()))
      pieceLength = static_cast<int64_t>(bytes.size()) - pieceStart + 1;
  } else {
    if (c < 2) Fail("Argument error");
    const int k = TrailingNumbers(1, 2);
    n = k ? Position(At(c - 1)) : 1;
    source = &At(c - 2 - k);
    const std::string_view t = SearchTextOf(At(c - 1 - k));
    bytes = BytesOf(*source);
    if (bytes.size() >= t.size()) pieceStart = Find(bytes, t, 1, 0);
    pieceLength = static_cast<int64_t>(t.size());
  }
  if (pieceStart == 0) {
    // No piece: the text comes back as it was.
    list.out.assign(bytes);
    ResultText();
    return;
  }
  std::string_view before = bytes.substr(0, static_cast<size_t>(pieceStart - 1));
  std::string_view piece = bytes.substr(static_cast<size_t>(pieceStart - 1), static_cast<size_t>(pieceLength));
  std::string_view after = bytes.substr(static_cast<size_t>(pieceStart - 1 + pieceLength));
  if (n < 0) n = 0;
  std::string& out = list.out;
  out.clear();
  int64_t newStart;
  if (toLeft) {
    const int64_t moved = static_cast<int64_t>(before.size()) < n ? static_cast<int64_t>(before.size()) : n;
    const int64_t pad = n - moved;
    if (static_cast<int64_t>(bytes.size()) + pad > static_cast<int64_t>(kMaxString)) Fail("String too long");
    out.append(before.substr(0, before.size() - static_cast<size_t>(moved)));
    newStart = static_cast<int64_t>(out.size()) + 1;
    out.append(piece);
    out.append(static_cast<size_t>(pad), ' ');
    out.append(before.substr(before.size() - static_cast<size_t>(moved)));
    out.append(after);
  } else {
    const int64_t moved = static_cast<int64_t>(after.size()) < n ? static_cast<int64_t>(after.size()) : n;
    const int64_t pad = n - moved;
    if (static_cast<int64_t>(bytes.size()) + pad > static_cast<int64_t>(kMaxString)) Fail("String too long");
    out.append(before);
    out.append(after.substr(0, static_cast<size_t>(moved)));
    out.append(static_cast<size_t>(pad), ' ');
    newStart = static_cast<int64_t>(out.size()) + 1;
    out.append(piece);
    out.append(after.substr(static_cast<size_t>(moved)));
  }
  if (!source->origin.empty()) {
    WriteOriginImage(source->origin, static_cast<int>(source->origin.size()), out);
    core.num = static_cast<double>(newStart);
    core.str.TakeText(out);
    core.vtype = kTypeBoth;
    return;
  }
  ResultText();
}

Flow SwimWord(bool toLeft) {
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    if (Count() == 0) Fail("Argument error");
    Swim(toLeft);
  }
  return ValueProduced();
}

Flow LEFT() { return PositionWord<LeftBody>(); }
Flow RIGHT() { return PositionWord<RightBody>(); }
Flow MID() { return PositionWord<MidBody>(); }
Flow ASC() { return PositionWord<AscBody>(); }
Flow HAS() { return PositionWord<HasBody>(); }
Flow WORD() { return PositionWord<WordBody>(); }
Flow LASTPOS() { return PositionWord<LastPosBody>(); }
Flow SWIML() { return SwimWord(true); }
Flow SWIMR() { return SwimWord(false); }

// ---- family B: whole-string words ---------------------------------------------------

// The word's one argument (the last value of a list), evaluated in
// reference mode so that its origin is known; runs body with it.
template <typename F>
Flow OneValue(F body) {
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    if (Count() == 0) Fail("Argument error");
    if (!body(At(Count() - 1))) return Flow::Next;
  }
  return ValueProduced();
}

template <typename F>
Flow TextWord(F transform) {
  return OneValue([&](const Value& v) {
    if (!v.hasString) Fail("Argument error");
    list.out.assign(v.text);
    transform(list.out);
    ResultText();
    return true;
  });
}

Flow EngineConversion(int code) {
  return TextWord([code](std::string& s) {
    std::string unused;
    double num = 0;
    StringEngine(code, unused, s, num);
    CheckEngineFault();
  });
}

Flow LEN() {
  return OneValue([](const Value& v) {
    ResultNumber(static_cast<double>(TextOf(v).size()));
    return true;
  });
}

void TrimLeft(std::string& s) { s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ')); }
void TrimRight(std::string& s) {
  const size_t last = s.find_last_not_of(' ');
  s.resize(last == std::string::npos ? 0 : last + 1);
}

Flow TRIM() {
  return TextWord([](std::string& s) {
    TrimRight(s);
    TrimLeft(s);
  });
}
Flow TRIML() { return TextWord(TrimLeft); }
Flow TRIMR() { return TextWord(TrimRight); }
Flow UCASE() {
  return TextWord([](std::string& s) {
    // Eight characters at a time: a byte is a lower-case letter when its
    // low seven bits reach 'a' and not past 'z' and its top bit is clear.
    char* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: a signed byte above 'a' - 1 and below 'z' + 1 is a
    // lower-case letter (bytes from 0x80 on are negative).
    const __m128i fromA = _mm_set1_epi8('a' - 1), pastZ = _mm_set1_epi8('z' + 1), bit = _mm_set1_epi8(32);
    for (; i + 16 <= n; i += 16) {
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(w, fromA), _mm_cmplt_epi8(w, pastZ));
      w = _mm_sub_epi8(w, _mm_and_si128(lower, bit));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), w);
    }
#endif
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      const uint64_t low = w & 0x7F7F7F7F7F7F7F7FULL;
      const uint64_t fromA = low + 0x1F1F1F1F1F1F1F1FULL;  // top bit set from 'a' on
      const uint64_t pastZ = low + 0x0505050505050505ULL;  // top bit set past 'z'
      const uint64_t lower = fromA & ~pastZ & ~w & 0x8080808080808080ULL;
      w -= lower >> 2;
      std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i)
      if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 32);
  });
}
Flow LCASE() { return EngineConversion(kStrLowerCase); }
Flow OCASE() { return EngineConversion(kStrSwapCase); }
Flow PCASE() { return EngineConversion(kStrProperCase); }
Flow NIB() { return EngineConversion(kStrFromBits); }
Flow XEH() { return EngineConversion(kStrFromHex); }
Flow DEC() { return EngineConversion(kStrToDecimal); }

Flow STR() {
  return OneValue([](const Value& v) {
    list.out.assign(StrText(NumberOf(v)));
    ResultText();
    return true;
  });
}

Flow VAL() {
  return OneValue([](const Value& v) {
    size_t pos = 0;
    ResultNumber(ReadNumberLenient(TextOf(v), pos));
    return true;
  });
}

// CHR: texts as they are, numbers as the character of that code; the list's
// values or terms separated by commas.
void AppendCharacterOrText(std::string& out, const Value& v) {
  if (v.IsText()) out.append(v.text);
  else if (v.hasNumber) out.push_back(CharacterOfCode(v.number));
  else Fail("Argument error");
  if (out.size() > kMaxString) Fail("String too long");
}

Flow CHR() {
  std::string out;
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    if (list.wasList) {
      for (const Value& v : list.values) AppendCharacterOrText(out, v);
    } else {
      AppendCharacterOrText(out, At(0));
      for (SkipBlanks(); PeekChar() == ','; SkipBlanks()) {
        TakeChar();
        NextTerm();
        Value v;
        v.hasNumber = core.vtype & kTypeNumber;
        v.hasString = core.vtype & kTypeString;
        v.number = core.num;
        v.text = core.str;
        AppendCharacterOrText(out, v);
      }
    }
  }
  core.str.TakeText(out);
  core.vtype = kTypeString;
  return ValueProduced();
}

// STRING(c, n): n copies of the character c (a code, or a text's first).
Flow STRING() {
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    const int c = Count();
    if (c < 2) Fail("Argument error");
    const Value& what = At(c - 2);
    const double times = RoundHalfEven(NumberOf(At(c - 1)));
    if (times != times) Fail("Overflow");
    list.out.clear();
    char ch;
    if (what.IsText()) {
      if (!what.text.empty()) ch = what.text[0];
      else ch = 0;
    } else {
      ch = CharacterOfCode(NumberOf(what));
    }
    const bool none = what.IsText() && what.text.empty();
    if (!none && times > 0) {
      if (times > static_cast<double>(kMaxString)) Fail("String too long");
      list.out.assign(static_cast<size_t>(times), ch);
    }
    ResultText();
  }
  return ValueProduced();
}

// EXCEPT(s, t): s without every t, searching again from the start.
Flow EXCEPT() {
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    const int c = Count();
    if (c < 2) Fail("Argument error");
    list.out.assign(TextOf(At(c - 2)));
    list.spare.assign(TextOf(At(c - 1)));
    double num = 0;
    StringEngine(kStrExcept, list.spare, list.out, num);
    CheckEngineFault();
    ResultText();
  }
  return ValueProduced();
}

// TERM(s [, n]): the n-th blank-separated term (default 1).
Flow TERM() {
  {
    ReferenceModeScope scope;
    ReadValues(scope);
    const int c = Count();
    if (c == 0) Fail("Argument error");
    const int k = TrailingNumbers(1, 1);
    double n = k ? NumberOf(At(c - 1)) : 1;
    list.out.assign(TextOf(At(c - 1 - k)));
    StringEngine(kStrTerm, list.spare, list.out, n);
    CheckEngineFault();
    ResultText();
  }
  return ValueProduced();
}

// ---- family C: radix words ------------------------------------------------------------

Flow BIN() {
  return OneValue([](const Value& v) {
    const std::string_view bytes = BytesOf(v);
    if (bytes.size() * 8 > kMaxString) Fail("String too long");
    std::string& out = list.out;
    out.clear();
    for (unsigned char b : bytes)
      for (int bit = 7; bit >= 0; bit--) out.push_back(b >> bit & 1 ? '1' : '0');
    ResultText();
    return true;
  });
}

// The digits of a 32-bit pattern in base 16 or 8, without leading zeros.
void Digits(uint32_t v, unsigned shift, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.clear();
  do {
    out.insert(out.begin(), kDigits[v & ((1u << shift) - 1)]);
    v >>= shift;
  } while (v);
}

Flow HEX() {
  return OneValue([](const Value& v) {
    if (v.IsText()) {
      list.out.assign(v.text);
      std::string unused;
      double num = 0;
      StringEngine(kStrToHex, unused, list.out, num);
      CheckEngineFault();
    } else if (v.hasNumber) {
      Digits(static_cast<uint32_t>(Round32(v.number)), 4, list.out);
    } else {
      return false;  // neither kind: the current value stays
    }
    ResultText();
    return true;
  });
}

Flow OCT() {
  return OneValue([](const Value& v) {
    Digits(static_cast<uint32_t>(Round32(NumberOf(v))), 3, list.out);
    ResultText();
    return true;
  });
}
}  // namespace

constexpr WordEntry kStringWords[] = {
    {"LEFT", LEFT}, {"RIGHT", RIGHT}, {"MID", MID}, {"ASC", ASC}, {"HAS", HAS},
    {"LASTPOS", LASTPOS}, {"WORD", WORD}, {"SWIML", SWIML}, {"SWIMR", SWIMR}, {"LEN", LEN},
    {"TRIM", TRIM}, {"TRIML", TRIML}, {"TRIMR", TRIMR}, {"UCASE", UCASE}, {"LCASE", LCASE},
    {"OCASE", OCASE}, {"PCASE", PCASE}, {"STR", STR}, {"VAL", VAL}, {"CHR", CHR},
    {"STRING", STRING}, {"EXCEPT", EXCEPT}, {"TERM", TERM}, {"BIN", BIN}, {"NIB", NIB},
    {"DEC", DEC}, {"HEX", HEX}, {"XEH", XEH}, {"OCT", OCT},
};

WordFamily StringWords() { return kStringWords; }

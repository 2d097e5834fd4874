// Streams in the language: stream references, buffer variables, their
// origin records and the target actions 0x91 to 0x93.
//
//   :#1  :#_n  :#"DATA.TXT"  :DATA.TXT  C:\TMP\X.TXT    a stream
//   :#1$NAME  :#1_AGE  :#1..SALARY                      a buffer variable
//   :#1 := v      writes v with a line end (target 0x91)
//   :#1; := v     writes v without a line end (target 0x93; the ';' only
//                 counts before ":=")
//   :#1$NAME := v stores v in the field (target 0x92)
//   $s := :#1     reads one item of an input stream
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/assign.h"
#include "core/caches.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "platform/frontend.h"
#include "streams/stream_internal.h"
#include "streams/streams.h"

namespace {
bool IdentifierChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 152);
}

bool NumericFieldType(int type) { return type == kTargetShort || type == kTargetLong || type == kTargetSingle || type == kTargetDouble; }

// The number a stream read leaves in the numeric register beside the text,
// so that numeric targets receive the item as a number.
// Whether the text holds a byte from '+' to '9', the range that holds every
// character of a number: a line without one reads as 0.
bool MayHoldNumber(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8('+' - 1), above = _mm_set1_epi8('9' + 1);
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above))) != 0) return true;
  }
#endif
  for (; n > 0; p++, n--)
    if (*p >= '+' && *p <= '9') return true;
  return false;
}

double NumberOfItem(int mode, std::string_view item) {
  if (mode == kModeInput + 2) return ConvertNumberBuffer(item);
  if (!MayHoldNumber(item)) return 0;
  size_t pos = 0;  // the end of the text ends the number as a blank would
  return ReadNumberLenient(item, pos);
}

void AssignStream(const std::string& list, int& pos) {
  const int code = static_cast<unsigned char>(list[static_cast<size_t>(pos)]);
  const int field = TargetField16(list, pos);
  const int number = TargetField16(list, pos);
  const int mode = StreamMode(number);
  if (mode == kModeRandom) {
    if (field > 0 && NumericFieldType(FieldType(number, field))) {
      PutNumberField(number, field, core.num);
    } else {
      PutStringField(number, field, core.str, false);
    }
    return;
  }
  if (mode < kModeOutput) Fail("File mode error");
  Stream& s = StreamAt(number);
  bool lineEnd = code == kTargetStreamLine ? true : code == kTargetStreamNoLineEnd ? false : s.lastFormLineEnd;
  s.lastFormLineEnd = lineEnd;
  WriteValue(number, lineEnd, CurrentNumberFormat());
}

// A list of one write of a string to a text output or append stream (the
// commonest `:#1 := "text"`), in one step.
bool AssignStreamList(std::string& list) {
  if (list.size() != 5) return false;
  int16_t number, field;
  std::memcpy(&number, list.data(), 2);
  std::memcpy(&field, list.data() + 2, 2);
  if (field != 0 || !ValidStream(number) || !QuickWritable(number)) return false;
  if (core.vtype == kTypeNumber || (core.vtype == kTypeBoth && core.str.empty())) return false;
  const bool lineEnd = static_cast<unsigned char>(list[4]) == kTargetStreamLine;
  // As when the list is applied record by record, the cell's list is empty
  // while the record is written.
  list.clear();
  StreamAt(number).lastFormLineEnd = lineEnd;
  QuickWriteText(number, core.str, lineEnd);
  return true;
}

void FlushHandler() { FlushStreams(); }

// ';' then ":=" after blanks: the write without line end. Any other ';' is
// left to the line (SHOW's separator, for one).
bool AssignmentFollowsSemicolon() {
  size_t p = static_cast<size_t>(scan.pos) + 1;
  while (p < scan.text.size() && static_cast<unsigned char>(scan.text[p]) <= ' ') p++;
  return p + 1 < scan.text.size() && scan.text[p] == ':' && scan.text[p + 1] == '=';
}
}  // namespace

void WriteValue(int number, bool lineEnd, std::string_view picture) {
  const bool asNumber = core.vtype == kTypeNumber || (core.vtype == kTypeBoth && core.str.empty());
  if (asNumber) {
    WriteNumber(number, core.num, picture, lineEnd);
  } else {
    WriteString(number, core.str, lineEnd);
  }
}

int StreamOfValue() {
  // The common case, a whole stream number, without the rounding.
  if (core.vtype == kTypeNumber && core.num >= 1 && core.num <= 32767) {
    const int whole = static_cast<int>(core.num);
    if (whole == core.num) return whole;
  }
  const bool byName = (core.vtype & kTypeString) && !((core.vtype & kTypeNumber) && core.str.empty());
  if (byName) return FindStream(core.str);
  if (!(core.vtype & kTypeNumber)) Fail("Argument error");
  double r = RoundHalfEven(core.num);
  if (!(r >= -32768 && r <= 32767)) Fail("Bad stream number");
  return static_cast<int>(r);
}

namespace {
// Stream designators of digits read at each site of a text (`:#1 := v`,
// `$s := :#2`): the stream number, the target code and where the reference
// ends (after the blanks that follow it and a ":=" among them). Only
// references without control characters up to there are kept, so that taking
// them is one plain run.
struct DesignatorSite {
  SiteKey key;  // at the '#'
  int number = 0;
  int code = 0;
  int end = 0;
  bool assigns = false;
};
constexpr int kDesignatorSiteBits = 6;
DesignatorSite designatorSites[1 << kDesignatorSiteBits];

// The origin record of a stream reference: number, field, target code.
void LeaveStreamOrigin(int number, int field, int code) {
  const char record[5] = {static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
                           static_cast<char>(field & 0xFF), static_cast<char>((field >> 8) & 0xFF),
                           static_cast<char>(code)};
  std::string& arg = ArgRecord();
  if (arg.size() != sizeof record) arg.resize(sizeof record);
  std::memcpy(arg.data(), record, sizeof record);
}

// The value of a stream reference that is read: a field or the record of a
// random stream, the next item of an input stream.
Flow StreamValue(int number, int field) {
  const int mode = StreamAt(number).mode;  // the number is valid
  if (mode == kModeRandom) {
    if (field > 0 && NumericFieldType(FieldType(number, field))) {
      core.num = GetNumberField(number, field, core.num);
      core.str.clear();
      core.vtype = kTypeNumber;
    } else {
      core.str = GetStringField(number, field);
      core.vtype = kTypeString;
    }
  } else if (mode >= kModeInput && mode < kModeOutput) {
    // Read into a buffer of its own (or seen in the read-ahead buffer): a
    // failed read leaves the value as it was.
    static std::string line;
    std::string_view text;
    if (!cachesEnabled || !QuickReadLine(number, text)) text = ReadStringView(number, line);
    core.str.assign(text);
    core.num = NumberOfItem(mode, core.str);
    core.vtype = kTypeString;
  } else {
    Fail("File mode error");
  }
  return ValueProduced();
}

// The part of a reference after its designator; `site` (when not null) is
// filled when the reference can be taken from it next time.
Flow ReferenceAfterDesignator(int number, DesignatorSite* site, int start) {
  if (!ValidStream(number)) Fail("Bad stream number");
  int field = 0;
  int code = kTargetStreamLine;
  const bool direct = scan.pos > 0 && static_cast<unsigned char>(scan.text[static_cast<size_t>(scan.pos - 1)]) > 32;
  const int c = PeekChar();
  if (direct && (c == '$' || c == '_' || c == '.')) {
    std::string sigilAndName(1, static_cast<char>(TakeChar()));
    if (c != '$' && PeekChar() == c) sigilAndName.push_back(static_cast<char>(TakeChar()));
    while (IdentifierChar(PeekChar())) sigilAndName.push_back(static_cast<char>(TakeChar()));
    field = FindBufferVariable(BufferVariableKey(number, sigilAndName));
    if (field == 0) Fail("Un-defined buffer variable " + sigilAndName);
    code = kTargetStreamField;
    site = nullptr;
  } else if (direct && c == ';' && AssignmentFollowsSemicolon()) {
    TakeChar();
    code = kTargetStreamNoLineEnd;
  }
  if (vars.deleteMode) {
    // FORGET of a stream closes it.
    if (field == 0) CloseStream(number, "");
    return Flow::Next;
  }
  LeaveStreamOrigin(number, field, code);
  const int after = scan.pos;
  const bool assigns = TakeAssignmentMark();
  if (site) {
    // Kept when taking it again is a plain run: no control character up to
    // the end, and the blanks ended at a character (not at the end of the
    // text, where the scanner steps back).
    const int n = static_cast<int>(scan.text.size());
    bool plain = assigns || (scan.pos >= after && scan.pos < n && static_cast<unsigned char>(scan.text[scan.pos]) > 32);
    for (int k = start; plain && k < scan.pos; k++) plain = static_cast<unsigned char>(scan.text[k]) > 13;
    if (plain) {
      site->key.Set(macros.current, start, scan.text.size());
      site->number = number;
      site->code = code;
      site->end = scan.pos;
      site->assigns = assigns;
    }
  }
  if (assigns) return Flow::Next;
  return StreamValue(number, field);
}
}  // namespace

Flow StreamReferenceByDesignator() {
  const int start = scan.pos;
  DesignatorSite* site = nullptr;
  if (cachesEnabled && !scan.echo && !vars.deleteMode) {
    site = &designatorSites[SiteHash(macros.current, start, kDesignatorSiteBits)];
    if (site->key.Matches(macros.current, start, scan.text.size()) && ValidStream(site->number)) {
      TakeRunWithoutControls(site->end);
      LeaveStreamOrigin(site->number, 0, site->code);
      if (site->assigns) {
        MakePendingTarget();
        return Flow::Next;
      }
      return StreamValue(site->number, 0);
    }
  }
  TakeChar();  // '#'
  int number;
  if (PeekChar() >= '0' && PeekChar() <= '9') {
    number = 0;
    while (PeekChar() >= '0' && PeekChar() <= '9') {
      number = number * 10 + (TakeChar() - '0');
      if (number > 32767) Fail("Bad stream number");
    }
  } else {
    site = nullptr;
    NextTerm();
    number = StreamOfValue();
    if (number == 0 && (core.vtype & kTypeString) && !core.str.empty()) {
      Fail("No such stream: " + UpperName(core.str));
    }
  }
  return ReferenceAfterDesignator(number, site, start);
}

Flow StreamReference(int number) { return ReferenceAfterDesignator(number, nullptr, scan.pos); }

void InstallStreamActions() {
  SetTargetAction(kTargetStreamLine, AssignStream);
  SetTargetAction(kTargetStreamField, AssignStream);
  SetTargetAction(kTargetStreamNoLineEnd, AssignStream);
  SetWholeListAction(kTargetStreamLine, AssignStreamList);
  SetWholeListAction(kTargetStreamNoLineEnd, AssignStreamList);
  SetFlushHandler(FlushHandler);
}

// The stream words: FILE, FILEID, FMODE, EOF, LOF, FPOS, SEEK, READ, WRITE,
// FILES and FREEFILES. A stream is given by its number or by its name.
#include <string>
#include <utility>
#include <vector>

#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/fused_words.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "streams/streams.h"
#include "words/families.h"

namespace {
void SetItemValue(const ArgumentItem& it) {
  if (it.tag == kTagString) {
    core.str = it.text;
    core.vtype = kTypeString;
  } else {
    SetNumber(it.number);
  }
}

// The stream the current value names; an unknown name or a number outside
// the table ends the line.
int DesignatedStream() {
  // The common case, a whole number of a stream in the table, in one step.
  if (core.vtype == kTypeNumber && core.num >= 1 && core.num <= StreamCount()) {
    const int whole = static_cast<int>(core.num);
    if (whole == core.num) return whole;
  }
  int n = StreamOfValue();
  if (n == 0 && (core.vtype & kTypeString) && !core.str.empty()) {
    std::string name = core.str.str();
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    Fail("No such stream: " + name);
  }
  if (!ValidStreamNumber(n)) Fail("Bad stream number");
  return n;
}

int StreamArgument() {
  LastValueOfArgument(Argument());
  return DesignatedStream();
}

int DefinedStreamArgument() {
  int n = StreamArgument();
  if (StreamMode(n) == 0) Fail("File mode error");
  return n;
}

bool InputMode(int mode) { return mode >= kModeInput && mode < kModeOutput; }
bool OutputMode(int mode) { return mode >= kModeOutput && mode <= kModeAppend + 2; }
bool DataMode(int mode) { return mode == kModeOutput + 2 || mode == kModeAppend + 2; }

// Codes of the targets that take a number.
bool NumericTarget(const std::string& record) {
  const int code = static_cast<unsigned char>(record.back());
  switch (code) {
    case kTargetNumCell: case kTargetShort: case kTargetLong: case kTargetSingle: case kTargetDouble:
    case kTargetLcount: case kTargetLtruth:
    case kTargetBit: case kTargetByte: case kTargetWord: case kTargetDword:
    case kTargetFattr: case kTargetBreak: case kTargetVerify: case kTargetIargs:
      return true;
    case kTargetStreamField: {
      if (record.size() < 5) return false;
      const int field = static_cast<int16_t>(static_cast<unsigned char>(record[record.size() - 3]) |
                                             (static_cast<unsigned char>(record[record.size() - 2]) << 8));
      const int stream = static_cast<int16_t>(static_cast<unsigned char>(record[record.size() - 5]) |
                                              (static_cast<unsigned char>(record[record.size() - 4]) << 8));
      const int type = FieldType(stream, field);
      return type == kTargetShort || type == kTargetLong || type == kTargetSingle || type == kTargetDouble;
    }
    default:
      return false;
  }
}

// Assigns the current value to the one target whose origin record is given,
// leaving the cell's own pending targets alone.
void AssignTo(const std::string& record) {
  std::string saved = std::move(Targets());
  Targets() = record;
  ApplyTargets();
  Targets() = std::move(saved);
}

Flow FILE_() {
  if (!Argument()) Fail("Argument error");
  return ProduceNumber(OpenStream(ArgRecord()));
}

Flow FILEID() {
  LastValueOfArgument(Argument());
  if (core.vtype == kTypeString) return ProduceNumber(FindStream(core.str));
  if (!(core.vtype & kTypeNumber)) Fail("Argument error");
  double r = RoundHalfEven(core.num);
  core.str = (r >= 1 && r <= StreamCount()) ? StreamName(static_cast<int>(r)) : "";
  core.vtype = kTypeString;
  return ValueProduced();
}

Flow FMODE() {
  LastValueOfArgument(Argument());
  int n = StreamOfValue();
  return ProduceNumber(StreamMode(n));
}

Flow EOF_() {
  int n = DefinedStreamArgument();
  return ProduceNumber(AtEnd(n, "") ? -1 : 0);
}

Flow LOF() {
  LastValueOfArgument(Argument());
  if ((core.vtype & kTypeString) && !core.str.empty()) {
    int n = FindStream(core.str);
    return ProduceNumber(StreamLength(n, n ? std::string_view() : core.str.view()));
  }
  int n = DesignatedStream();
  if (StreamMode(n) == 0) Fail("File mode error");
  return ProduceNumber(StreamLength(n, ""));
}

Flow FPOS() {
  int n = DefinedStreamArgument();
  return ProduceNumber(StreamPosition(n, 0));
}

// SEEK(stream, position): sets the position and yields it.
Flow SEEK() {
  if (!Argument()) Fail("Argument error");
  std::vector<ArgumentItem> items = ArgumentItems();
  if (items.size() != 2 || items[1].tag == kTagString) Fail("Argument error");
  SetItemValue(items[0]);
  int n = DesignatedStream();
  if (StreamMode(n) == 0) Fail("File mode error");
  StreamPosition(n, items[1].number);
  return ProduceNumber(StreamPosition(n, 0));
}

// READ stream target, target, ...: each target receives one item of the
// input stream, read as a number for a numeric target and as a string
// otherwise.
Flow READ() {
  const int n = DefinedStreamArgument();
  if (!InputMode(StreamMode(n))) Fail("File mode error");
  SkipBlanks();
  if (PeekChar() == ',') TakeChar();
  for (;;) {
    ArgRecord().clear();
    NextTerm();
    std::string record = ArgRecord();
    if (record.empty() || static_cast<unsigned char>(record.back()) < 0x80) Fail("Argument error");
    if (NumericTarget(record)) {
      SetNumber(ReadNumber(n));
    } else {
      core.str = ReadString(n);
      core.vtype = kTypeString;
    }
    AssignTo(record);
    SkipBlanks();
    if (PeekChar() != ',') break;
    TakeChar();
  }
  return Flow::Next;
}

// WRITE stream value, value, ... or WRITE(stream, value, ...): each value is
// written as one item followed by a line end. WRITE; writes no line ends, and
// in the quoted-item modes separates the values by commas.
Flow WRITE() {
  SkipBlanks();
  bool lineEnd = true;
  if (PeekChar() == ';') {
    TakeChar();
    lineEnd = false;
  }
  const std::string& picture = CurrentNumberFormat();
  if (PeekChar() == '(') {
    Argument();
    std::vector<ArgumentItem> items = ArgumentItems();
    if (items.empty()) Fail("Argument error");
    SetItemValue(items[0]);
    const int n = DesignatedStream();
    if (!OutputMode(StreamMode(n))) Fail("File mode error");
    for (size_t i = 1; i < items.size(); i++) {
      if (i > 1 && !lineEnd && DataMode(StreamMode(n))) WriteRaw(n, ",");
      SetItemValue(items[i]);
      WriteValue(n, lineEnd, picture);
    }
    return Flow::Next;
  }
  NextTerm();
  const int n = DesignatedStream();
  if (!OutputMode(StreamMode(n))) Fail("File mode error");
  SkipBlanks();
  if (PeekChar() == ',') TakeChar();
  for (bool first = true;; first = false) {
    NextTerm();
    if (!first && !lineEnd && DataMode(StreamMode(n))) WriteRaw(n, ",");
    WriteValue(n, lineEnd, picture);
    SkipBlanks();
    if (PeekChar() != ',') break;
    TakeChar();
  }
  return Flow::Next;
}

Flow FILES() { return ProduceNumber(StreamCount()); }
Flow FREEFILES() { return ProduceNumber(FreeStreamCount()); }
}  // namespace

constexpr WordEntry kFileWords[] = {
    {"FILE", FILE_}, {"FILEID", FILEID}, {"FMODE", FMODE}, {"EOF", EOF_}, {"LOF", LOF},
    {"FPOS", FPOS}, {"SEEK", SEEK}, {"READ", READ}, {"WRITE", WRITE}, {"FILES", FILES},
    {"FREEFILES", FREEFILES},
};

WordFamily FileWords() { return kFileWords; }

void InstallFileWordValues() { SetWordValue("EOF", QuickEofValue); }

// Output words (SHOW, PRINT and their switches), FORM, and the '?' input token.
#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/output.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"
#include "editors/picture.h"
#include "platform/console.h"
#include "words/families.h"

namespace {
// Echoes values to the screen and the printer, and reads typed values for '?'. SHOW and PRINT put
// their switches into the current cell's outputMode, then evaluate term after term and echo each
// by the mode the cell holds at that moment. Words such as SF or PNF change those bits from inside
// the running loop. The picture set through FORM is kept in numberFormat and shapes numbers while
// a form bit is on.
std::string& numberFormat = interp.outputWords.numberFormat;
std::string& inputLineEnds = interp.outputWords.inputLineEnds;
std::string echoBuffer;

void EchoNumber(double v, bool form) {
  echoBuffer.clear();
  if (form) {
    echoBuffer = FormatPicture(v, numberFormat);
  } else {
    AppendFormattedNumber(echoBuffer, v);
  }
}

// A value of both types (a closing parenthesis hands one back) is echoed as
// its number, then its string; SHOW# and SHOW$ pick one part.
void EchoValue(int mode) {
  // The suffix sits in bits 1-2 for the screen and bits 9-10 for the printer, where ShowOrPrint
  // puts it. PRINT with suffix 2 adds 2 * 512 = 1024, and (1024 >> 9) & 3 is 2 again, which skips
  // numbers.
  const int screenType = (mode >> 1) & 3, printerType = (mode >> 9) & 3;
  const int type = core.vtype;
  if (type & kTypeNumber) {
    if ((mode & kScreenOn) && screenType != 2) {
      EchoNumber(core.num, mode & kScreenForm);
      OutText(echoBuffer);
    }
    if ((mode & kPrinterOn) && printerType != 2) {
      EchoNumber(core.num, mode & kPrinterForm);
      PrnText(echoBuffer);
    }
  }
  if (type & kTypeString) {
    if ((mode & kScreenOn) && screenType != 1) OutText(core.str);
    if ((mode & kPrinterOn) && printerType != 1) PrnText(core.str);
  }
}

void EchoText(int mode, std::string_view text) {
  if (mode & kScreenOn) OutText(text);
  if (mode & kPrinterOn) PrnText(text);
}

void EchoLineEnd(int mode) {
  if (mode & kScreenOn) OutLineEnd();
  if (mode & kPrinterOn) PrnLineEnd();
}

Flow ShowOrPrint(bool printer) {
  const int suffix = scan.suffix;
  SkipBlanks();
  bool lineEnd = true;
  if (PeekChar() == ';') {
    TakeChar();
    lineEnd = false;
  }
  const int bits = printer ? kPrinterOn + suffix * 512 + (lineEnd ? kPrinterLineEnd : 0)
                           : kScreenOn + suffix * 2 + (lineEnd ? kScreenLineEnd : 0);
  // The index is kept, not a reference, because evaluating a term may remove the cell; CellExists
  // is asked after each term.
  const int cellIndex = core.cell;
  const int before = CellAt(cellIndex).outputMode;
  // Suffixes merge by OR: suffix 1 and then suffix 2 in one cell give type 3, which excludes
  // neither part.
  CellAt(cellIndex).outputMode = static_cast<int16_t>(before | bits);
  // Output was already on in this cell, so the loop already running there does the echoing; a
  // second loop would take over its terms.
  if (before & (kScreenOn | kPrinterOn)) return Flow::Next;
  for (;;) {
    // Cleared so that a term that yields no value echoes nothing instead of the previous value.
    core.vtype = kTypeNone;
    NextTerm();
    if (!CellExists(cellIndex)) break;
    const int mode = CellAt(cellIndex).outputMode;
    EchoValue(mode);
    int c = PeekChar();
    if (c == ',') {
      TakeChar();
      EchoLineEnd(mode);
      continue;
    }
    if (c == ';') {
      TakeChar();
      // Printable characters right after ';' are literal text up to the first blank, with '_'
      // standing for a blank: ;a_b writes "a b".
      while ((c = PeekChar()) >= 33 && c <= 126) {
        TakeChar();
        char ch = c == '_' ? ' ' : static_cast<char>(c);
        EchoText(mode, std::string_view(&ch, 1));
      }
      TakeIf();
      continue;
    }
    break;
  }
  if (CellExists(cellIndex)) {
    const int mode = CellAt(cellIndex).outputMode;
    if (mode & kScreenLineEnd) OutLineEnd();
    if (mode & kPrinterLineEnd) PrnLineEnd();
    // Zero lets the next SHOW or PRINT in this cell start a loop of its own.
    CellAt(cellIndex).outputMode = 0;
  }
  return ValueProduced();
}

Flow SHOW() { return ShowOrPrint(false); }
Flow PRINT() { return ShowOrPrint(true); }

Flow SetMode(int set, int clear, int invert) {
  int16_t& mode = CurrentCell().outputMode;
  mode = static_cast<int16_t>(((mode | set) & ~clear) ^ invert);
  return Flow::Next;
}

Flow ENDSHOW() { return SetMode(0, 0, 0x00FF); }
Flow ENDPRINT() { return SetMode(0, 0, 0x7F00); }
Flow SF() { return SetMode(kScreenForm | kPrinterForm, 0, 0); }
Flow NF() { return SetMode(0, kScreenForm | kPrinterForm, 0); }
Flow SSF() { return SetMode(kScreenForm, 0, 0); }
Flow SNF() { return SetMode(0, kScreenForm, 0); }
Flow PSF() { return SetMode(kPrinterForm, 0, 0); }
Flow PNF() { return SetMode(0, kPrinterForm, 0); }

Flow FORM() {
  if (scan.suffix == 2) {
    core.str = numberFormat;
    core.vtype = kTypeString;
    return ValueProduced();
  }
  LastValueOfArgument(Argument());
  // An exact comparison: a value of both types goes on to have its number formatted instead of
  // replacing the picture.
  if (core.vtype == kTypeString) {
    numberFormat = core.str;
    return Flow::Next;
  }
  if (core.vtype & kTypeNumber) {
    core.str = FormatPicture(core.num, numberFormat);
    core.vtype = kTypeString;
    return ValueProduced();
  }
  return Flow::Next;
}

// '?': reads a value typed at the keyboard.
Flow Question(int) {
  const int typeInForce = core.vtype;
  if (PeekChar() == ';') {
    TakeChar();
    // Pushed before the target is read, since that may evaluate another '?', which pushes and pops
    // an entry of its own.
    inputLineEnds.push_back(0);
  } else {
    inputLineEnds.push_back(1);
  }
  SkipBlanks();
  int c = PeekChar();
  if (c == '"' || c == '`') {
    TakeChar();
    std::string prompt;
    const int n = static_cast<int>(scan.text.size());
    while (scan.pos < n) {
      int ch = TakeChar();
      if (ch == c) break;
      prompt.push_back(static_cast<char>(ch));
    }
    OutText(prompt);
  } else if (c == 0x93 && PeekAt(1) >= 0 && PeekAt(2) >= 0) {
    // The length is two bytes, low byte first: 5 and then 1 mean 5 + 256 = 261 characters.
    int count = PeekAt(1) | (PeekAt(2) << 8);
    TakeChar();
    TakeChar();
    TakeChar();
    std::string prompt;
    for (int i = 0; i < count && !AtEnd(); i++) prompt.push_back(static_cast<char>(TakeChar()));
    if (!prompt.empty()) OutText(prompt);
  }
  int type;
  Cell& cell = CurrentCell();
  // With targets waiting and these counts at zero, the type current on entry decides how the line
  // is read; otherwise a '#', a '$' or a target follows.
  if (!Targets().empty() && cell.argDepth == 0 && cell.hold == 0 && cell.targetHold == 0 &&
      cell.percentHold == 0) {
    type = typeInForce;
  } else {
    SkipBlanks();
    c = PeekChar();
    int next = PeekAt(1);
    bool alnum = (next >= '0' && next <= '9') || (next >= 'A' && next <= 'Z') ||
                 (next >= 'a' && next <= 'z');
    if (c == '#') {
      TakeChar();
      type = kTypeNumber;
    } else if (c == '$' && !alnum) {
      TakeChar();
      type = kTypeString;
    } else {
      Argument();
      MakePendingTarget();
      type = core.vtype;
    }
  }
  FrontEndFlush();
  std::string line = ConLineInput();
  // A type with both bits is read as a number; one with neither is read as a string.
  if (type & kTypeNumber) {
    line.push_back(' ');
    size_t pos = 0;
    SetNumber(ReadNumberLenient(line, pos));
  } else {
    core.str = line;
    core.vtype = kTypeString;
  }
  bool lineEnd = true;
  if (!inputLineEnds.empty()) {
    lineEnd = inputLineEnds.back() != 0;
    inputLineEnds.pop_back();
  }
  if (lineEnd) OutLineEnd();
  return ValueProduced();
}
}  // namespace

constexpr WordEntry kOutputWords[] = {
    {"SHOW", SHOW}, {"PRINT", PRINT}, {"ENDSHOW", ENDSHOW}, {"ENDPRINT", ENDPRINT}, {"SF", SF},
    {"NF", NF}, {"SSF", SSF}, {"SNF", SNF}, {"PSF", PSF}, {"PNF", PNF}, {"FORM", FORM},
};

WordFamily OutputWords() { return kOutputWords; }

void InstallOutputWords() {
  SetAction('?', Question);
}

#include "core/words.h"

#include <cstring>

#include "core/driver.h"
#include "core/scanner.h"
#include "core/state.h"
#include "macros/macros.h"

namespace {
const char* const kNames[kWordCount] = {
    "ABORT", "ABS", "AMPM", "AND", "APPEND", "ASC", "AT", "ATAN", "BCOLOR", "BEEP", "BIN",
    "BLACK", "BLACKB", "BLUE", "BLUEB", "BPAGE", "BREAK", "BROWSE", "CALL", "CD", "CDIR",
    "CDRIVE", "CHAIN", "CHAINING", "CHR", "CLEVEL", "CLOOP", "CLS", "CLSEOL", "CMACRO", "COPY",
    "COS", "CPLANE", "CYAN", "CYANB", "DATE", "DAY", "DEC", "DEL", "DIR", "DOUBLE", "EDIT",
    "ENDCHAIN", "ENDMAC", "ENDPRINT", "ENDSHOW", "ENTER", "ENVIR", "EOF", "EQV", "ESECS",
    "EXCEPT", "EXITCODE", "EXITMODE", "EXP", "FATTR", "FCOLOR", "FDATE", "FILE", "FILEID",
    "FILES", "FINDFILE", "FKMENU", "FLEVEL", "FMODE", "FORGET", "FORM", "FPLANE", "FPOS", "FRAC",
    "FREEDISK", "FREEFILES", "FREEMACROS", "FREEMEM", "FTIME", "GOSUB", "GOTO", "GREEN",
    "GREENB", "GREY", "GREYB", "HAS", "HEX", "HOUR", "IARG", "IARGS", "IMP", "INT", "JUMP",
    "KEYCHK", "KEYCLR", "KEYFLAGS", "KEYIN", "LASTIARG", "LASTPOS", "LASTVAR", "LBLUE", "LBLUEB",
    "LCASE", "LCOUNT", "LCYAN", "LCYANB", "LEFT", "LEN", "LEVELS", "LGREEN", "LGREENB",
    "LMAGENTA", "LMAGENTAB", "LOF", "LOG", "LONG", "LONGCALL", "LONGJUMP", "LOOPS", "LRED",
    "LREDB", "LTRUTH", "LWHITE", "LWHITEB", "LYELLOW", "LYELLOWB", "MACID", "MACROS", "MAGENTA",
    "MAGENTAB", "MD", "MDAYS", "MID", "MINUTE", "MOD", "MONTH", "MOVE", "MPOS", "NEXTFILE", "NF",
    "NIB", "NOP", "NOT", "NULL", "OCASE", "OCT", "OR", "OS", "PCASE", "PCOL", "PLANES", "PNF",
    "POP", "POPTYPE", "PRINT", "PRINTSCRN", "PSF", "PUSH", "QZVER", "QZWORD", "QZWORDS", "RD",
    "READ", "RED", "REDB", "REN", "RETURN", "RIGHT", "RND", "RNDINT", "ROUND", "RVID",
    "SCRNPRINT", "SCROLL", "SECOND", "SEEK", "SF", "SHORT", "SHOW", "SIGN", "SIN", "SINGLE",
    "SLEEP", "SLIDE", "SLIP", "SLIPTYPE", "SNF", "SPOOL", "SQR", "SRND", "SSF", "STR", "STRING",
    "SWIML", "SWIMR", "TAN", "TEMPFILE", "TERM", "TIME", "TMONTH", "TOUCH", "TRIM", "TRIML",
    "TRIMR", "TRUNC", "UCASE", "VAL", "VARID", "VARS", "VATTR", "VCHAR", "VCOL", "VERIFY",
    "VLINE", "VPAGE", "WHITE", "WHITEB", "WORD", "WRITE", "XEH", "XOR", "YEAR", "YELLOW",
    "YELLOWB"};

// Entry 0 is the search slot; entries 1 to 220 the names, blank padded.
char table[kWordCount + 1][10];
WordHandler handlers[kWordCount + 1];
bool tableBuilt = false;

Flow NotAvailable() {
  std::string msg = "Not available yet: ";
  msg += WordName(core.opcode);
  Fail(msg);
}

void BuildTable() {
  for (int i = 1; i <= kWordCount; i++) {
    std::memset(table[i], ' ', 10);
    std::memcpy(table[i], kNames[i - 1], std::strlen(kNames[i - 1]));
    if (!handlers[i]) handlers[i] = NotAvailable;
  }
  tableBuilt = true;
}

int CompareEntry(int probe) {
  return std::memcmp(table[0], table[probe], 10);  // unsigned byte comparison
}

std::string wordText;

Flow WordToken(int first) {
  if (PeekChar() == ':') return PathNameFrom(first);
  scan.tokStart = scan.pos;
  scan.tokLen = 1;
  const int n = static_cast<int>(scan.text.size());
  while (scan.pos < n) {
    int c = static_cast<unsigned char>(scan.text[scan.pos]);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) break;
    TakeChar();
    scan.tokLen++;
  }
  std::string_view word(scan.text.data() + scan.tokStart - 1, static_cast<size_t>(scan.tokLen));
  int index = LookupWord(word);
  int c = PeekChar();
  if (c == '#') {
    TakeChar();
    scan.suffix = 1;
  } else if (c == '$') {
    TakeChar();
    scan.suffix = 2;
  } else {
    scan.suffix = 0;
  }
  if (index == 0) {
    wordText.assign(word);
    Fail("Unknown word >" + wordText);
  }
  core.opcode = index;
  return handlers[index]();
}
}  // namespace

int LookupWord(std::string_view word) {
  if (!tableBuilt) BuildTable();
  std::memset(table[0], ' ', 10);
  for (size_t i = 0; i < word.size() && i < 10; i++) {
    char c = word[i];
    table[0][i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  int probe = 112, step = 112, result = 0;
  for (;;) {
    step = step == 1 ? 0 : (step + 1) / 2;
    int cmp = CompareEntry(probe);
    if (cmp == 0) {
      result = probe;
      break;
    }
    if (step == 0) {
      result = 0;
      break;
    }
    if (cmp < 0) {
      probe = probe - step < 0 ? 1 : probe - step;
    } else {
      probe = probe + step > kWordCount ? kWordCount : probe + step;
    }
  }
  core.opcode = result;
  return result;
}

std::string WordName(int index) {
  if (index < 1 || index > kWordCount) return "";
  return kNames[index - 1];
}

void SetWordHandler(const char* name, WordHandler handler) {
  if (!tableBuilt) BuildTable();
  int saved = core.opcode;
  int index = LookupWord(name);
  core.opcode = saved;
  if (index > 0) handlers[index] = handler;
}

Flow RunWord(int index) {
  if (!tableBuilt) BuildTable();
  int c = PeekChar();
  if (c == '#') {
    TakeChar();
    scan.suffix = 1;
  } else if (c == '$') {
    TakeChar();
    scan.suffix = 2;
  } else {
    scan.suffix = 0;
  }
  core.opcode = index;
  return handlers[index]();
}

void InstallWordActions() {
  if (!tableBuilt) BuildTable();
  for (int c = 'A'; c <= 'Z'; c++) SetAction(c, WordToken);
  for (int c = 'a'; c <= 'z'; c++) SetAction(c, WordToken);
}

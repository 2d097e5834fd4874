// Literals: decimal numbers, radix numbers and conversion prefixes after '&',
// quoted strings, and the '**' comment.
#include "core/literals.h"

#include <cstdint>

#include "core/caches.h"
#include "core/driver.h"
#include "core/engines.h"
#include "core/flow.h"
#include "core/fused.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/words.h"

namespace {
std::string numberBuffer;  // keeps its capacity: no allocation per literal
int andWord = 0;           // the index of AND, which a lone '&' runs

// Plain runs of digits read at each site of a text, with their value.
struct NumberSite {
  SiteKey key;
  int end = 0;
  double value = 0;
};
constexpr int kNumberSiteBits = 9;
NumberSite numberSites[1 << kNumberSiteBits];

Flow DecimalNumber(int first) {
  NumberSite* site = nullptr;
  if (cachesEnabled && first != '.' && !scan.echo) {
    site = &numberSites[SiteHash(macros.current, scan.pos, kNumberSiteBits)];
    if (site->key.Matches(macros.current, scan.pos, scan.text.size())) {
      TakeRunWithoutControls(site->end);
      SetNumber(site->value);
      return ValueProduced();
    }
  }
  // A plain run of digits ended by anything that cannot continue a number
  // is read in one step.
  if (first != '.' && !scan.echo) {
    const int last = static_cast<int>(scan.text.size()) - 1;
    int end = scan.pos;
    int64_t value = first - '0';
    while (end < last && end - scan.pos < 14 && scan.text[end] >= '0' && scan.text[end] <= '9') {
      value = value * 10 + (scan.text[end] - '0');
      end++;
    }
    const int next = end < last ? static_cast<unsigned char>(scan.text[end]) : -1;
    const bool ends = next < '0' || next > '9';
    if (ends && next != '.' && next != ',' && next != '+' && next != '-') {
      if (site) {
        site->key.Set(macros.current, scan.pos, scan.text.size());
        site->end = end;
        site->value = static_cast<double>(value);
      }
      TakeRunWithoutControls(end);
      SetNumber(static_cast<double>(value));
      return ValueProduced();
    }
  }
  numberBuffer.clear();
  numberBuffer.push_back(' ');
  numberBuffer.push_back(static_cast<char>(first));
  // Whole numbers of up to 15 digits are exact as they are read: they skip
  // the conversion of the buffer.
  bool whole = first != '.';
  int64_t value = whole ? first - '0' : 0;
  int digits = 1;
  const int last = static_cast<int>(scan.text.size()) - 1;
  while (scan.pos < last) {
    int c = static_cast<unsigned char>(scan.text[scan.pos]);
    if ((c >= '0' && c <= '9') || c == '.') {
      numberBuffer.push_back(static_cast<char>(c));
      if (c == '.') {
        whole = false;
      } else if (whole) {
        value = value * 10 + (c - '0');
        whole = ++digits <= 15;
      }
      TakeChar();
    } else if (c == ',' && PeekAt(1) >= '0' && PeekAt(1) <= '9') {
      TakeChar();
    } else if (c == '+' || c == '-') {
      // The sign belongs to the number but stays in the text to be scanned
      // again; the column and the echo count it now as well.
      numberBuffer[0] = static_cast<char>(c);
      scan.col++;
      if (scan.echo) EchoChar(static_cast<unsigned char>(c));
      break;
    } else {
      break;
    }
  }
  if (whole) {
    SetNumber(numberBuffer[0] == '-' ? -static_cast<double>(value) : static_cast<double>(value));
    return ValueProduced();
  }
  numberBuffer.push_back('A');
  SetNumber(ConvertNumberBuffer(numberBuffer));
  return ValueProduced();
}

// Quoted strings read at each site of a text: where the closing quote ends
// them and their value, shared with the value register instead of copied.
// Only literals without control characters are kept (their column and line
// effects are then a plain run), and none longer than a spare block holds.
struct StringSite {
  SiteKey key;
  int end = 0;  // just after the closing quote
  SharedText value;
};
constexpr int kStringSiteBits = 8;
constexpr size_t kMaxSiteString = 4096;
StringSite stringSites[1 << kStringSiteBits];

Flow StringLiteral(int quote) {
  StringSite* site = nullptr;
  if (cachesEnabled && !scan.echo) {
    site = &stringSites[SiteHash(macros.current, scan.pos, kStringSiteBits)];
    if (site->key.Matches(macros.current, scan.pos, scan.text.size())) {
      core.str = site->value;
      TakeRunWithoutControls(site->end);
      core.vtype = kTypeString;
      return ValueProduced();
    }
  }
  core.str.clear();
  const int n = static_cast<int>(scan.text.size());
  if (!scan.echo) {
    // Characters without a control effect are taken in one step, up to the
    // closing quote or the first control character.
    const char* t = scan.text.data();
    const int start = scan.pos;
    int end = start;
    while (end < n && t[end] != quote && static_cast<unsigned char>(t[end]) > 13) end++;
    core.str.assign(std::string_view(t + start, static_cast<size_t>(end - start)));
    if (site && end < n && t[end] == quote && static_cast<size_t>(end - start) <= kMaxSiteString) {
      site->key.Set(macros.current, start, scan.text.size());
      site->end = end + 1;
      site->value = core.str;
    }
    TakeRunWithoutControls(end);
  }
  while (scan.pos < n) {
    int c = TakeChar();
    if (c == quote) break;
    core.str.push_back(static_cast<char>(c));
  }
  core.vtype = kTypeString;
  return ValueProduced();
}

// Radix digits: a name token at the position, or the string of the next term.
void RadixDigits() {
  int c = PeekChar();
  if (CharClass(c) == 1) {
    NextTerm();
    if (!(core.vtype & kTypeString)) core.str.clear();
    return;
  }
  if (CharClass(c) == 2) {
    // punctuation starts the token itself
    scan.tokStart = scan.pos + 1;
    TakeChar();
    std::string rest = NameToken();
    core.str.assign(1, static_cast<char>(c));
    core.str += rest;
    return;
  }
  NameTokenInto(*core.str.Edit());
}

Flow Ampersand(int) {
  int c = PeekChar();
  if (c <= 32 || c == '#' || c == '$') {
    // the word AND, with the suffix the word token would read
    return RunWord(andWord);
  }
  TakeChar();
  int letter = (c >= 'a' && c <= 'z') ? c - 32 : c;
  int code = 0;
  switch (letter) {
    case 'B': code = kStrFromBinary; break;
    case 'H': code = kStrFromHexNumber; break;
    case 'O': code = kStrFromOctal; break;
    case 'C': code = kNumCelsius; break;
    case 'D': code = kNumDegrees; break;
    case 'F': code = kNumFahrenheit; break;
    case 'K': code = kNumKilo; break;
    case 'M': code = kNumArcMinutes; break;
    case 'R': code = kNumRadians; break;
    case 'S': code = kNumArcSeconds; break;
    default: Fail("Illegal radix");
  }
  if (code == kStrFromBinary || code == kStrFromHexNumber || code == kStrFromOctal) {
    RadixDigits();
    StringEngine(code, core.accStr, core.str, core.num);
    CheckEngineFault();
    core.str.clear();
    core.vtype = kTypeNumber;
    return ValueProduced();
  }
  NextTerm();
  NumericEngine(code, core.num, ArgRecord());
  CheckEngineFault();
  SetNumber(core.num);
  return ValueProduced();
}
}  // namespace

bool TakeCommentAfterStar() {
  if (PeekChar() != '*') return false;
  TakeChar();
  const int n = static_cast<int>(scan.text.size());
  while (scan.pos < n) {
    if (TakeChar() == '*' && PeekChar() == '*') {
      TakeChar();
      break;
    }
  }
  return true;
}

void TakeQuotedText(int quote) {
  const int n = static_cast<int>(scan.text.size());
  while (scan.pos < n) {
    if (TakeChar() == quote) break;
  }
}

bool PeekNumberSite(int pos, int& end, double& value) {
  const NumberSite& site = numberSites[SiteHash(macros.current, pos, kNumberSiteBits)];
  if (!site.key.Matches(macros.current, pos, scan.text.size())) return false;
  end = site.end;
  value = site.value;
  return true;
}

void InstallLiteralActions() {
  for (int c = '0'; c <= '9'; c++) SetAction(c, DecimalNumber);
  SetAction('"', StringLiteral);
  SetAction('`', StringLiteral);
  SetAction('&', Ampersand);
  const int saved = core.opcode;
  andWord = LookupWord("AND");
  core.opcode = saved;
}

Flow DecimalNumberFrom(int first) { return DecimalNumber(first); }

/*
 * Holds the scanner's slower paths, its echo and its block skipping, all working on the shared
 * scan record. Characters are consumed through TakeChar, which keeps position, line and column in
 * step and calls back into EchoChar here while echo is on. Nesting depths also live in scan, so a
 * skip that stops at a quote or star can be resumed by a further call.
 */
#include "core/scanner.h"

#include "core/caches.h"
#include "core/output.h"
#include "core/state.h"

namespace {
void EchoTo(unsigned char c) {
  if (scan.echo == 1) {
    if (c == 13) {
      OutChar(' ');
      OutLineEnd();
    } else {
      OutChar(c);
    }
  } else {
    if (c == 13) {
      PrnText(" ");
      PrnLineEnd();
    } else {
      char ch = static_cast<char>(c);
      PrnText(std::string_view(&ch, 1));
    }
  }
}
}  // namespace

void EchoChar(unsigned char c) {
  // Skipped text echoes as dots, but line ends, brackets, braces and '~' still show as themselves.
  if (scan.skipEcho && c != 13 && c != '[' && c != ']' && c != '{' && c != '}' && c != '~') {
    EchoTo('.');
    return;
  }
  EchoTo(c);
}

int NextSignificantSlow() {
  const int n = static_cast<int>(scan.text.size());
  while (scan.pos < n) {
    int c = TakeChar();
    if (c > 32) return c;
  }
  scan.cur = -1;
  return -1;
}

void SkipBlanksSlow() {
  const int n = static_cast<int>(scan.text.size());
  while (scan.pos < n && static_cast<unsigned char>(scan.text[scan.pos]) <= 32) TakeChar();
  // The last character can then be taken again: with "A " and position 1, the blank is taken and
  // the position returns to 1.
  if (scan.pos >= n && n > 0) StepBackAtEnd();
}

bool IsNameEnd(int c) {
  return c <= 32 || c == '#' || c == '$' || c == '(' || c == ')' || c == ',' || c == '/' ||
         c == ';' || c == '[';
}

void NameTokenInto(std::string& out) {
  // tokStart counts from 1, hence the - 1 when the text is copied. The loop also stops at the end,
  // since IsNameEnd accepts -1.
  scan.tokStart = scan.pos + 1;
  scan.tokLen = 0;
  while (!IsNameEnd(PeekChar())) {
    TakeChar();
    scan.tokLen++;
  }
  out.assign(scan.text, scan.tokStart - 1, scan.tokLen);
}

std::string NameToken() {
  std::string s;
  NameTokenInto(s);
  return s;
}

bool AssignmentMark() {
  if (PeekAt(0) == ':' && PeekAt(1) == '=') {
    TakeChar();
    TakeChar();
    return true;
  }
  return false;
}

void SetScannerText(std::string text) {
  scan.text = std::move(text);
  NoteSlotTextChanged(macros.current);  // the scanner holds the current macro's text
  scan.pos = 0;
  scan.line = 0;
  scan.col = 0;
  scan.cur = -1;
}

int CharClass(int c) {
  // The tests rely on their order: 127 must be caught here or it would fall into class 8. The end
  // value -1 also gives class 1.
  if (c < 33 || c == 127) return 1;
  if (c <= 47) return 2;
  if (c <= 57) return 6;
  if (c <= 64) return 3;
  if (c <= 90) return 7;
  if (c <= 96) return 4;
  if (c <= 122) return 7;
  if (c <= 126) return 5;
  if (c <= 152) return 8;
  if (c <= 199) return 9;
  if (c == 200) return 10;
  return 0;
}

namespace {
template <char Open, char Close, bool Tilde>
SkipStop SkipTo(int& depth) {
  for (;;) {
    int c = PeekChar();
    if (c < 0) {
      return SkipStop::End;
    }
    // Quotes and stars are left untaken; the caller must move past them, or the next call stops at
    // the same place.
    if (c == '"' || c == '`') {
      return SkipStop::Quote;
    }
    if (c == '*') {
      return SkipStop::Star;
    }
    if (c == Close) {
      // Only a closer at depth 0 ends the skip. In "a{b}c}" the first '}' brings the depth from 1
      // back to 0 and the second one stops.
      if (depth == 0) {
          return SkipStop::Closer;
      }
      depth--;
    } else if (c == Open) {
      depth++;
    } else if (Tilde && c == '~' && depth == 0) {
      return SkipStop::Tilde;
    }
    TakeChar();
  }
}
}  // namespace

SkipStop SkipToBrace() { return SkipTo<'{', '}', false>(scan.braceDepth); }
SkipStop SkipToBracket() { return SkipTo<'[', ']', true>(scan.bracketDepth); }

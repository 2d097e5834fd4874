// The scanner record and its primitives. There is no tokenizer: actions take
// characters straight from the text being scanned.
#pragma once
#include <cstdint>
#include <string>

#include "core/context.h"

void EchoChar(unsigned char c);

// The control-character rule, applied after the column was advanced.
inline void ControlRule(unsigned char c) {
  switch (c) {
    case 13: scan.col = 0; scan.line++; break;
    case 12: scan.col--; scan.line++; break;
    case 10:
      // A line feed that does not follow a carriage return is a line end of a
      // text written on Linux.
      if (scan.pos >= 2 && static_cast<unsigned char>(scan.text[scan.pos - 2]) == 13) {
        scan.col--;
      } else {
        scan.col = 0;
        scan.line++;
      }
      break;
    case 9: scan.col = (scan.col + 4) / 5 * 5; break;
    default: break;
  }
}

inline bool AtEnd() { return scan.pos >= static_cast<int>(scan.text.size()); }
// The character at the position without taking it; -1 at the end.
inline int PeekChar() {
  return AtEnd() ? -1 : static_cast<unsigned char>(scan.text[scan.pos]);
}
inline int PeekAt(int offset) {
  size_t p = static_cast<size_t>(scan.pos) + offset;
  return p < scan.text.size() ? static_cast<unsigned char>(scan.text[p]) : -1;
}
inline int Peek() { return scan.cur = PeekChar(); }
// Takes the character at the position (the caller knows there is one).
inline int TakeChar() {
  unsigned char c = static_cast<unsigned char>(scan.text[scan.pos++]);
  scan.prevLine = scan.line;
  scan.prevCol = scan.col;
  scan.col++;
  if (c <= 13) ControlRule(c);
  if (scan.echo) EchoChar(c);
  scan.cur = c;
  return c;
}
// Takes the characters from the position up to `end` in one step, as taking
// them one by one would: none of them may be a control character (13 or
// less), and echo must be off.
inline void TakeRunWithoutControls(int end) {
  if (end <= scan.pos) return;
  scan.prevLine = scan.line;
  scan.prevCol = scan.col + (end - scan.pos - 1);
  scan.col += end - scan.pos;
  scan.cur = static_cast<unsigned char>(scan.text[end - 1]);
  scan.pos = end;
}
// Takes a character when there is one; at the end takes nothing and gives -1.
inline int TakeIf() { return AtEnd() ? (scan.cur = -1) : TakeChar(); }

// Steps back over the last character taken at the end of the text: its line
// and column effects are undone with it.
inline void StepBackAtEnd() {
  if (scan.pos <= 0) return;
  scan.pos--;
  scan.line = scan.prevLine;
  scan.col = scan.prevCol;
}

int NextSignificantSlow();
void SkipBlanksSlow();
// Takes characters until one above 32 is taken and returns it; -1 at the end.
// Takes the blank at the position when it is a plain space (no control
// effect, no echo) followed by a character above 32: the common case,
// taken inline.
inline bool TakeSingleSpace() {
  const size_t p = static_cast<size_t>(scan.pos);
  if (scan.echo || p + 1 >= scan.text.size() || scan.text[p] != ' ' ||
      static_cast<unsigned char>(scan.text[p + 1]) <= 32) {
    return false;
  }
  scan.prevLine = scan.line;
  scan.prevCol = scan.col;
  scan.col++;
  scan.cur = ' ';
  scan.pos++;
  return true;
}
inline int NextSignificant() {
  if (scan.pos < static_cast<int>(scan.text.size()) &&
      static_cast<unsigned char>(scan.text[scan.pos]) > 32) {
    return TakeChar();
  }
  if (TakeSingleSpace()) return TakeChar();
  return NextSignificantSlow();
}
// Takes blanks; when the text runs out steps back onto the last character.
inline void SkipBlanks() {
  if (scan.pos < static_cast<int>(scan.text.size()) &&
      static_cast<unsigned char>(scan.text[scan.pos]) > 32) {
    return;
  }
  if (TakeSingleSpace()) return;
  SkipBlanksSlow();
}
// Name token: marks the start and takes up to a blank or one of # $ ( ) , / ; [
// Returns the token text.
std::string NameToken();
void NameTokenInto(std::string& out);
// When the next two characters are ":=", takes both and reports true.
bool AssignmentMark();
// Hands a new text to the scanner (position, line and column 0).
void SetScannerText(std::string text);

bool IsNameEnd(int c);
// Character class of the character at the position (Part of the scanner's tables).
int CharClass(int c);

// Block skipping. Each stops at the matching closer (not taken), or gives
// the caller a quote, a '*' or the end to deal with.
enum class SkipStop { Closer, Quote, Star, End, Tilde };
SkipStop SkipToBrace();
SkipStop SkipToBracket();
// Skips a whole block to its '}' (or ']' / '~' for loops), taking strings and
// comments whole and continuing in the next text at the end of one.
void SkipBlockToBrace();
void SkipBlockToBracket();

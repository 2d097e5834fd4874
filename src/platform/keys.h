// Key codes and the decoding of the byte sequences a terminal sends.
#pragma once
#include <cstddef>
#include <string_view>

// Key codes: a key with a character gives that character's code; a key
// without one gives 128 + its PC scan code, minus 124 above 255.
constexpr int KeyCodeFromScan(int scan) {
  return 128 + scan > 255 ? 128 + scan - 124 : 128 + scan;
}
constexpr int KeyCtrl(char letter) { return letter - 'A' + 1; }
enum : int {
  kKeyCtrlC = KeyCtrl('C'),
  kKeyCtrlD = KeyCtrl('D'),
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyCtrlL = KeyCtrl('L'),
  kKeyEnter = 13,
  kKeyCtrlP = KeyCtrl('P'),
  kKeyCtrlT = KeyCtrl('T'),
  kKeyCtrlU = KeyCtrl('U'),
  kKeyCtrlZ = KeyCtrl('Z'),
  kKeyEsc = 27,
  kKeyF1 = 187, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10,
  kKeyF11 = 137,
  kKeyF12 = 138,
  kKeyShiftTab = 143,
  kKeyShiftF1 = 212,     // ..221
  kKeyCtrlF1 = 222,      // ..231
  kKeyAltF1 = 232,       // ..241
  kKeyHome = 199,
  kKeyUp = 200,
  kKeyPgUp = 201,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDown = 208,
  kKeyPgDn = 209,
  kKeyIns = 210,
  kKeyDel = 211,
  kKeyCtrlLeft = 243,
  kKeyCtrlRight = 244,
  kKeyCtrlEnd = 245,
  kKeyCtrlPgDn = 246,
  kKeyCtrlHome = 247,
};

// A key as the keyboard hands it on is its code, with kKeyCharacter added
// when it came as a character although its code alone is another key's: a
// code page 437 character outside printable ASCII (è is 138 as F12 is, ─ is
// 196 as F10 is, ♪ is 13 as Enter is). Printable ASCII is always a
// character; a code below 128 without the flag is the control key of that
// code; 128 and up without it is a key without a character. So comparing a
// key with kKeyF10 or kKeyEnter matches only that key, never a character.
constexpr int kKeyCharacter = 0x100;
// The code of a key, as the words that return key codes give it (-1 stays -1).
constexpr int KeyCode(int key) { return key < 0 ? key : key & 0xFF; }
// The key of a typed character with code page 437 code `code` (1..255).
constexpr int KeyOfCharacter(int code) {
  return code >= 32 && code <= 126 ? code : code | kKeyCharacter;
}
constexpr bool KeyIsCharacter(int key) {
  return (key >= 32 && key <= 126) || (key >= 0 && (key & kKeyCharacter) != 0);
}
// A character that lines and fields take as text: printable ASCII and the
// characters 127 to 255. The glyphs of 1 to 31 are no text there (the echo
// would act on their codes as line end, bell or back step); they never act
// as control keys either.
constexpr bool KeyIsText(int key) {
  return (key >= 32 && key <= 126) ||
         (key >= (kKeyCharacter | 127) && key <= (kKeyCharacter | 255));
}

// Alt and a letter (either case); -1 for other characters.
int KeyAltLetter(char letter);

// Decodes the first key of `bytes`. Returns the key (characters typed as
// UTF-8 as KeyOfCharacter makes them) and sets `consumed` to
// the bytes it used; returns kKeyIncomplete (consumed 0) when the bytes are
// the start of a longer sequence and more may still come (`final` false);
// returns kKeyIgnored with `consumed` > 0 for a sequence that gives no key
// (unknown escape sequences, invalid UTF-8, characters code page 437 lacks).
// With `final` true an incomplete sequence is decided at once (a lone Esc).
constexpr int kKeyIncomplete = -1;
constexpr int kKeyIgnored = -2;
int DecodeKey(std::string_view bytes, bool final, size_t& consumed);

// Decodes the first key of text read in stream mode: a character of valid
// UTF-8 gives the character of its code page 437 code (kKeyIgnored when that
// code page lacks it), a byte that is not part of valid UTF-8 the character
// of its own code; any byte below 0x80 (Esc and control codes included) is
// the key of that code. Returns
// kKeyIncomplete (consumed 0) while a sequence may still be completed.
int DecodeStreamKey(std::string_view bytes, bool final, size_t& consumed);

// The key named in a key script, e.g. "F1", "C-Left", "A-X", "code 65";
// -1 when there is no such name. "code N" is the key of code N, no
// character: from 128 up it is the key without a character that has that
// code (<code 196> is F10; the character ─ is typed as itself).
int KeyFromName(std::string_view name);

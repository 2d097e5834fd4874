// Key codes and the decoding of the byte sequences a terminal sends.
#pragma once
#include <cstddef>
#include <string_view>

// Key codes: a key with a character gives that character's code; a key
// without one gives 128 + its PC scan code, minus 124 above 255.
constexpr int KeyCodeFromScan(int scan) {
  return 128 + scan > 255 ? 128 + scan - 124 : 128 + scan;
}
enum : int {
  kKeyCtrlD = 4,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyF1 = 187,          // F1..F10 are 187..196
  kKeyF11 = 137,
  kKeyF12 = 138,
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
// Alt and a letter (either case); -1 for other characters.
int KeyAltLetter(char letter);

// Decodes the first key of `bytes`. Returns its code and sets `consumed` to
// the bytes it used; returns kKeyIncomplete (consumed 0) when the bytes are
// the start of a longer sequence and more may still come (`final` false);
// returns kKeyIgnored with `consumed` > 0 for a sequence that gives no key
// (unknown escape sequences, invalid UTF-8, characters code page 437 lacks).
// With `final` true an incomplete sequence is decided at once (a lone Esc).
constexpr int kKeyIncomplete = -1;
constexpr int kKeyIgnored = -2;
int DecodeKey(std::string_view bytes, bool final, size_t& consumed);

// Decodes the first key of text read in stream mode: a character of valid
// UTF-8 gives its code page 437 code (kKeyIgnored when that code page lacks
// it), a byte that is not part of valid UTF-8 gives its own code, any byte
// below 0x80 (Esc and control codes included) is that code. Returns
// kKeyIncomplete (consumed 0) while a sequence may still be completed.
int DecodeStreamKey(std::string_view bytes, bool final, size_t& consumed);

// The key named in a key script, e.g. "F1", "C-Left", "A-X", "code 65";
// -1 when there is no such name.
int KeyFromName(std::string_view name);

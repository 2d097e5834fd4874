/*
 * Turns the bytes a terminal sends, or text read in stream mode, into key codes, and the names
 * used in key scripts into the same codes. DecodeKey sorts by the first one or two bytes and hands
 * longer forms to the CSI, SS3 or UTF-8 decoder; the first two find a table row and pick the code
 * for the modifier. DecodeStreamKey knows no escape sequences. Nothing is kept between calls, so
 * after kKeyIncomplete the same bytes must be passed again from their start with more added.
 */
#include "platform/keys.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "platform/cp437.h"

namespace {

// Scan codes of the letters, A to Z.
const int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// A key that a terminal sends as an escape sequence, with the codes it gives
// alone, with Shift, with Ctrl and with Alt (the PC keyboard has no own code
// for most shifted keys, so Shift gives the plain code there).
struct KeyForms {
  int plain, shift, ctrl, alt;
};
// These values index kForms, so both must keep the same order; kNoKey has no row and must be
// caught before the lookup. F1 to F10 must also stay consecutive, because KeyOfNumber calculates
// them.
enum Key { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
           kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kNoKey };
// `i` runs from 0 to 9, the length of each run of codes: F(2) is F3 with 189, 214, 224 and 234.
// F11 and F12 lie outside these runs and have their rows written out.
constexpr KeyForms F(int i) {
  return {kKeyF1 + i, kKeyShiftF1 + i, kKeyCtrlF1 + i, kKeyAltF1 + i};
}
const KeyForms kForms[] = {
    {kKeyUp, kKeyUp, KeyCodeFromScan(141), KeyCodeFromScan(152)},
    {kKeyDown, kKeyDown, KeyCodeFromScan(145), KeyCodeFromScan(160)},
    {kKeyRight, kKeyRight, kKeyCtrlRight, KeyCodeFromScan(157)},
    {kKeyLeft, kKeyLeft, kKeyCtrlLeft, KeyCodeFromScan(155)},
    {kKeyHome, kKeyHome, kKeyCtrlHome, KeyCodeFromScan(151)},
    {kKeyEnd, kKeyEnd, kKeyCtrlEnd, KeyCodeFromScan(159)},
    {kKeyPgUp, kKeyPgUp, KeyCodeFromScan(132), KeyCodeFromScan(153)},
    {kKeyPgDn, kKeyPgDn, kKeyCtrlPgDn, KeyCodeFromScan(161)},
    {kKeyIns, kKeyIns, KeyCodeFromScan(146), KeyCodeFromScan(162)},
    {kKeyDel, kKeyDel, KeyCodeFromScan(147), KeyCodeFromScan(163)},
    F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9),
    {kKeyF11, KeyCodeFromScan(135), KeyCodeFromScan(137), KeyCodeFromScan(139)},
    {kKeyF12, KeyCodeFromScan(136), KeyCodeFromScan(138), KeyCodeFromScan(140)},
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
int WithModifier(Key key, int modifier) {
  if (key == kNoKey) return kKeyIgnored;
  const KeyForms& f = kForms[key];
  // An omitted parameter arrives as 0 and counts as no modifier, like 1.
  int bits = modifier > 1 ? modifier - 1 : 0;
  // One form is chosen for combined modifiers, Ctrl before Alt before Shift: 6 (Ctrl-Shift) has
  // bits 5 and gives the Ctrl code.
  if (bits & 4) return f.ctrl;
  if (bits & 2) return f.alt;
  if (bits & 1) return f.shift;
  return f.plain;
}

// Final letter of CSI and SS3 sequences (xterm, screen, tmux).
Key KeyOfLetter(char c) {
  switch (c) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return kNoKey;
  }
}

// Number of "CSI n ~" (vt220 style: Linux console, rxvt, screen, tmux, xterm).
Key KeyOfNumber(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    // The numbers skip 16 and 22, hence two runs: 15 gives kF1 + 4, which is F5, and 17 gives F6.
    case 11: case 12: case 13: case 14: case 15: return Key(kF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return Key(kF6 + n - 17);
    case 23: return kF11;
    case 24: return kF12;
    default: return kNoKey;
  }
}

// The Linux console and rxvt send Shift-F3..F10 as F13..F20 (Shift-F1 and
// Shift-F2 come as F11 and F12 and cannot be told from them).
int ShiftedFunctionKey(int n) {
  // 27 and 30 are not used, so the offset cannot be calculated from `n` in one step.
  switch (n) {
    case 25: return kKeyShiftF1 + 2;
    case 26: return kKeyShiftF1 + 3;
    case 28: return kKeyShiftF1 + 4;
    case 29: return kKeyShiftF1 + 5;
    case 31: return kKeyShiftF1 + 6;
    case 32: return kKeyShiftF1 + 7;
    case 33: return kKeyShiftF1 + 8;
    case 34: return kKeyShiftF1 + 9;
    default: return -1;
  }
}

int DecodeCsi(std::string_view s, bool final, size_t& consumed) {
  // s starts with ESC '['.
  if (s.size() >= 3 && s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    // When no more bytes come, just the Esc is used up; the brackets stay in the input and are
    // decoded as characters by later calls.
    if (s.size() < 4) {
      if (!final) return kKeyIncomplete;
      consumed = 1;
      return kKeyEsc;
    }
    consumed = 4;
    char c = s[3];
    return c >= 'A' && c <= 'E' ? kKeyF1 + (c - 'A') : kKeyIgnored;
  }
  // `count` is the index of the parameter being read until the loop ends, then the number of
  // parameters. Parameters after the fourth are read over without being stored.
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool digits = false;
  size_t i = 2;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      // The bound stops the growth at five digits, so a long run of digits cannot overflow the
      // int.
      if (count < 4 && params[count] < 10000) params[count] = params[count] * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      if (count < 4) ++count;
      digits = false;
    } else if (c >= 0x30 && c <= 0x3F) {
      // other parameter bytes (private markers): keep going
    } else {
      break;
    }
    // This holds even when `final` is false, so endless parameter bytes cannot keep the caller
    // waiting.
    if (i > 40) {  // no key sequence is this long: drop it
      consumed = i + 1;
      return kKeyIgnored;
    }
  }
  // The last parameter has no ';' after it and is counted here: "1;5" becomes 2, "5" becomes 1,
  // and no parameters stay 0.
  if (digits || count > 0) ++count;
  // Intermediate bytes; rxvt's '$' ends a sequence.
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // '$' lies within the range of intermediate bytes, so it must be tested first or it would be
    // skipped instead of ending the sequence.
    if (c == '$') break;
    if (c < 0x20 || c > 0x2F) break;
    ++i;
  }
  if (i >= s.size()) {
    if (!final) return kKeyIncomplete;
    consumed = 1;
    return kKeyEsc;
  }
  unsigned char fin = static_cast<unsigned char>(s[i]);
  consumed = i + 1;
  if (fin < 0x24 || fin > 0x7E) {  // a control byte inside: drop what came before it
    // The offending byte stays for the next call: in ESC [ 1 ESC [ A the first three bytes are
    // dropped and the rest still gives Up.
    consumed = i;
    return kKeyIgnored;
  }
  // "CSI 3;5~" is Del with modifier 5, so Ctrl-Del.
  int modifier = count >= 2 ? params[1] : 1;
  switch (fin) {
    case '~':
    case '^':
    case '$':
    case '@': {
      if (count == 0) return kKeyIgnored;
      int n = params[0];
      if (fin == '^' || fin == '@') modifier = 5;       // rxvt Ctrl (and Ctrl-Shift)
      if (fin == '$') modifier = 2;                     // rxvt Shift
      int shifted = ShiftedFunctionKey(n);
      // These numbers already mean Shift, so a further Shift changes nothing, while other
      // modifiers have no code here.
      if (shifted >= 0) return modifier == 1 || modifier == 2 ? shifted : kKeyIgnored;
      return WithModifier(KeyOfNumber(n), modifier);
    }
    case 'Z':
      return kKeyShiftTab;
    case 'a': return kKeyUp;       // rxvt Shift-arrows
    case 'b': return kKeyDown;
    case 'c': return kKeyRight;
    case 'd': return kKeyLeft;
    default: {
      // A lone parameter before a letter is the modifier, not a key number; 1 means none.
      if (count == 1 && params[0] > 1) modifier = params[0];  // old xterm: CSI 5 D
      return WithModifier(KeyOfLetter(static_cast<char>(fin)), modifier);
    }
  }
}

int DecodeSs3(std::string_view s, bool final, size_t& consumed) {
  // s starts with ESC 'O'.
  size_t i = 2;
  int modifier = 1;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // With several digits the last one counts: ESC O 5 C and ESC O 1 5 C both give Ctrl-Right.
    modifier = s[i] - '0';
    ++i;
  }
  if (i >= s.size()) {
    if (!final) return kKeyIncomplete;
    // ESC O without a final letter was Alt-O after all. Digits already looked at are not used up
    // and come as keys of their own.
    consumed = 2;
    return KeyAltLetter('O');
  }
  char c = s[i];
  consumed = i + 1;
  switch (c) {
    case 'a': return kForms[kUp].ctrl;  // rxvt Ctrl-arrows
    case 'b': return kForms[kDown].ctrl;
    case 'c': return kKeyCtrlRight;
    case 'd': return kKeyCtrlLeft;
    case 'M': return kKeyEnter;         // keypad Enter in application mode
    default: return WithModifier(KeyOfLetter(c), modifier);
  }
}

int DecodeUtf8(std::string_view s, bool final, size_t& consumed) {
  uint32_t cp = 0;
  size_t bad = 0;
  int len = Utf8Sequence(s, final, cp, bad);
  // Utf8Sequence gives a negative length for a cut-off sequence and 0 for an invalid one, with the
  // bytes to drop in `bad`.
  if (len < 0) return kKeyIncomplete;
  if (len == 0) {
    consumed = bad;
    return kKeyIgnored;
  }
  consumed = static_cast<size_t>(len);
  int code = Cp437FromCodePoint(cp);
  return code > 0 ? KeyOfCharacter(code) : kKeyIgnored;
}

int AltDigit(char c) {
  // Alt-1..Alt-9 are scan codes 120..128, Alt-0 is 129.
  return KeyCodeFromScan(c == '0' ? 129 : 120 + (c - '1'));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

int KeyAltLetter(char letter) {
  unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(letter)));
  // The check keeps the table index within 0 to 25; 'x' becomes index 23, scan code 45, key 173.
  if (c < 'A' || c > 'Z') return -1;
  return KeyCodeFromScan(kLetterScan[c - 'A']);
}

int DecodeStreamKey(std::string_view s, bool final, size_t& consumed) {
  consumed = 0;
  if (s.empty()) return final ? kKeyIgnored : kKeyIncomplete;
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    consumed = 1;
    return b0;
  }
  uint32_t cp = 0;
  size_t bad = 0;
  int len = Utf8Sequence(s, final, cp, bad);
  if (len < 0) return kKeyIncomplete;
  // Unlike DecodeUtf8, this keeps an invalid byte as a character and ignores `bad`: one byte is
  // used, and the next is decoded afresh.
  if (len == 0) {  // not UTF-8: the byte is the character of that code
    consumed = 1;
    return KeyOfCharacter(b0);
  }
  consumed = static_cast<size_t>(len);
  int code = Cp437FromCodePoint(cp);
  return code > 0 ? KeyOfCharacter(code) : kKeyIgnored;
}

int DecodeKey(std::string_view s, bool final, size_t& consumed) {
  consumed = 0;
  if (s.empty()) return final ? kKeyIgnored : kKeyIncomplete;
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (b0 != 0x1B) {
    if (b0 >= 0x80) return DecodeUtf8(s, final, consumed);
    consumed = 1;
    // Terminals commonly send 0x7F for the Backspace key; the byte 8 gives the same code through
    // the plain return below.
    if (b0 == 0x7F) return kKeyBackspace;
    if (b0 == 0) return kKeyIgnored;
    return b0;
  }
  if (s.size() == 1) {
    if (!final) return kKeyIncomplete;
    consumed = 1;
    return kKeyEsc;
  }
  char c1 = s[1];
  // Both introducers are tested before the letters, since 'O' would otherwise be taken as Alt-O at
  // once and SS3 keys would be lost.
  if (c1 == '[') return DecodeCsi(s, final, consumed);
  if (c1 == 'O') return DecodeSs3(s, final, consumed);
  if ((c1 >= 'a' && c1 <= 'z') || (c1 >= 'A' && c1 <= 'Z')) {
    consumed = 2;
    return KeyAltLetter(c1);
  }
  if (c1 >= '0' && c1 <= '9') {
    consumed = 2;
    return AltDigit(c1);
  }
  // The byte after Esc is left in place, so ESC ESC [ A gives Esc and then Up.
  consumed = 1;
  return kKeyEsc;
}

int KeyFromName(std::string_view name) {
  struct Named { const char* name; int code; };
  static const Named kNames[] = {
      {"Up", kKeyUp}, {"Down", kKeyDown}, {"Left", kKeyLeft}, {"Right", kKeyRight},
      {"Home", kKeyHome}, {"End", kKeyEnd}, {"PgUp", kKeyPgUp}, {"PgDn", kKeyPgDn},
      {"Ins", kKeyIns}, {"Del", kKeyDel}, {"C-Left", kKeyCtrlLeft}, {"C-Right", kKeyCtrlRight},
      {"C-Home", kKeyCtrlHome}, {"C-End", kKeyCtrlEnd}, {"C-PgDn", kKeyCtrlPgDn},
      {"Esc", kKeyEsc}, {"Tab", kKeyTab}, {"Bksp", kKeyBackspace}, {"Enter", kKeyEnter},
      {"F11", kKeyF11}, {"F12", kKeyF12},
  };
  // Whole names go first, so "C-Left" is found here and does not reach the prefix code, which
  // would refuse it.
  for (const Named& n : kNames)
    if (EqualNoCase(name, n.name)) return n.code;
  auto number = [](std::string_view digits, int& value) {
    // Three digits at most keep the value below 1000; callers check the real range.
    if (digits.empty() || digits.size() > 3) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  int n = 0;
  // F1..F10 with an optional S-, C- or A- prefix.
  std::string_view rest = name;
  int base = kKeyF1;
  if (rest.size() > 2 && rest[1] == '-') {
    char p = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    std::string_view after = rest.substr(2);
    // A single letter after the prefix is settled here: "C-c" gives 3, "A-x" gives 173, and "S-a"
    // has no key.
    if (after.size() == 1 && std::isalpha(static_cast<unsigned char>(after[0]))) {
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(after[0])));
      if (p == 'C') return letter - 'A' + 1;
      if (p == 'A') return KeyAltLetter(letter);
      return -1;
    }
    if (p == 'S') base = kKeyShiftF1;
    else if (p == 'C') base = kKeyCtrlF1;
    else if (p == 'A') base = kKeyAltF1;
    else return -1;
    rest = after;
  }
  // "S-F3" arrives as base 212 with "F3" and gives 214. F11 and F12 with a prefix fail the range
  // check and end as -1.
  if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f') && number(rest.substr(1), n) &&
      n >= 1 && n <= 10)
    return base + n - 1;
  // This tests the full `name`, not `rest`, so a prefix before "code" is refused.
  if (name.size() > 5 && EqualNoCase(name.substr(0, 5), "code ") && number(name.substr(5), n) &&
      n <= 255)
    return n;
  return -1;
}

/*
 * Translates between the one-byte codes of code page 437 and Unicode, in both directions. On the
 * way out a code indexes a table of ready UTF-8 strings; on the way in Utf8Sequence decodes and
 * checks one sequence, and Cp437FromCodePoint looks its code point up in a sorted copy of the
 * second table. There are two ways out: AppendCp437Glyph draws every code as a picture, while
 * AppendUtf8OfText lets codes below 128 through as plain bytes. The only state is that sorted
 * table, built at the first lookup that needs it and constant afterwards.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Hex escapes keep the source plain ASCII.
const char* const kGlyphs[256] = {
    " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};

// The same characters as kGlyphs at the same indexes, as numbers instead of UTF-8. A change to one
// table needs the same change in the other, or a character would come back as a different code.
const uint32_t kCodePoints[256] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// (code point, code) sorted by code point, for the way back from Unicode.
struct ReverseTable {
  std::array<std::pair<uint32_t, int>, 256> entries;
  ReverseTable() {
    for (int c = 0; c < 256; ++c) entries[c] = {kCodePoints[c], c};
    // Codes 0 and 32 both stand for U+0020, so without this the blank would be in the table twice.
    // The replacement sorts to the end, and a search that hits it still yields -1.
    entries[0] = {0xFFFFFFFFu, -1};  // code 0 is never typed as a glyph
    std::sort(entries.begin(), entries.end());
  }
};

// Built on the first call and then shared, so a run that never looks up a character outside ASCII
// never sorts it.
const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

}  // namespace

// The string is a constant that lives as long as the program, so the caller must not free it. Code
// 0 gives a blank, not an empty string.
const char* Cp437Glyph(unsigned char c) { return kGlyphs[c]; }

// Control codes come out as their pictures: 13 appends a note sign, not a line end. The shortcut
// for 32 to 126 gives what the table would; 127 is left to the table, which has a house for it.
void AppendCp437Glyph(std::string& out, unsigned char c) {
  if (c >= 32 && c < 127) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.append(kGlyphs[c]);
}

// Returns -1 for a code point without a code. That includes the control characters 1 to 31 and
// 127: the pictures at those codes are found only by their own code points, as U+2302 for 127.
int Cp437FromCodePoint(uint32_t codePoint) {
  if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
  if (codePoint == 0) return -1;
  const auto& e = Reverse().entries;
  // Codes are never below 0 in a real entry, so a pair with -1 sorts just before the entry wanted
  // and the search lands on it. U+00E9, for example, finds the entry with code 130.
  auto it = std::lower_bound(e.begin(), e.end(), std::make_pair(codePoint, -1));
  if (it != e.end() && it->first == codePoint) return it->second;
  return -1;
}

// Decodes the sequence at the start of `s`, which must not be empty. Returns its length; or 0 when
// it is malformed, with `bad` set to the number of bytes to give up; or -1 when `s` ends too early
// and `final` is false, so that the caller can try again with more bytes. `cp` is built up in
// place and counts only when the result is positive. An ASCII byte is refused as well, so callers
// handle those first.
int Utf8Sequence(std::string_view s, bool final, uint32_t& cp, size_t& bad) {
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  size_t len;
  // C0 and C1 could only begin overlong forms and F5 and above would pass U+10FFFF, so neither is
  // accepted as a first byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
  else { bad = 1; return 0; }
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) {
      if (!final) return -1;
      bad = i;
      return 0;
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The offending byte is not counted in `bad`, since it may begin a character itself: in E2 98
    // 41 two bytes are bad and the 41 is still to be read.
    if ((b & 0xC0) != 0x80) { bad = i; return 0; }
    // Each further byte adds six bits: E2 98 BA gives 2, then 0x98, then 0x263A.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Well-formed bytes may still spell a forbidden value: E0 80 80 is an overlong 0, ED A0 80 a
  // surrogate, F4 90 80 80 lies above U+10FFFF. Two-byte forms need no such test, because C2
  // already starts at 0x80.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    bad = len;
    return 0;
  }
  return static_cast<int>(len);
}

// Bytes that are not valid UTF-8, or whose character has no code, are kept as they are, so text
// already in one-byte codes mostly passes unchanged. The result is never longer than the input.
std::string TextFromUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      uint32_t cp = 0;
      size_t bad = 0;
      // With `final` true a sequence cut off at the end counts as malformed, and its bytes are
      // kept too.
      const int len = Utf8Sequence(bytes.substr(i), true, cp, bad);
      const int code = len > 0 ? Cp437FromCodePoint(cp) : -1;
      if (code >= 0) {
        text.push_back(static_cast<char>(code));
        i += len;
        continue;
      }
    }
    // Only one byte is taken here, whatever `bad` says. The continuation bytes left over fail as
    // first bytes in the next rounds and are copied in turn, so E2 98 83, which has no code, stays
    // three bytes.
    text.push_back(static_cast<char>(c));
    ++i;
  }
  return text;
}

// Codes below 128 stay bytes, so line ends and tabs survive. The price is that the way back is not
// exact: a U+263A read as code 1 is written as byte 1, not as the face.
void AppendUtf8OfText(std::string& out, std::string_view text) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out.push_back(ch);
    else out.append(kGlyphs[c]);
  }
}

std::string Utf8FromText(std::string_view text) {
  std::string out;
  // Only a first guess: each code from 128 up takes two or three bytes, and the string grows as
  // needed.
  out.reserve(text.size());
  AppendUtf8OfText(out, text);
  return out;
}

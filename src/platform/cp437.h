// Code page 437: the glyph of every character code as UTF-8, and the way
// back from a Unicode code point to the code that shows it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 text of the glyph that shows code `c` (code 0 shows as a blank).
const char* Cp437Glyph(unsigned char c);
void AppendCp437Glyph(std::string& out, unsigned char c);
// The code whose glyph is `codePoint`, or -1 when code page 437 has none.
// Printable ASCII maps to itself; U+0000 is not mapped.
int Cp437FromCodePoint(uint32_t codePoint);

// The UTF-8 sequence at the front of `s` (its first byte 0x80 or above):
// its length, with the code point in `cp`; 0 when the bytes are no valid
// sequence (`bad` of them belong to it); -1 when it is incomplete and more
// may come (never when `final`: no more bytes will come).
int Utf8Sequence(std::string_view s, bool final, uint32_t& cp, size_t& bad);

// Text files for people (macro files, the editor's file, capture, history)
// are UTF-8 at the file boundary. Reading: a valid UTF-8 sequence of a
// character that code page 437 has becomes that code; every other byte is
// its own code, so a file written in code page 437 loads unchanged. The
// result is never longer than the bytes.
std::string TextFromUtf8(std::string_view bytes);
// Writing: codes 128..255 as the UTF-8 of their glyph, the others as they are.
std::string Utf8FromText(std::string_view text);
void AppendUtf8OfText(std::string& out, std::string_view text);
// The most bytes one code takes in UTF-8.
constexpr size_t kMaxUtf8GlyphBytes = 3;

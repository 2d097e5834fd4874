// Code page 437: the glyph of every character code as UTF-8, and the way
// back from a Unicode code point to the code that shows it.
#pragma once
#include <cstdint>
#include <string>

// UTF-8 text of the glyph that shows code `c` (code 0 shows as a blank).
const char* Cp437Glyph(unsigned char c);
void AppendCp437Glyph(std::string& out, unsigned char c);
// The code whose glyph is `codePoint`, or -1 when code page 437 has none.
// Printable ASCII maps to itself; U+0000 is not mapped.
int Cp437FromCodePoint(uint32_t codePoint);

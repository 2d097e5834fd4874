// Key scripts (--keys FILE): UTF-8 text where each character is one key, a
// line feed is Enter, <NAME> a named key, << the character "<", and <snap>
// a request for a screen snapshot.
#pragma once
#include <string>
#include <string_view>
#include <vector>

constexpr int kScriptSnap = -100;  // the <snap> item

// Parses `text` into keys (keys.h: a character outside printable ASCII
// carries kKeyCharacter; a name, <code N> included, is the key itself) and
// kScriptSnap items. Returns false with a
// message (naming the line) in `error` for an unknown name, an unclosed "<",
// invalid UTF-8 or a character that code page 437 cannot show.
bool ParseKeyScript(std::string_view text, std::vector<int>& items, std::string& error);

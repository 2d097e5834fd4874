/*
 * Reads the script once from left to right, adding one item per key and stopping at the first
 * error. Items found before an error stay in the vector, so use them only after a true result.
 */
#include "platform/keyscript.h"

#include "platform/keys.h"

bool ParseKeyScript(std::string_view text, std::vector<int>& items, std::string& error) {
  items.clear();
  int line = 1;
  auto fail = [&](const std::string& what) {
    error = "key script line " + std::to_string(line) + ": " + what;
    return false;
  };
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      items.push_back(kKeyEnter);
      ++line;
      ++i;
      continue;
    }
    if (c == '\r') {  // CR LF is one Enter, as is a CR alone
      items.push_back(kKeyEnter);
      ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
        ++line;
      }
      continue;
    }
    if (c == '<') {
      if (i + 1 < text.size() && text[i + 1] == '<') {
        items.push_back('<');
        i += 2;
        continue;
      }
      size_t close = text.find('>', i + 1);
      // A name must close on its own line, so a stray "<" is reported there instead of pairing
      // with a later ">".
      size_t newline = text.find('\n', i + 1);
      if (close == std::string_view::npos || (newline != std::string_view::npos && newline < close))
        return fail("\"<\" without a closing \">\" (write << for the character <)");
      std::string_view name = text.substr(i + 1, close - i - 1);
      if (name == "snap") {
        items.push_back(kScriptSnap);
      } else {
        int code = KeyFromName(name);
        if (code < 0) return fail("unknown key name <" + std::string(name) + ">");
        items.push_back(code);
      }
      i = close + 1;
      continue;
    }
    // These bytes bypass DecodeKey, so a raw Esc stays one key and does not absorb the characters
    // after it.
    if (c < 0x80) {
      if (c == 0) return fail("a zero byte is no key (write <code 0>)");
      items.push_back(c);
      ++i;
      continue;
    }
    size_t used = 0;
    // The whole text is present, so final is true and a cut-off sequence fails instead of waiting.
    int code = DecodeKey(text.substr(i), true, used);
    if (code < 0) {
      if (used <= 1 && (c < 0xC2 || c > 0xF4)) return fail("invalid UTF-8");
      return fail("a character that code page 437 does not have, or invalid UTF-8");
    }
    items.push_back(code);
    i += used;
  }
  return true;
}

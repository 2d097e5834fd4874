// Macro files: one macro's text per file, transferred whole. The file is
// UTF-8 text; the macro's text is code page 437 codes.
#include <string>

#include "core/driver.h"
#include "core/state.h"
#include "macros/macros.h"
#include "platform/cp437.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/outcome.h"
#include "platform/replace.h"
#include "streams/streams.h"

namespace {

[[noreturn]] void FailFile(const char* what, const std::string& name, int dosError) {
  Fail(std::string("Cannot ") + what + " " + name + ": " + DosErrorText(dosError));
}

// The file's text as codes; a missing file or one of 0 or 1 byte gives the
// one-blank text, and nothing is created.
std::string ReadMacroFile(const std::string& name) {
  FlushStreams();
  int h = DosOpen(name, 0);
  if (h == -2) return " ";
  if (h < 0) FailFile("open", name, -h);
  // Every code takes at most as many bytes in UTF-8 as its glyph: a file of
  // the longest text fits in this many.
  const size_t limit = kMaxString * kMaxUtf8GlyphBytes;
  std::string bytes;
  const int r = DosReadAll(h, bytes, [limit](const std::string& d) { return d.size() > limit; });
  DosClose(h);
  if (r < 0) FailFile("read", name, -r);
  if (bytes.size() < 2) return " ";
  std::string text = TextFromUtf8(bytes);
  if (bytes.size() > limit || text.size() > kMaxString) Fail("File too long: " + name);
  return text;
}
}  // namespace

void LoadMacroFile(std::string_view name, int slot) {
  std::string text = ReadMacroFile(WholeFileName(name));
  if (static_cast<unsigned char>(text.back()) > 32) {
    if (text.size() >= kMaxString) Fail("Macro file too long: " + std::string(name));
    text.push_back(' ');
  }
  SetSlotText(slot, std::move(text));
  SetMacroName(slot, name);
}

void SaveMacro(int slot, std::string_view file, bool append) {
  const std::string name = WholeFileName(file);
  if (name.empty()) Fail("Missing file name");
  // The running macro's text is the scanner's: it is saved whole.
  const std::string bytes = Utf8FromText(MacroText(slot));
  FlushStreams();  // a stream's writes to the same file come first
  // A new file renamed over the old: a failed save leaves the old one whole.
  if (int err = DosReplaceFile(name, bytes, append)) {
    NoteDataLost();
    FailFile("write", name, err);
  }
}

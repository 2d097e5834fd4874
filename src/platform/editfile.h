// A text handed to the external editor through a file of its own: the file
// lives in a new private directory, so no file of the user is ever written.
#pragma once
#include <string>
#include <string_view>

// Writes `text` to a file named `fileName` (one path component) in a new
// directory of mode 0700 under $TMPDIR (when it is an absolute path) or
// /tmp, runs the external editor on it, reads the file back into `text` and
// removes the directory; the file is UTF-8 (see cp437.h). Returns "" when the text was taken back; otherwise
// a message, and `text` is unchanged: the file could not be made, the editor
// removed it, or it could not be read or grew beyond `maxLength` codes (the
// file is then kept and the message names it, so the edit is not lost).
std::string EditInPrivateFile(std::string_view fileName, std::string& text, size_t maxLength);

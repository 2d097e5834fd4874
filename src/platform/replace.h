// Files replaced as a whole (variable files, macro files, the history):
// the new content goes to a new file in the same directory, which is then
// renamed over the old one, so a write that fails or is cut off by a kill
// leaves the old file as it was. The old file's mode (and, where allowed,
// owner) is kept; a symbolic link is followed to its target, and the link
// stays. A file that is not a regular one (a device, a FIFO, a name through
// /proc such as /dev/stdout) is written in place, as is a writable file in a
// directory where no new file can be made.
#pragma once
#include <string>
#include <string_view>

// Writes `data` as the file's content, after its old content when `append`.
// A file that does not exist yet is made with `newFileMode` (less the
// umask). A file the user may not write is not replaced (EACCES). Returns 0
// or the errno of the step that failed.
int ReplaceFile(const std::string& path, std::string_view data, bool append,
                unsigned newFileMode);

// The same for a DOS name (through ResolveDosName), new files 0666: 0, or
// the DOS error code.
int DosReplaceFile(std::string_view name, std::string_view data, bool append);

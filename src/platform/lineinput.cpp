// Whole-line input at the cursor, with the editing keys of a DOS prompt and,
// in terminal mode, Up and Down through the lines typed before, kept in a
// history file between sessions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/frontend_internal.h"
#include "platform/keys.h"
#include "platform/replace.h"
#include "platform/terminal.h"

namespace {

// A terminal line stays within what the screen shows and edits well; a line
// from a pipe or a key script may be as long as the longest text once the
// console has appended its blank (32767 bytes).
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxStreamLine = 32766;
constexpr size_t kHistoryLines = 1000;

struct LineInputState {
  std::deque<std::string> history;      // the lines typed, for Up and Down
  std::deque<std::string> shellHistory; // the commands typed at the OS prompt
  std::deque<std::string> fileHistory;  // what the history file holds, newest last
  bool historyLoaded = false;
  std::string historyPath;     // empty: no history file
  size_t fileLines = 0;        // lines in the file, to know when to shorten it
};
LineInputState lineInput;

// $QZ_HISTORY (empty: none), else $XDG_STATE_HOME/qz/history, else
// ~/.local/state/qz/history.
std::string HistoryPath() {
  if (const char* v = getenv("QZ_HISTORY")) return v;
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/qz/history";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/qz/history";
  return "";
}

// A file of more holds more than the lines kept: only its end is read.
constexpr off_t kMaxHistoryBytes = 4 << 20;

// Opens the history file without waiting (a FIFO or a device never holds
// the program) and keeps it only when it is a regular file; anything else
// is not used as the history at all. -1 when there is none to use.
int OpenHistory(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    if (errno != ENOENT) lineInput.historyPath.clear();
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    lineInput.historyPath.clear();
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The file is UTF-8; the lines are code page 437 codes.
void LoadHistory() {
  lineInput.historyLoaded = true;
  lineInput.historyPath = HistoryPath();
  if (lineInput.historyPath.empty()) return;
  int fd = OpenHistory(lineInput.historyPath, O_RDONLY);
  if (fd < 0) return;
  struct stat st;
  bool skipFirst = false;
  if (fstat(fd, &st) == 0 && st.st_size > kMaxHistoryBytes) {
    lseek(fd, st.st_size - kMaxHistoryBytes, SEEK_SET);
    skipFirst = true;  // the line cut in two there is no line
  }
  std::string bytes, buf(65536, '\0');  // not on the stack: it may be small
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, 0, static_cast<size_t>(n));
    if (bytes.size() >= static_cast<size_t>(kMaxHistoryBytes)) break;
  }
  close(fd);
  size_t pos = 0;
  if (skipFirst) {
    pos = bytes.find('\n');
    pos = pos == std::string::npos ? bytes.size() : pos + 1;
  }
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) break;  // a line still being written
    ++lineInput.fileLines;
    std::string line = TextFromUtf8(std::string_view(bytes).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    lineInput.fileHistory.push_back(std::move(line));
    if (lineInput.fileHistory.size() > kHistoryLines) lineInput.fileHistory.pop_front();
  }
  lineInput.history = lineInput.fileHistory;
}

// Creates the directories above the file as mkdir -p does.
void MakeParents(const std::string& path) {
  for (size_t i = 1; (i = path.find('/', i)) != std::string::npos; ++i)
    mkdir(path.substr(0, i).c_str(), 0700);
}

// Appends the line to the file (made with mode 0600: typed lines may hold
// what others should not read); once the file holds twice the lines kept,
// it is replaced whole by the kept ones, so a failed write loses nothing.
// A file that cannot be written only loses the history, never the session.
void SaveHistoryLine(const std::string& text) {
  const std::string& path = lineInput.historyPath;
  if (path.empty()) return;
  std::deque<std::string>& kept = lineInput.fileHistory;
  if (!kept.empty() && kept.back() == text) return;
  kept.push_back(text);
  if (kept.size() > kHistoryLines) kept.pop_front();
  MakeParents(path);
  if (lineInput.fileLines + 1 > 2 * kHistoryLines) {
    // Only a regular file (or none yet) is replaced.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      lineInput.historyPath.clear();
      return;
    }
    std::string bytes;
    for (const std::string& l : kept) {
      AppendUtf8OfText(bytes, l);
      bytes.push_back('\n');
    }
    if (ReplaceFile(path, bytes, false, 0600) == 0) {
      lineInput.fileLines = kept.size();
      return;
    }
    // The old file stays whole; the new line still goes at its end.
  }
  int fd = OpenHistory(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return;
  std::string bytes = Utf8FromText(text);
  bytes.push_back('\n');
  WriteAll(fd, bytes.data(), bytes.size());
  close(fd);
  ++lineInput.fileLines;
}

struct Field {
  int row, col;  // where the line starts
  int top, left, bottom, right;
  size_t shownLength = 0;
};

// Screen position of character `i` of the field, following the wrap rule;
// the text window scrolls when the line grows past its last row.
void PositionOf(const Field& f, size_t i, int& row, int& col) {
  int width = f.right - f.left + 1;
  long offset = static_cast<long>(f.col - f.left) + static_cast<long>(i);
  row = f.row + static_cast<int>(offset / width);
  col = f.left + static_cast<int>(offset % width);
}

unsigned char CharAt(const std::string& text, size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
}

// Puts the cursor before character `cursor`. After the last character of a
// full row it stays on that row with the wrap pending, as an echo leaves it.
void PlaceCursor(Field& f, const std::string& text, size_t cursor) {
  int row, col;
  int width = f.right - f.left + 1;
  long offset = static_cast<long>(f.col - f.left) + static_cast<long>(cursor);
  if (cursor > 0 && cursor == text.size() && offset % width == 0) {
    PositionOf(f, cursor - 1, row, col);
    ConSetCursor(row, col);
    ConWriteChar(CharAt(text, cursor - 1));
    return;
  }
  PositionOf(f, cursor, row, col);
  ConSetCursor(row, col);
}

// Rewrites the field from character `from` on (blanking what the last
// drawing showed beyond the text) and puts the cursor at `cursor`.
void Redraw(Field& f, const std::string& text, size_t from, size_t cursor) {
  size_t end = text.size() > f.shownLength ? text.size() : f.shownLength;
  if (from < end) {
    int row, col;
    PositionOf(f, from, row, col);
    if (row > f.bottom && from > 0) {
      // Start with the wrap pending after the character before.
      PositionOf(f, from - 1, row, col);
      ConSetCursor(row, col);
      ConWriteChar(CharAt(text, from - 1));
    } else {
      ConSetCursor(row, col);
    }
    for (size_t i = from; i < end; ++i) {
      PositionOf(f, i, row, col);
      bool scrolls = row > f.bottom;
      ConWriteChar(CharAt(text, i));
      if (scrolls) --f.row;  // the window moved the field up one row
    }
  }
  f.shownLength = text.size();
  PlaceCursor(f, text, cursor);
}

}  // namespace

void ConKeepInHistoryFile(const std::string& line) {
  if (FrontEndHasHistory() && lineInput.historyLoaded && !line.empty()) SaveHistoryLine(line);
}

bool ConLineRecallKey(int key) {
  if (!FrontEndHasHistory()) return false;
  if (!lineInput.historyLoaded) LoadHistory();
  return key == kKeyUp && !lineInput.history.empty();  // nothing comes after a new line
}

namespace {

// What differs between the line inputs: the lines Up and Down recall, and
// at the prompt the keys that act even while a line is typed.
struct LineInputMode {
  std::deque<std::string>* history;
  bool (*endsEmptyLine)(int key) = nullptr;  // such a key on an empty line ends it, staying waiting
  bool suspendKey = false;                   // Ctrl-Z stops the program
};

std::string LineInput(const LineInputMode& mode, bool* endedByKey) {
  if (FrontEndHasHistory() && !lineInput.historyLoaded) LoadHistory();
  std::deque<std::string>& history = *mode.history;
  bool transcriptWas = ConTranscriptOn();
  ConSetTranscript(false);  // the finished line goes to the transcript once
  Field f;
  f.row = ConCursorRow();
  f.col = ConCursorCol();
  ConGetWindow(f.top, f.left, f.bottom, f.right);
  if (f.col < f.left || f.col > f.right) f.col = f.left;
  std::string text;
  size_t cursor = 0;
  size_t recall = history.size();
  std::string typed;  // the line being typed while Up/Down show others
  const size_t limit = TerminalMode() ? kMaxLine : kMaxStreamLine;
  bool tooLong = false;
  if (endedByKey) *endedByKey = false;
  FrontEndSetPendingEcho(&text);
  for (;;) {
    int k = KeyWait();
    if (text.empty() && mode.endsEmptyLine && mode.endsEmptyLine(k)) {
      *endedByKey = true;
      break;
    }
    KeyRead();
    if (k == kKeyEnter) break;
    if (k == kKeyBackspace) {
      if (cursor == 0) continue;
      text.erase(--cursor, 1);
      Redraw(f, text, cursor, cursor);
    } else if (k == kKeyDel) {
      if (cursor >= text.size()) continue;
      text.erase(cursor, 1);
      Redraw(f, text, cursor, cursor);
    } else if (k == kKeyLeft) {
      if (cursor > 0) Redraw(f, text, text.size(), --cursor);
    } else if (k == kKeyRight) {
      if (cursor < text.size()) Redraw(f, text, text.size(), ++cursor);
    } else if (k == kKeyHome) {
      cursor = 0;
      Redraw(f, text, text.size(), cursor);
    } else if (k == kKeyEnd) {
      cursor = text.size();
      Redraw(f, text, text.size(), cursor);
    } else if (k == kKeyEsc) {
      text.clear();
      cursor = 0;
      Redraw(f, text, 0, 0);
    } else if (k == kKeyCtrlZ && mode.suspendKey) {
      ConSuspendProgram();
    } else if ((k == kKeyUp || k == kKeyDown) && FrontEndHasHistory()) {
      if (k == kKeyUp && recall > 0) {
        if (recall == history.size()) typed = text;
        text = history[--recall];
      } else if (k == kKeyDown && recall < history.size()) {
        ++recall;
        text = recall == history.size() ? typed : history[recall];
      } else {
        continue;
      }
      cursor = text.size();
      Redraw(f, text, 0, cursor);
    } else if (KeyIsText(k)) {
      if (text.size() >= limit) {
        ConBell();
        tooLong = true;
        continue;
      }
      text.insert(text.begin() + static_cast<long>(cursor), static_cast<char>(KeyCode(k)));
      ++cursor;
      Redraw(f, text, cursor - 1, cursor);
    }
  }
  FrontEndSetPendingEcho(nullptr);
  if (tooLong && !TerminalMode()) {
    // Running the part that fitted would silently change the program.
    fprintf(stderr, "qz: a typed line longer than %zu characters was not taken\n", kMaxStreamLine);
    text.clear();
    Redraw(f, text, 0, 0);
  }
  // The cursor ends after the line, as an echo leaves it.
  PlaceCursor(f, text, text.size());
  ConSetTranscript(transcriptWas);
  if (transcriptWas) FrontEndTranscriptText(text);
  if (!text.empty() && (history.empty() || history.back() != text)) {
    history.push_back(text);
    if (history.size() > kHistoryLines) history.pop_front();
  }
  return text;
}

}  // namespace

std::string ConLineInput() { return LineInput({&lineInput.history}, nullptr); }

std::string ConShellLineInput() { return LineInput({&lineInput.shellHistory}, nullptr); }

std::string ConPromptLineInput(bool (*endsEmptyLine)(int key), bool& endedByKey) {
  return LineInput({&lineInput.history, endsEmptyLine, true}, &endedByKey);
}

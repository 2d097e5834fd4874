// The two front ends. Terminal mode owns the terminal (raw mode in
// terminal.cpp, signals in signals.cpp): the virtual screen drawn by
// differences, keys decoded from escape sequences. Stream mode reads keys byte by byte from standard
// input and writes the transcript to standard output. Both take keys from a
// key script instead when one is given, and both write screen snapshots.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/frontend.h"
#include "platform/frontend_internal.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "platform/outcome.h"
#include "platform/printer_internal.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

enum class Mode { None, Stream, Terminal };

constexpr double kFlushInterval = 0.025;   // seconds between draws while running
constexpr double kEscTimeout = 0.05;       // a lone Esc is one not followed within this
constexpr double kIdleAfter = 0.05;        // empty peeks for this long start to sleep
constexpr int kIdleSleepMs = 10;
constexpr size_t kTranscriptChunk = 1 << 16;
constexpr size_t kStdinBlock = 1 << 16;

constexpr size_t kKeptRows = 10000;  // rows scrolled off that a batch run leaves behind

constexpr size_t kMaxKeyScript = 16 << 20;  // a key script is typed, not a data file

constexpr int kExhausted = -2;  // no key left, none will come
constexpr int kRetry = -3;      // interrupted: look at the signals again

struct FrontEnd {
  Mode mode = Mode::None;
  bool started = false;
  bool stopped = false;
  bool suspended = false;
  EndHandler endHandler = nullptr;
  void (*flushHandler)() = nullptr;
  bool ending = false;  // the end handler has been called
  bool keepScreen = false;  // print the visible page after leaving the alternate screen

  // Keys.
  int waiting = -1;
  std::deque<int> pushedBack;  // keys to come before the sources' next one
  bool useScript = false;
  std::vector<int> script;
  size_t scriptPos = 0;
  bool stdinEof = false;
  std::string stdinBlock;      // read from standard input, not yet decoded
  size_t stdinBlockPos = 0;
  std::string stdinBytes;      // the start of a UTF-8 character not yet whole
  bool skipLineFeed = false;   // the previous byte was a carriage return
  std::string ttyInput;        // terminal bytes not yet decoded
  double ttyInputSince = 0;
  int emptyPeeks = 0;          // peeks in a row that found nothing
  double emptyPeeksSince = 0;
  double lastEmptyPeek = 0;
  const std::string* pendingEcho = nullptr;
  bool macroRunning = false;   // a macro waits, not the prompt: keys that run out are an error

  // Output.
  std::string transcript;
  char transcriptLast = 0;     // the last byte the transcript received; 0 before the first
  bool errorsToStderr = false; // standard error is another file than standard output
  bool ttyEchoes = false;      // stream mode on a terminal that echoes what is typed
  bool skipLineEnd = false;    // the terminal's echo already ended the typed line
  bool errorCopy = false;      // the text written now is an error line
  std::string errorLine;       // the error line so far
  std::string out;             // escape sequences and glyphs for the terminal
  bool dirty = true;
  bool outputFailed = false;   // standard output did not take the transcript
  unsigned changes = 0;
  double lastFlush = 0;

  // Terminal.
  int termRows = kScreenRows, termCols = kScreenCols;
  ScreenCell shown[kScreenRows * kScreenCols];
  bool shownValid = false;
  bool rowStale[kScreenRows] = {};
  int shownPage = -1;
  int shownAttr = -1;
  int shownCursorRow = -1, shownCursorCol = -1;
  bool sizeNoticeGiven = false;
  bool sizeNoticeActive = false;
  int viewTop = 0, viewLeft = 0;  // the first row and column shown (0-based)
  bool noColour = false;          // NO_COLOR: reverse video instead of colours
  // Rows scrolled off the top of the screen, oldest first from keptHead, in
  // a ring of kKeptRows (terminal mode only; made at the first scroll).
  std::unique_ptr<ScreenCell[]> kept;
  size_t keptHead = 0, keptCount = 0;
  bool keptFailed = false;

  // Snapshots.
  FILE* screenFile = nullptr;
  std::string screenName;
  int snapshots = 0;
  std::string testSnapshots;
};
FrontEnd fe;

double Now() { return ClockSteadySeconds(); }

void QueryTerminalSize() {
  winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    fe.termRows = ws.ws_row;
    fe.termCols = ws.ws_col;
  } else {
    fe.termRows = kScreenRows;
    fe.termCols = kScreenCols;
  }
  bool small = fe.termRows < kScreenRows || fe.termCols < kScreenCols;
  if (small && !fe.sizeNoticeGiven) {
    fe.sizeNoticeGiven = true;
    fe.sizeNoticeActive = true;
  } else if (!small) {
    // Large enough again: the notice goes, and a later shrink is told anew.
    fe.sizeNoticeGiven = false;
    fe.sizeNoticeActive = false;
  }
}

// Moves the shown part of the screen as little as it takes to show the
// virtual cursor (for one coordinate): down or right as far as it can, so
// that what follows the cursor (the menu row under the prompt) shows too.
int FollowCursor(int first, int shown, int cursor, int size) {
  if (first > size - shown) first = size - shown;  // the terminal grew
  if (cursor < first) return cursor;
  if (cursor >= first + shown) return cursor < size - shown ? cursor : size - shown;
  return first;
}

void TakeTerminal() {
  if (!TerminalTake()) return;
  QueryTerminalSize();
  fe.shownValid = false;
  fe.dirty = true;
}

void GiveTerminalBack() {
  if (!TerminalRawActive()) return;
  WriteAll(STDOUT_FILENO, fe.out.data(), fe.out.size());
  fe.out.clear();
  TerminalRestore();
}

// PC colour numbers to ANSI ones.
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& s, int n) {
  char buf[16];
  int len = snprintf(buf, sizeof buf, "%d", n);
  s.append(buf, len);
}

void AppendAttribute(std::string& s, int attr) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  if (fe.noColour) {  // highlights stay seen without a colour
    s += "\x1b[0";
    if (bg != 0) s += ";7";
    if (attr & 0x80) s += ";5";
    s += 'm';
    return;
  }
  s += "\x1b[0;";
  AppendNumber(s, fg >= 8 ? 90 + kAnsiColour[fg & 7] : 30 + kAnsiColour[fg]);
  s += ';';
  AppendNumber(s, 40 + kAnsiColour[bg]);
  if (attr & 0x80) s += ";5";
  s += 'm';
}

void AppendMove(std::string& s, int row, int col) {
  s += "\x1b[";
  AppendNumber(s, row);
  s += ';';
  AppendNumber(s, col);
  s += 'H';
}

// One row for the normal screen: its cells up to the last that shows
// something, in their colours.
void AppendNormalRow(std::string& s, const ScreenCell* row) {
  auto blank = [](const ScreenCell& c) { return (c.ch == ' ' || c.ch == 0) && (c.attr & 0x70) == 0; };
  int end = kScreenCols;
  while (end > 0 && blank(row[end - 1])) --end;
  int attr = -1;
  for (int c = 0; c < end; ++c) {
    if (row[c].attr != attr) {
      attr = row[c].attr;
      AppendAttribute(s, attr);
    }
    AppendCp437Glyph(s, row[c].ch);
  }
  s += "\x1b[0m\r\n";
}

// After the alternate screen is left: the rows that scrolled off the top,
// then the visible page's rows up to the last one with a character on it,
// so that a run's output stays on the terminal as any other program's does.
void PrintVisiblePage() {
  std::string s;
  for (size_t i = 0; i < fe.keptCount; ++i) {
    AppendNormalRow(s, &fe.kept[((fe.keptHead + i) % kKeptRows) * kScreenCols]);
    if (s.size() >= kTranscriptChunk) {
      WriteAll(STDOUT_FILENO, s.data(), s.size());
      s.clear();
    }
  }
  const ScreenCell* cells = ScreenPageCells(ConActivePage());
  int last = -1;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      if (cells[r * kScreenCols + c].ch != ' ' && cells[r * kScreenCols + c].ch != 0) last = r;
  for (int r = 0; r <= last; ++r) AppendNormalRow(s, cells + r * kScreenCols);
  WriteAll(STDOUT_FILENO, s.data(), s.size());
}

// Draws the cells that differ from what the terminal shows.
void Draw() {
  if (!TerminalRawActive()) return;
  int page = ConActivePage();
  if (page != fe.shownPage) fe.shownValid = false;
  if (!fe.shownValid) {
    fe.out += "\x1b[0m\x1b[2J";
    fe.shownAttr = -1;
    fe.shownPage = page;
  }
  int rows = fe.termRows < kScreenRows ? fe.termRows : kScreenRows;
  int cols = fe.termCols < kScreenCols ? fe.termCols : kScreenCols;
  int row, col;
  ScreenCursorOfActivePage(row, col);
  int top = FollowCursor(fe.viewTop, rows, row - 1, kScreenRows);
  int left = FollowCursor(fe.viewLeft, cols, col - 1, kScreenCols);
  if (top != fe.viewTop || left != fe.viewLeft) {
    fe.viewTop = top;
    fe.viewLeft = left;
    for (bool& stale : fe.rowStale) stale = true;
  }
  const ScreenCell* cells = ScreenPageCells(page) + top * kScreenCols + left;
  bool drew = false;
  int atRow = -1, atCol = -1;  // where the terminal's cursor is, if known
  for (int r = 0; r < rows; ++r) {
    bool stale = !fe.shownValid || fe.rowStale[r];
    fe.rowStale[r] = false;
    for (int c = 0; c < cols; ++c) {
      const ScreenCell& cell = cells[r * kScreenCols + c];
      ScreenCell& was = fe.shown[r * kScreenCols + c];
      if (!stale && was.ch == cell.ch && was.attr == cell.attr) continue;
      if (!drew) {
        fe.out += "\x1b[?25l";
        drew = true;
      }
      if (atRow != r || atCol != c) AppendMove(fe.out, r + 1, c + 1);
      if (cell.attr != fe.shownAttr) {
        AppendAttribute(fe.out, cell.attr);
        fe.shownAttr = cell.attr;
      }
      AppendCp437Glyph(fe.out, cell.ch);
      was = cell;
      atRow = r;
      atCol = c + 1 < cols ? c + 1 : -1;
    }
  }
  fe.shownValid = true;
  row -= top;
  col -= left;
  if (fe.sizeNoticeActive) {
    std::string notice = "Terminal " + std::to_string(fe.termCols) + "x" +
                         std::to_string(fe.termRows) + " < 80x25: part of the screen is hidden";
    if (static_cast<int>(notice.size()) > fe.termCols) notice.resize(fe.termCols);
    // On the terminal's last row until the next key is read; on its first
    // when the cursor stands on the last.
    int at = row == rows && rows > 1 ? 1 : rows;
    fe.out += "\x1b[?25l";
    AppendMove(fe.out, at, 1);
    fe.out += "\x1b[0;7m";
    fe.out += notice;
    fe.shownAttr = -1;
    fe.rowStale[at - 1] = true;
    drew = true;
  }
  if (drew || row != fe.shownCursorRow || col != fe.shownCursorCol) {
    AppendMove(fe.out, row, col);
    fe.shownCursorRow = row;
    fe.shownCursorCol = col;
  }
  if (drew) fe.out += "\x1b[?25h";
}

// The transcript is the program's output in stream mode: what it could not
// write is data lost. Said once; a reader that went away needs no message.
void TranscriptLost() {
  int err = errno;
  NoteDataLost();
  if (fe.outputFailed) return;
  fe.outputFailed = true;
  if (err != EPIPE && !gEndSignal)
    fprintf(stderr, "qz: cannot write the standard output: %s\n", strerror(err));
}

void FlushOutput() {
  fe.lastFlush = Now();
  if (fe.mode == Mode::Terminal) {
    if (fe.dirty || !fe.shownValid) Draw();
    fe.dirty = false;
    if (!fe.out.empty()) {
      WriteAll(STDOUT_FILENO, fe.out.data(), fe.out.size());
      fe.out.clear();
    }
  } else if (fe.mode == Mode::Stream) {
    if (!fe.transcript.empty()) {
      if (!WriteAll(STDOUT_FILENO, fe.transcript.data(), fe.transcript.size())) TranscriptLost();
      fe.transcript.clear();
    }
  }
}

void MaybePeriodicFlush() {
  if (fe.mode == Mode::None) return;
  if (Now() - fe.lastFlush >= kFlushInterval) FlushOutput();
}

// The --screen file is a launcher argument: one that cannot be written is a
// usage error, said once, and no more snapshots are tried.
void ScreenFileFailed() {
  fprintf(stderr, "qz: cannot write the screen file %s: %s\n", fe.screenName.c_str(),
          strerror(errno));
  NoteScreenFileFailed();
  if (fe.screenFile) fclose(fe.screenFile);
  fe.screenFile = nullptr;
}

void TakeSnapshot() {
  if (!fe.screenFile && fe.mode != Mode::None) return;
  ++fe.snapshots;
  std::string text = "--- screen " + std::to_string(fe.snapshots) + " ---\n" + ScreenSnapshotText();
  if (fe.screenFile) {
    if (fwrite(text.data(), 1, text.size(), fe.screenFile) != text.size() ||
        fflush(fe.screenFile) != 0)
      ScreenFileFailed();
  } else {
    fe.testSnapshots += text;
  }
}

void WriteAllBuffered() {
  if (fe.flushHandler) fe.flushHandler();
  PrinterFlushAll();
  FlushOutput();
}

// The program ends inside ConLineInput: what was typed so far is part of
// the session, and what the program writes while it ends is as well.
void EmitPendingEcho() {
  if (!fe.pendingEcho) return;
  const std::string* text = fe.pendingEcho;
  fe.pendingEcho = nullptr;
  ConSetTranscript(true);
  FrontEndTranscriptText(*text);
}

[[noreturn]] void EndProgram(int status) {
  EmitPendingEcho();
  if (fe.endHandler && !fe.ending) {
    fe.ending = true;
    fe.endHandler(status);  // expected not to return
  }
  FrontEndStop();
  std::exit(FinalExitStatus(status));
}

void CheckSignals() {
  if (gResized) {
    gResized = 0;
    if (fe.mode == Mode::Terminal && TerminalRawActive()) {
      QueryTerminalSize();
      fe.shownValid = false;
      fe.dirty = true;
    }
  }
  if (gContinued) {
    gContinued = 0;
    // Back from a stop: the terminal is taken again and drawn whole.
    if (fe.mode == Mode::Terminal && !fe.suspended && !fe.stopped) {
      if (!TerminalRawActive()) TakeTerminal();
      fe.shownValid = false;
      fe.dirty = true;
      FlushOutput();
    }
  }
  if (gInterrupt) {
    gInterrupt = 0;
    if (fe.waiting >= 0) fe.pushedBack.push_front(fe.waiting);
    fe.waiting = kKeyCtrlC;  // SIGINT is a Ctrl-C that is waiting
  }
  if (gEndSignal && !fe.ending) {
    int sig = gEndSignal;
    EndProgram(128 + sig);
  }
}

// Reads what the terminal has delivered, waiting at most timeoutMs.
// Returns false when the terminal is gone.
bool ReadTerminal(int timeoutMs) {
  pollfd p = {STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  if (r <= 0) return true;
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    if (fe.ttyInput.empty()) fe.ttyInputSince = Now();
    fe.ttyInput.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n == 0) return false;
  return errno == EINTR || errno == EAGAIN;
}

// Decodes one key from the terminal's bytes: a code, -1 for none yet.
int DecodeTerminalInput() {
  while (!fe.ttyInput.empty()) {
    bool final = Now() - fe.ttyInputSince >= kEscTimeout;
    size_t used = 0;
    int code = DecodeKey(fe.ttyInput, final, used);
    if (code == kKeyIncomplete) return -1;
    fe.ttyInput.erase(0, used);
    if (!fe.ttyInput.empty()) fe.ttyInputSince = Now() - (final ? kEscTimeout : 0);
    if (code >= 0) return code;
  }
  return -1;
}

int TerminalKey(bool block) {
  for (;;) {
    int code = DecodeTerminalInput();
    if (code >= 0) return code;
    if (!ReadTerminal(0)) {
      gEndSignal = SIGHUP;  // the terminal hung up
      return kRetry;
    }
    code = DecodeTerminalInput();
    if (code >= 0) return code;
    if (!block) return -1;
    // About to wait for the user: what is buffered (the screen, capture and
    // other streams, the printer) is written first, so an idle session
    // holds nothing unwritten.
    WriteAllBuffered();
    int wait = -1;
    if (!fe.ttyInput.empty()) {  // the rest of an escape sequence may come
      double left = kEscTimeout - (Now() - fe.ttyInputSince);
      wait = left > 0 ? static_cast<int>(left * 1000) + 1 : 0;
    }
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) return kRetry;
  }
}

// Keys of standard input: UTF-8 text, read in blocks and decoded one
// character at a time, once it is whole.
int StdinKey() {
  for (;;) {
    if (!fe.stdinBytes.empty()) {
      size_t used = 0;
      int code = DecodeStreamKey(fe.stdinBytes, fe.stdinEof, used);
      if (code != kKeyIncomplete) {
        fe.stdinBytes.erase(0, used);
        if (code == kKeyIgnored) continue;
        bool afterCr = fe.skipLineFeed;
        fe.skipLineFeed = (code == '\r');
        if (code == '\n' && afterCr) continue;  // CR LF is one Enter
        if (code == '\n' || code == '\r') return kKeyEnter;
        return code;
      }
    }
    if (fe.stdinBlockPos < fe.stdinBlock.size()) {
      fe.stdinBytes.push_back(fe.stdinBlock[fe.stdinBlockPos++]);
      continue;
    }
    if (fe.stdinEof) return kExhausted;
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) WriteAllBuffered();  // about to wait for the writer
    fe.stdinBlock.resize(kStdinBlock);
    ssize_t n = read(STDIN_FILENO, &fe.stdinBlock[0], kStdinBlock);
    fe.stdinBlock.resize(n > 0 ? static_cast<size_t>(n) : 0);
    fe.stdinBlockPos = 0;
    if (n < 0 && errno == EINTR) return kRetry;
    if (n <= 0) fe.stdinEof = true;  // an unfinished character is decided now
  }
}

// Before a child program runs: standard input that can be positioned goes
// back to the first byte not yet decoded, so the child reads on from there.
void GiveBackStdinBlock() {
  size_t unread = fe.stdinBlock.size() - fe.stdinBlockPos;
  if (unread == 0 || fe.mode != Mode::Stream || fe.useScript) return;
  if (lseek(STDIN_FILENO, -static_cast<off_t>(unread), SEEK_CUR) < 0) return;  // a pipe keeps it
  fe.stdinBlock.clear();
  fe.stdinBlockPos = 0;
}

// The next key of the sources; snapshots at the head are taken only by a
// look, never by a poll.
int PullKey(bool block) {
  if (!fe.pushedBack.empty()) {
    int k = fe.pushedBack.front();
    fe.pushedBack.pop_front();
    return k;
  }
  if (fe.useScript) {
    while (fe.scriptPos < fe.script.size() && fe.script[fe.scriptPos] == kScriptSnap) {
      FlushOutput();
      TakeSnapshot();
      ++fe.scriptPos;
    }
    if (fe.scriptPos >= fe.script.size()) return kExhausted;
    return fe.script[fe.scriptPos++];
  }
  if (fe.mode == Mode::Terminal) return TerminalKey(block);
  if (fe.mode == Mode::Stream) return StdinKey();
  return kExhausted;
}

// Makes a key waiting if none is. Returns the waiting key, -1 when none is
// there yet, kExhausted when none will come.
int EnsureWaiting(bool block) {
  for (;;) {
    CheckSignals();
    if (fe.waiting >= 0) return fe.waiting;
    int k = PullKey(block);
    if (k == kRetry) continue;
    if (k >= 0) fe.waiting = k;
    return k;
  }
}

void NoteKeyTaken() {
  fe.emptyPeeks = 0;
  if (fe.sizeNoticeActive) {
    fe.sizeNoticeActive = false;
    for (bool& stale : fe.rowStale) stale = true;
    fe.dirty = true;
  }
}

// A copy of an error line for standard error, written whole when it ends.
void CopyErrorChar(unsigned char c) {
  if (c != 13) {
    if (c == 0) fe.errorLine.push_back(' ');
    else AppendCp437Glyph(fe.errorLine, c);
    return;
  }
  fe.errorLine.push_back('\n');
  WriteAll(STDERR_FILENO, fe.errorLine.data(), fe.errorLine.size());
  fe.errorLine.clear();
}

// Full-screen output needs a terminal that can address the cursor.
bool TermCanAddress() {
  const char* term = getenv("TERM");
  return term && *term && strcmp(term, "dumb") != 0;
}

// Standard error is worth a copy of the errors when it is another file than
// standard output (in terminal mode: and no terminal, which shows the screen).
bool ErrorsNeedCopy(bool terminal) {
  struct stat out, err;
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  if (terminal && isatty(STDERR_FILENO)) return false;
  if (fstat(STDOUT_FILENO, &out) != 0) return true;
  return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

// An exception nobody catches: out of memory where no table was being
// made, or a fault of the program. Everything that can be written is
// written and the terminal is given back before the program ends.
void TerminateHandler() {
  bool outOfMemory = false;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {  // only telling which: the program ends either way
    }
  }
  FrontEndStop();
  if (outOfMemory) {
    fputs("qz: Not enough memory: the program ends\n", stderr);
    _exit(1);
  }
  std::abort();
}

}  // namespace

// ---- hooks of the screen --------------------------------------------------

void FrontEndSetMacroRunning(bool running) { fe.macroRunning = running; }

void ConSetErrorCopy(bool on) {
  if (!fe.errorsToStderr) return;
  fe.errorCopy = on;
  if (!on && !fe.errorLine.empty()) CopyErrorChar(13);
}

void FrontEndScreenChanged() {
  fe.dirty = true;
  fe.emptyPeeks = 0;  // drawing is no idle waiting
  if ((++fe.changes & 255) == 0) MaybePeriodicFlush();
}

void FrontEndTranscriptChar(unsigned char c) {
  if (fe.errorCopy) CopyErrorChar(c);
  if (fe.mode == Mode::Terminal) return;
  if (fe.skipLineEnd) {
    fe.skipLineEnd = false;
    if (c == 13) return;
  }
  if (c == 13) fe.transcript.push_back('\n');
  else if (c == 0) fe.transcript.push_back(' ');
  else AppendCp437Glyph(fe.transcript, c);
  fe.transcriptLast = fe.transcript.back();
  if (fe.mode == Mode::Stream && fe.transcript.size() >= kTranscriptChunk) FlushOutput();
}

void FrontEndTranscriptText(const std::string& text) {
  if (fe.ttyEchoes) {
    // The terminal showed the line as it was typed, and its Enter.
    fe.skipLineEnd = true;
    return;
  }
  for (char c : text) FrontEndTranscriptChar(static_cast<unsigned char>(c));
}

void FrontEndRowScrolledOff(const ScreenCell* row) {
  if (fe.mode != Mode::Terminal || fe.keptFailed) return;
  if (!fe.kept) {
    fe.kept.reset(new (std::nothrow) ScreenCell[kKeptRows * kScreenCols]);
    if (!fe.kept) {  // short of memory: the run goes on, only this is not kept
      fe.keptFailed = true;
      return;
    }
  }
  size_t slot = (fe.keptHead + fe.keptCount) % kKeptRows;
  std::memcpy(&fe.kept[slot * kScreenCols], row, kScreenCols * sizeof(ScreenCell));
  if (fe.keptCount < kKeptRows) ++fe.keptCount;
  else fe.keptHead = (fe.keptHead + 1) % kKeptRows;
}

void FrontEndBell() {
  if (fe.mode == Mode::Terminal) fe.out.push_back('\a');
}

void FrontEndSetPendingEcho(const std::string* text) { fe.pendingEcho = text; }

bool FrontEndHasHistory() { return fe.mode == Mode::Terminal; }

// ---- front end ------------------------------------------------------------

bool FrontEndStart(const FrontEndOptions& options, std::string& error) {
  if (fe.started) {
    error = "the front end is already started";
    return false;
  }
  if (!options.keysFile.empty()) {
    FILE* f = fopen(options.keysFile.c_str(), "rbe");
    if (!f) {
      error = "cannot read the key script " + options.keysFile + ": " + strerror(errno);
      return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    bool tooLarge = false;
    while (!tooLarge && (n = fread(buf, 1, sizeof buf, f)) > 0) {
      text.append(buf, n);
      tooLarge = text.size() > kMaxKeyScript;
    }
    bool readError = ferror(f);
    fclose(f);
    if (tooLarge) {
      error = "the key script " + options.keysFile + " is larger than 16 MiB";
      return false;
    }
    if (readError) {
      error = "cannot read the key script " + options.keysFile;
      return false;
    }
    std::string why;
    if (!ParseKeyScript(text, fe.script, why)) {
      error = options.keysFile + ": " + why;
      return false;
    }
    fe.useScript = true;
    fe.scriptPos = 0;
  }
  if (!options.screenFile.empty()) {
    fe.screenFile = fopen(options.screenFile.c_str(), "we");
    fe.screenName = options.screenFile;
    if (!fe.screenFile) {
      error = "cannot write the screen file " + options.screenFile + ": " + strerror(errno);
      return false;
    }
  }
  bool terminal = !options.forceStream && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
                  TermCanAddress() && TerminalSaveState();
  const char* noColour = getenv("NO_COLOR");
  fe.noColour = noColour && *noColour;
  fe.mode = terminal ? Mode::Terminal : Mode::Stream;
  fe.errorsToStderr = ErrorsNeedCopy(terminal);
  termios tio;
  fe.ttyEchoes = !terminal && !fe.useScript && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) &&
                 tcgetattr(STDIN_FILENO, &tio) == 0 && (tio.c_lflag & ECHO);
  fe.started = true;
  fe.lastFlush = Now();
  std::atexit(FrontEndStop);
  std::set_terminate(TerminateHandler);
  InstallSignalHandlers(terminal);
  if (terminal) {
    TakeTerminal();
    if (!TerminalRawActive()) fe.mode = Mode::Stream;
  }
  FlushOutput();
  return true;
}

void FrontEndStop() {
  if (!fe.started || fe.stopped) return;
  fe.stopped = true;
  if (fe.flushHandler) fe.flushHandler();
  PrinterShutdown();
  // The transcript is text: its last line ends as every other does.
  if (fe.mode == Mode::Stream && fe.transcriptLast != 0 && fe.transcriptLast != '\n')
    FrontEndTranscriptChar(13);
  FlushOutput();
  if (fe.screenFile) {
    TakeSnapshot();
    if (fe.screenFile && fclose(fe.screenFile) != 0) ScreenFileFailed();
    fe.screenFile = nullptr;
  }
  if (fe.mode == Mode::Terminal && TerminalRawActive()) {
    GiveTerminalBack();
    if (fe.keepScreen) PrintVisiblePage();
  }
}

void FrontEndKeepScreenAtEnd(bool keep) { fe.keepScreen = keep; }

bool TerminalMode() { return fe.mode == Mode::Terminal; }

void FrontEndFlush() { WriteAllBuffered(); }

void FrontEndSuspend() {
  WriteAllBuffered();
  GiveBackStdinBlock();
  if (fe.mode == Mode::Terminal && !fe.suspended) {
    fe.suspended = true;
    GiveTerminalBack();
  }
}

void FrontEndResume(bool pressKey) {
  if (fe.mode == Mode::Terminal && fe.suspended) {
    if (pressKey && !fe.useScript && !fe.stopped && !gEndSignal)
      TerminalPressAKey("\r\nPress a key to return to Qz.");
    fe.suspended = false;
    if (!fe.stopped) {
      TakeTerminal();
      FlushOutput();
    }
  }
  // An end signal that came while the child ran ends the program now,
  // before the next line runs.
  if (gEndSignal && !fe.ending) EndProgram(128 + gEndSignal);
}

void SetKeysExhaustedHandler(EndHandler handler) { fe.endHandler = handler; }
void SetFlushHandler(void (*handler)()) { fe.flushHandler = handler; }

// ---- keyboard -------------------------------------------------------------

int KeyPeek() {
  int k = EnsureWaiting(fe.mode == Mode::Stream);
  if (k >= 0) {
    fe.emptyPeeks = 0;
    return k;
  }
  // Nothing waiting. A run of empty peeks with nothing drawn in between is
  // a program that only waits: show the screen at once, and after a while
  // sleep a little in each peek instead of spinning.
  double now = Now();
  if (fe.emptyPeeks == 0 || now - fe.lastEmptyPeek > 0.005) fe.emptyPeeksSince = now;
  ++fe.emptyPeeks;
  fe.lastEmptyPeek = now;
  if (fe.mode == Mode::Terminal) {
    if (fe.dirty && (now - fe.emptyPeeksSince >= 0.002 || now - fe.lastFlush >= kFlushInterval))
      FlushOutput();
    if (now - fe.emptyPeeksSince >= kIdleAfter && !fe.useScript) {
      if (fe.dirty) FlushOutput();
      ReadTerminal(kIdleSleepMs);
      k = EnsureWaiting(false);
      if (k >= 0) return k;
    }
  } else {
    MaybePeriodicFlush();
  }
  return -1;
}

int KeyWait() {
  for (;;) {
    int k = EnsureWaiting(true);
    if (k >= 0) return k;
    if (k == kExhausted) {
      // A line being typed when the keys end is taken as if Enter followed.
      if (fe.pendingEcho && !fe.pendingEcho->empty()) {
        fe.waiting = kKeyEnter;
        return kKeyEnter;
      }
      FlushOutput();
      if (fe.macroRunning) {
        // A macro that waits for input that never comes has not done its job.
        fputs(fe.pendingEcho ? "qz: the input ended while a macro waited for a line\n"
                             : "qz: the input ended while a macro waited for a key\n",
              stderr);
        EndProgram(1);
      }
      EndProgram(0);
    }
  }
}

int KeyRead() {
  int k = KeyWait();
  fe.waiting = -1;
  NoteKeyTaken();
  return k;
}

void KeyFlush() {
  fe.waiting = -1;
  if (fe.mode == Mode::Terminal && !fe.useScript) {
    // A real keyboard: what was typed ahead goes as well.
    fe.pushedBack.clear();
    ReadTerminal(0);
    size_t used;
    while (!fe.ttyInput.empty()) {
      int code = DecodeKey(fe.ttyInput, true, used);
      if (code == kKeyIncomplete || used == 0) break;
      fe.ttyInput.erase(0, used);
    }
  }
}

int KeyShiftState() { return 0; }  // a terminal does not report the shift keys

int KeyPollWaiting() {
  CheckSignals();
  if (fe.waiting < 0 && fe.mode == Mode::Terminal && !fe.useScript) {
    if (fe.pushedBack.empty()) {
      ReadTerminal(0);
      int code = DecodeTerminalInput();
      if (code >= 0) fe.waiting = code;
    }
  }
  MaybePeriodicFlush();
  return fe.waiting;
}

void KeyDiscardWaiting() { fe.waiting = -1; }

void ConSuspendProgram() {
  if (fe.mode != Mode::Terminal || !TerminalRawActive() || fe.suspended) return;
  WriteAllBuffered();
  raise(SIGTSTP);  // the stop handler gives the terminal back and stops
  CheckSignals();  // continued: the terminal is taken again and drawn whole
}

// ---- tests ----------------------------------------------------------------

void FrontEndResetForTest() {
  fe.waiting = -1;
  fe.pushedBack.clear();
  fe.useScript = false;
  fe.script.clear();
  fe.scriptPos = 0;
  fe.transcript.clear();
  fe.testSnapshots.clear();
  fe.snapshots = 0;
  fe.pendingEcho = nullptr;
  fe.macroRunning = false;
  fe.ttyEchoes = false;
  fe.skipLineEnd = false;
  fe.transcriptLast = 0;
  fe.errorCopy = false;
  fe.errorLine.clear();
  fe.ending = false;
  fe.endHandler = nullptr;
  ScreenResetState();
}

void FrontEndSetKeysForTest(const std::vector<int>& keys) {
  fe.useScript = true;
  fe.script = keys;
  fe.scriptPos = 0;
}

std::string FrontEndTakeTranscriptForTest() {
  std::string t;
  t.swap(fe.transcript);
  return t;
}

std::string FrontEndTakeSnapshotsForTest() {
  std::string t;
  t.swap(fe.testSnapshots);
  return t;
}

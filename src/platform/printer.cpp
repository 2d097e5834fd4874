#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/frontend_internal.h"
#include "platform/outcome.h"
#include "platform/printer.h"
#include "platform/printer_internal.h"
#include "platform/signals.h"
#include "platform/terminal.h"

extern char** environ;

namespace {

constexpr size_t kPrinterChunk = 4096;

struct PrinterState {
  int fd = -1;
  pid_t command = -1;     // the printer command, when QZ_PRINTER is "|..."
  bool failed = false;
  bool opening = false;
  bool reported = false;   // a failure has been told; later ones only lose data
  std::string error;       // the failure not yet told, "" when none
  std::string buffer;
  int column = 1;
  int lineWidth = 80;
  bool lastWasCarriageReturn = false;
  int printScreenStatus = 0;
};
PrinterState printer;

const char* TargetName() {
  const char* target = getenv("QZ_PRINTER");
  return target && *target ? target : "QZPRINT.TXT";
}

// How the printer command ended: "" for a status of 0.
std::string EndOfCommand(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "the command ended with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "the command was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  return "";
}

// Closes the printer; a printer command is waited for. Returns how the
// command failed, "" when it ended well (or the program's end signal ended it).
std::string ClosePrinterOutput() {
  if (printer.fd >= 0) close(printer.fd);
  printer.fd = -1;
  if (printer.command <= 0) return "";
  // Ending on a signal: the printer command hears it too, rather than
  // keeping the program waiting.
  const bool ending = gEndSignal != 0;
  if (ending) kill(printer.command, gEndSignal);
  int status = 0;
  pid_t r;
  while ((r = waitpid(printer.command, &status, 0)) < 0 && errno == EINTR) {
    if (gEndSignal && !ending) kill(printer.command, gEndSignal);
  }
  printer.command = -1;
  if (r < 0 || gEndSignal) return "";
  return EndOfCommand(status);
}

void NoteFailure(const std::string& reason) {
  printer.failed = true;
  NoteDataLost();
  if (printer.reported) return;
  printer.reported = true;
  printer.error = std::string("Cannot print to ") + TargetName() + ": " + reason;
}

// Output that cannot be printed is dropped and the printer closed, so the
// next output tries again; the first failure is told once. A printer
// command that went away is told by how it ended.
void Failed(int err) {
  printer.buffer.clear();
  std::string how = ClosePrinterOutput();
  // A command the program interrupted itself (Ctrl-C) is told as that.
  NoteFailure(how.empty() || err == EINTR ? strerror(err) : how);
}

bool OpenPrinter() {
  if (printer.fd >= 0) return true;
  if (printer.opening) return false;
  printer.opening = true;
  const char* target = getenv("QZ_PRINTER");
  if (target && target[0] == '|') {
    // A child program: what was buffered elsewhere goes first.
    FrontEndFlush();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
      if (TerminalMode())  // its output must not land on our screen
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawnattr_t attr;
      posix_spawnattr_init(&attr);
      sigset_t def;
      sigemptyset(&def);
      sigaddset(&def, SIGPIPE);
      sigaddset(&def, SIGINT);
      posix_spawnattr_setsigdefault(&attr, &def);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
      const char* argv[] = {"/bin/sh", "-c", target + 1, nullptr};
      pid_t pid;
      if (posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ) == 0) {
        printer.command = pid;
        printer.fd = pipeFds[1];
        // Written without waiting (see WriteToCommand); the command's end stays as it is.
        fcntl(printer.fd, F_SETFL, fcntl(printer.fd, F_GETFL) | O_NONBLOCK);
      } else {
        close(pipeFds[1]);
      }
      close(pipeFds[0]);
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
    }
  } else {
    printer.fd = open(TargetName(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  }
  int err = errno;
  printer.opening = false;
  if (printer.fd < 0) Failed(err);
  return printer.fd >= 0;
}

// A printer command that stops reading must not hold the program: while its
// pipe is full, a Ctrl-C with BREAK on gives up the output (the failure is
// told as any printer failure, and ends the line) and tells the command.
bool WriteToCommand(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(printer.fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (gEndSignal) return WriteAll(printer.fd, data, size);  // it does not wait then
      if (KeyPollWaiting() == 3 && DosBreakState(0, 0)) {
        KeyDiscardWaiting();
        kill(printer.command, SIGINT);
        errno = EINTR;
        return false;
      }
      pollfd p = {printer.fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

void WriteBuffer() {
  if (printer.buffer.empty() || printer.opening) return;
  if (!OpenPrinter()) {
    printer.buffer.clear();
    return;
  }
  errno = 0;
  const bool written = printer.command > 0
                           ? WriteToCommand(printer.buffer.data(), printer.buffer.size())
                           : WriteAll(printer.fd, printer.buffer.data(), printer.buffer.size());
  if (!written) {
    Failed(errno ? errno : ENOSPC);
    return;
  }
  printer.buffer.clear();
}

void LineEnd() {
  printer.buffer.push_back('\n');
  printer.column = 1;
}

void PutChar(unsigned char c) {
  bool afterCarriageReturn = printer.lastWasCarriageReturn;
  printer.lastWasCarriageReturn = false;
  switch (c) {
    case 13:
      printer.lastWasCarriageReturn = true;
      LineEnd();
      break;
    case 10:
      if (!afterCarriageReturn) LineEnd();
      break;
    case 12:
      printer.buffer.push_back('\f');
      printer.column = 1;
      break;
    case 7:
      break;
    case 8:
      printer.buffer.push_back('\b');
      if (printer.column > 1) --printer.column;
      break;
    case 9: {
      int next = ((printer.column - 1) / 8 + 1) * 8 + 1;
      if (printer.lineWidth > 0 && next > printer.lineWidth + 1) {
        LineEnd();
      } else {
        printer.buffer.push_back('\t');
        printer.column = next;
      }
      break;
    }
    default:
      if (printer.lineWidth > 0 && printer.column > printer.lineWidth) LineEnd();
      // A text file for people: control codes go out as they are, codes
      // from 128 as the UTF-8 of their glyph.
      if (c == 0) printer.buffer.push_back(' ');
      else if (c < 128) printer.buffer.push_back(static_cast<char>(c));
      else AppendCp437Glyph(printer.buffer, c);
      ++printer.column;
      break;
  }
}

}  // namespace

void PrinterWrite(std::string_view text) {
  if (printer.fd < 0 && !printer.opening) OpenPrinter();  // a printer that cannot open is told at once
  for (char c : text) PutChar(static_cast<unsigned char>(c));
  if (printer.buffer.size() >= kPrinterChunk) WriteBuffer();
}

void PrinterWriteLineEnd() {
  PutChar(13);
  WriteBuffer();  // a line at a time, so a failure is found at its line
}

int PrinterColumn() { return printer.column; }

void PrinterSetLineWidth(int width) { printer.lineWidth = width; }
int PrinterLineWidth() { return printer.lineWidth; }
bool PrinterFailed() { return printer.failed; }

bool PrinterTakeError(std::string& message) {
  if (printer.error.empty()) return false;
  message.swap(printer.error);
  printer.error.clear();
  return true;
}

void PrinterFlushAll() {
  SpoolerPrintQueued();
  WriteBuffer();
}

namespace {
// Writes out the buffer and closes the printer; a printer command that ends
// with a status other than 0 or by a signal is a printing failure.
void FinishPrinting() {
  WriteBuffer();
  std::string how = ClosePrinterOutput();
  if (!how.empty()) NoteFailure(how);
}
}  // namespace

void PrinterClose() {
  FinishPrinting();
  printer.failed = false;
  printer.reported = false;
  printer.error.clear();
  printer.column = 1;
  printer.lastWasCarriageReturn = false;
}

void PrinterShutdown() {
  SpoolerPrintQueued();
  FinishPrinting();
  std::string message;
  if (PrinterTakeError(message)) fprintf(stderr, "qz: %s\n", message.c_str());
  PrinterClose();
}

void PrintScreen() {
  // The visible page, row by row, as the printer shows text.
  std::string text = ScreenSnapshotText();
  bool wasFailed = printer.failed;
  printer.failed = false;
  if (printer.column != 1) PrinterWriteLineEnd();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string row = text.substr(start, end - start);
    // Snapshot rows are UTF-8 already: send them past the glyph mapping.
    printer.buffer += row;
    LineEnd();
    start = end + 1;
  }
  WriteBuffer();
  printer.printScreenStatus = printer.failed ? 255 : 0;
  if (printer.failed) printer.error.clear();  // the status byte tells it
  printer.failed = printer.failed || wasFailed;
}

int PrintScreenStatus() { return printer.printScreenStatus; }

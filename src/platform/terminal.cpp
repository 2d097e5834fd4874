// Raw mode and the alternate screen. Everything that gives the terminal back
// (the end, a child program, a stop, a fatal signal) goes through
// TerminalRestore, so the terminal is left the same way from every road.
#include "platform/terminal.h"

#include "platform/signals.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kAtomicChunk = 4096;  // what a pipe that polls writable takes whole

const char kEnterScreen[] = "\x1b[?1049h\x1b[H\x1b[2J";
const char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct termios gSavedTermios;
volatile sig_atomic_t gRawActive = 0;

bool EnterRawMode() {
  struct termios raw = gSavedTermios;
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return false;
  gRawActive = 1;
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    size_t chunk = size;
    if (gEndSignal) {
      // The program is ending: write what the reader takes now, never wait
      // for one that does not read (the streams' files come first).
      pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return false;
      if (chunk > kAtomicChunk) chunk = kAtomicChunk;
    }
    ssize_t n = write(fd, data, chunk);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;  // the loop looks at a pending end first
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;  // the reader is gone, or the device is full
    }
  }
  return true;
}

bool TerminalSaveState() { return tcgetattr(STDIN_FILENO, &gSavedTermios) == 0; }

bool TerminalTake() {
  if (!EnterRawMode()) return false;
  WriteAll(STDOUT_FILENO, kEnterScreen, sizeof kEnterScreen - 1);
  return true;
}

void TerminalRestore() {
  if (!gRawActive) return;
  int saved = errno;
  WriteAll(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedTermios);
  gRawActive = 0;
  errno = saved;
}

bool TerminalRawActive() { return gRawActive != 0; }

void TerminalPressAKey(const char* prompt) {
  if (gRawActive) return;
  struct termios t = gSavedTermios;
  t.c_lflag &= ~(ECHO | ICANON | ISIG);  // any key, Ctrl-C included, just returns
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &t) != 0) return;
  WriteAll(STDOUT_FILENO, prompt, strlen(prompt));
  char buf[64];
  pollfd p = {STDIN_FILENO, POLLIN, 0};
  // A signal (SIGTERM, SIGHUP) ends the wait as well; the front end acts on it.
  if (poll(&p, 1, -1) > 0 && read(STDIN_FILENO, buf, sizeof buf) > 0) {
    while (poll(&p, 1, 30) > 0 && read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
  }
  const char kEraseLine[] = "\r\x1b[K";  // what comes next on this screen starts there
  WriteAll(STDOUT_FILENO, kEraseLine, sizeof kEraseLine - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedTermios);
}

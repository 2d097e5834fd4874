// Writes 100,000 lines of 60 characters through the teletype output and
// reports the time. "stream": in stream mode on this process's standard
// output. "pty": the front end runs in terminal mode in a child whose
// terminal is a pseudo-terminal; the parent drains it and counts the bytes.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"

namespace {

constexpr int kLines = 100000;

double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

double WriteLines() {
  // Lines that differ, so that every redraw has real changes.
  std::string line(60, ' ');
  double start = Seconds();
  for (int i = 0; i < kLines; ++i) {
    snprintf(line.data(), 9, "%07d ", i);
    line[8] = ' ';
    for (int c = 9; c < 60; ++c) line[c] = static_cast<char>('A' + (c + i) % 26);
    ConWriteText(line);
    ConWriteLineEnd();
    if ((i & 63) == 0) KeyPollWaiting();  // as a running line polls the keyboard
  }
  FrontEndFlush();
  return Seconds() - start;
}

int Stream() {
  FrontEndOptions options;
  options.forceStream = true;
  std::string error;
  if (!FrontEndStart(options, error)) return 1;
  double t = WriteLines();
  FrontEndStop();
  fprintf(stderr, "  %d lines in %.3f s: %.0f lines/s\n", kLines, t, kLines / t);
  return 0;
}

int Pty() {
  int master;
  winsize ws = {25, 80, 0, 0};
  int timing[2];
  if (pipe(timing) != 0) return 1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    close(timing[0]);
    FrontEndOptions options;
    std::string error;
    if (!FrontEndStart(options, error) || !TerminalMode()) _exit(3);
    double t = WriteLines();
    FrontEndStop();
    dprintf(timing[1], "%.6f\n", t);
    _exit(0);
  }
  close(timing[1]);
  long long bytes = 0;
  char buf[65536];
  double start = Seconds();
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    bytes += n;
  }
  int status;
  waitpid(pid, &status, 0);
  double wall = Seconds() - start;
  char tbuf[64] = {};
  if (read(timing[0], tbuf, sizeof tbuf - 1) < 0) tbuf[0] = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "  the child failed (status %d)\n", status);
    return 1;
  }
  double t = atof(tbuf);
  printf("  %d lines in %.3f s: %.0f lines/s; %lld bytes to the terminal (%.1f s wall)\n",
          kLines, t, kLines / t, bytes, wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "stream";
  if (mode == "stream") return Stream();
  if (mode == "pty") return Pty();
  fprintf(stderr, "usage: %s stream|pty\n", argv[0]);
  return 2;
}

// A small program for the front-end tests: it takes the terminal through the
// front end, draws coloured text, and writes the code of every key it reads
// to a log file (argv[1]) until it reads "q". "b" runs a busy loop that
// writes to the screen without reading keys, to show the screen is drawn
// while a line runs. After the log file it takes --stream, --keys FILE and
// --screen FILE as the launcher does. "s" runs $PROBE_CHILD as a shell command.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "platform/shell.h"

namespace {

FILE* logFile = nullptr;

void Log(const std::string& line) {
  fprintf(logFile, "%s\n", line.c_str());
  fflush(logFile);
}

// Stands for the interpreter's end: close what is open, give the terminal back.
void OnEnd(int status) {
  Log("end " + std::to_string(status));
  fclose(logFile);
  FrontEndStop();
  std::exit(status);
}

double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  logFile = fopen(argv[1], "w");
  if (!logFile) return 2;
  FrontEndOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--stream") options.forceStream = true;
    else if (a == "--keys" && i + 1 < argc) options.keysFile = argv[++i];
    else if (a == "--screen" && i + 1 < argc) options.screenFile = argv[++i];
  }
  std::string error;
  if (!FrontEndStart(options, error)) {
    Log("start failed: " + error);
    return 2;
  }
  SetKeysExhaustedHandler(OnEnd);
  Log(std::string("mode ") + (TerminalMode() ? "terminal" : "stream"));
  Log("pid " + std::to_string(getpid()));
  ConSetColors(14, 1);
  ConWriteText("PROBE READY");
  ConSetColors(12, 0);
  ConWriteText(" red\x10");
  ConSetColors(7, 0);
  ConSetCursor(3, 1);
  for (;;) {
    int k = KeyRead();
    // The code, and whether the key came as a character sharing it with a key.
    std::string shown = std::to_string(KeyCode(k)) + (k > 255 ? " char" : "");
    Log("key " + shown);
    ConSetCursor(3, 1);
    ConWriteText("last key " + shown + "   ");
    if (k == 'q') break;
    if (k == 's') {  // a child program, as the OS command runs it
      const char* child = getenv("PROBE_CHILD");
      Log("shell " + std::to_string(ShellRun(child ? child : "true")));
    }
    if (k == 'b') {
      double start = Seconds();
      long n = 0;
      ConSetCursor(5, 1);
      ConWriteText("BUSY");
      while (Seconds() - start < 2.0) {
        ConSetCursor(5, 6);
        ConWriteText(std::to_string(++n));
        KeyPollWaiting();
      }
      ConSetCursor(6, 1);
      ConWriteText("DONE");
    }
  }
  Log("end normal");
  fclose(logFile);
  FrontEndStop();
  return 0;
}

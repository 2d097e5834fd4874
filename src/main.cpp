// The launcher: reads the launcher flags, joins the items into the program's
// command line, starts the front end and runs the interpreter.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/outcome.h"

namespace {

// The text after "qz" shown by --version, which prints it alone on a line and ends with status 0
// before the front end starts.
const char kVersion[] = "Qz 0.4b";

// The caller picks the stream: --help is an answer and goes to standard output with status 0,
// while a wrong flag gets the same text on standard error with status 2.
void Usage(FILE* to) {
  fprintf(to,
          "usage: qz [--keys FILE] [--screen FILE] [--stream] [--] [ITEMS...]\n"
          "\n"
          "Starts the Qz interpreter. ITEMS are joined with blanks into its command\n"
          "line: options begin with \"/\" (for example /LM), other items name macro\n"
          "files; \"/\" inside a name is taken as \"\\\". The first macro runs on its\n"
          "own (with /I the console starts instead); it reads //WORD items with\n"
          "IARG(n) and IARGS.\n"
          "\n"
          "  --keys FILE    take the keys from FILE (<F1>, <Enter>, <snap>, ...)\n"
          "  --screen FILE  write screen snapshots to FILE (at <snap> and at the end)\n"
          "  --stream       read keys from standard input and write the transcript to\n"
          "                 standard output even on a terminal\n"
          "  --             end of the launcher flags\n"
          "  --help, -h     show this text\n"
          "  --version      show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  EnsureStackRoom();
  FrontEndOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Must come before the next test, which would take the single dash for the first item and end
    // the flags.
    if (a == "-h") a = "--help";
    // The first item ends the flags for good: in "qz /LM --stream" the loop stops at /LM, and
    // --stream becomes an item too. A lone "-" is also an item.
    if (a.size() < 2 || a[0] != '-' || a[1] != '-') break;
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help") {
      Usage(stdout);
      return 0;
    }
    if (a == "--version") {
      printf("%s\n", kVersion);
      return 0;
    }
    if (a == "--stream") {
      options.forceStream = true;
      continue;
    }
    if (a == "--keys" || a == "--screen") {
      if (i + 1 >= argc) {
        fprintf(stderr, "qz: %s needs a file name\n", a.c_str());
        Usage(stderr);
        return 2;
      }
      (a == "--keys" ? options.keysFile : options.screenFile) = argv[++i];
      continue;
    }
    fprintf(stderr, "qz: unknown flag %s\n", a.c_str());
    Usage(stderr);
    return 2;
  }
  // Here i stands at the first item, or at argc when there is none, which gives an empty list.
  std::string commandLine = JoinCommandLine(std::vector<std::string>(argv + i, argv + argc));
  std::string error;
  if (!FrontEndStart(options, error)) {
    fprintf(stderr, "qz: %s\n", error.c_str());
    return 2;
  }
  int status;
  try {
    status = QzMain(commandLine);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the tables that report it: what was written so
    // far is kept, the terminal given back.
    FrontEndStop();
    // Written after FrontEndStop, so that it lands on the terminal already given back.
    fputs("qz: Not enough memory: the program ends\n", stderr);
    return 1;
  }
  FrontEndStop();
  // The collected errors also wait until the front end has stopped. Each line gets its own "qz: "
  // prefix: "a\nb\n" prints two lines, and the final line end adds no empty third one.
  const std::string& errors = QzMainError();
  for (size_t at = 0; at < errors.size();) {
    size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    fprintf(stderr, "qz: %.*s\n", static_cast<int>(end - at), errors.data() + at);
    at = end + 1;
  }
  return FinalExitStatus(status);
}

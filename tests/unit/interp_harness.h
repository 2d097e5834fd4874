// Runs typed lines in-process from a clean interpreter and captures what
// they write to the screen.
#pragma once
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/driver.h"
#include "core/output.h"
#include "core/state.h"
#include "platform/console.h"

// The first line of an output: the message an error prints before its report.
inline std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

struct Interp {
  std::string out;
  Interp() {
    ResetInterpreter();
    ConSetWindow(1, 1, kScreenRows, kScreenCols);
    ConClearWindow();
    outputCapture = &out;
  }
  ~Interp() { outputCapture = nullptr; }
  // Runs one line (as typed at the console) and returns its screen output.
  std::string Run(const std::string& line) {
    out.clear();
    last = RunTypedLine(line);
    return out;
  }
  TransferKind last = TransferKind::LineEnd;
};

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// A temporary directory for a test, removed with its files afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("QZ_TEST_TMP");
    std::string tmpl = std::string(base ? base : "/tmp") + "/qzunit-XXXXXX";
    std::string cmd = "mkdir -p " + std::string(base ? base : "/tmp");
    if (std::system(cmd.c_str()) != 0) return;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      if (std::system(cmd.c_str()) != 0) return;
    }
  }
};

// Runs a shell command and returns its standard output.
inline std::string RunProgram(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

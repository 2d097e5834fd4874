// A clean interpreter in a fresh temporary directory that is the current
// one, for the stream, option and variable-file tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interp_harness.h"
#include "platform/dos.h"
#include "platform/printer.h"

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("QZ_TEST_TMP");
    std::filesystem::path root = base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string tmpl = (root / "qzstreams-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = std::filesystem::canonical(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    setenv("QZ_PRINTER", (dir_ / "printer.out").c_str(), 1);
    PrinterClose();
    in_ = new Interp;
  }
  void TearDown() override {
    delete in_;
    ResetInterpreter();  // closes every stream file
    PrinterClose();
    unsetenv("QZ_PRINTER");
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Run(const std::string& line) { return in_->Run(line); }
  // A fresh interpreter in the same directory (the old one's files closed).
  void Restart() {
    delete in_;
    in_ = new Interp;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  Interp& in() { return *in_; }

  std::filesystem::path dir_, old_;
  Interp* in_ = nullptr;
};

// The text of an abort report's first line start, for matching messages.
inline bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

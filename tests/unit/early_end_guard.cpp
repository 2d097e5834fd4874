// A test that reaches the program's end (the keys running out inside a step
// menu or an editor ends the program with status 0) would stop the whole test
// program quietly, with every later test unrun and the run counted as passed.
// This guard turns such an end into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
bool programEnded = false;

class EndListener : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest&) override { programEnded = true; }
};

void FailEarlyEnd() {
  if (programEnded || GTEST_FLAG_GET(list_tests)) return;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "FAIL: the test program ended inside %s.%s, before its last test\n",
               test ? test->test_suite_name() : "?", test ? test->name() : "?");
  std::fflush(stderr);
  _exit(1);
}

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new EndListener);
  std::atexit(FailEarlyEnd);
  return true;
}();
}  // namespace

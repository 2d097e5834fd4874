// The program's clock and its waits. Every unit test runs on the test clock,
// as every transcript case does: a pause or a sleep passes at once and moves
// the program's clock on. Two short waits here are real, to show that the
// real clock still sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/clock.h"

namespace {
// Set before the first test; a build/qz that a test starts inherits it.
// QZ_TEST_CLOCK=0 in the environment runs the tests on the real clock.
const bool testClockChosen = [] { return setenv("QZ_TEST_CLOCK", "1", 0) == 0; }();

double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A program clock that reads a known local time: noon of a fixed day.
struct ClockAtNoon : testing::Test {
  bool wasOn = ClockTestClockOn();
  void SetUp() override {
    ClockUseTestClock(true);
    ClockFixSystemTimeForTest(1700000000);  // 11-14-2023 in most zones
    ClockResetOffset();
    ASSERT_TRUE(ClockSetTime(12, 0, 0));
  }
  void TearDown() override {
    ClockFixSystemTimeForTest(-1);
    ClockResetOffset();
    ClockUseTestClock(wasOn);
  }
};

TEST_F(ClockAtNoon, TheTestClockPassesASleepAtOnceAndEveryReadingMovesOn) {
  const double steady = ClockSteadySeconds(), real = RealSeconds();
  ClockSleep(3600.25);
  EXPECT_LT(RealSeconds() - real, 1.0) << "the hour passed at once";
  EXPECT_GE(ClockSteadySeconds() - steady, 3600.25);
  EXPECT_EQ(ClockTimeText(), "13:00:00");
  EXPECT_NEAR(ClockSecondsSinceMidnight(), 13 * 3600 + 0.25, 1e-6);
  EXPECT_EQ(ClockNow().hundredths, 25);
}

TEST_F(ClockAtNoon, ASleepOverMidnightMovesTheDate) {
  const int day = ClockNow().day;  // the 14th or 15th of November, by zone
  ASSERT_TRUE(ClockSetTime(23, 59, 30));
  ClockSleep(60);
  EXPECT_EQ(ClockTimeText(), "00:00:30");
  EXPECT_EQ(ClockNow().day, day + 1);
}

TEST_F(ClockAtNoon, NothingPassesForAZeroANegativeOrANotANumberLength) {
  for (double length : {0.0, -5.0, std::nan("")}) {
    ClockSleep(length);
    ClockSleepBetweenLooks(length, 0.01);
  }
  EXPECT_EQ(ClockTimeText(), "12:00:00");
  EXPECT_EQ(ClockNow().hundredths, 0);
}

TEST_F(ClockAtNoon, BetweenLooksTheTestClockPassesAllThatIsLeft) {
  ClockSleepBetweenLooks(90, 0.01);
  EXPECT_EQ(ClockTimeText(), "12:01:30");
}

TEST_F(ClockAtNoon, ResettingTheOffsetNeverTakesTheSteadyClockBack) {
  ClockResetOffset();
  const double system = ClockSecondsSinceMidnight();  // the fixed system clock alone
  ClockSleep(500);
  const double steady = ClockSteadySeconds();
  ClockResetOffset();
  EXPECT_GE(ClockSteadySeconds(), steady);
  EXPECT_EQ(ClockSecondsSinceMidnight(), system) << "the program's clock reads the system clock again";
  ClockSleep(500);
  ASSERT_TRUE(ClockSetTime(12, 0, 0));
  EXPECT_EQ(ClockTimeText(), "12:00:00") << "setting the time after sleeps reads that time";
}

// The real clock: a sleep really waits, and a look at the keyboard comes
// again after one step, not after all that is left.
TEST(RealClock, SleepsReallyAndLooksAgainAfterAStep) {
  const bool wasOn = ClockTestClockOn();
  ClockUseTestClock(false);
  double began = RealSeconds();
  const double steady = ClockSteadySeconds();
  ClockSleep(0.05);
  EXPECT_GE(RealSeconds() - began, 0.05);
  EXPECT_GE(ClockSteadySeconds() - steady, 0.05);
  began = RealSeconds();
  ClockSleepBetweenLooks(30, 0.01);
  const double took = RealSeconds() - began;
  EXPECT_GE(took, 0.01);
  EXPECT_LT(took, 5.0) << "one step of 10 ms, not the 30 seconds left";
  began = RealSeconds();
  ClockSleepBetweenLooks(0.02, 10);
  EXPECT_LT(RealSeconds() - began, 5.0) << "no longer than what is left";
  ClockUseTestClock(wasOn);
}
}  // namespace

#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ClockState {
  double offset = 0;            // seconds added to the system clock
  int64_t fixedSystem = -1;     // tests only
  int testClock = -1;           // 1 on, 0 off, -1 not yet read from the environment
  double slept = 0;             // seconds the test clock has let pass
  double testBase = -1;         // the system clock at the test clock's first reading
  int64_t testReadings = 0;
};
ClockState clk;

// A microsecond per reading: a loop that waits on the clock still ends,
// and two readings never give the same time.
constexpr double kTestReadingStep = 1e-6;

double RealSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool TestClockOn();

double SystemSeconds() {
  if (clk.fixedSystem >= 0) return static_cast<double>(clk.fixedSystem);
  if (!TestClockOn()) return RealSeconds();
  // The test clock stands still but for what the program lets pass, so that
  // a loaded machine cannot move the times a test prints.
  if (clk.testBase < 0) clk.testBase = RealSeconds();
  return clk.testBase + static_cast<double>(++clk.testReadings) * kTestReadingStep;
}

double ProgramSeconds() { return SystemSeconds() + clk.offset; }

bool Local(double seconds, struct tm& tm) {
  // Rounds down rather than towards zero, so -0.5 becomes second -1 with a fraction of 0.5.
  time_t t = static_cast<time_t>(std::floor(seconds));
  return localtime_r(&t, &tm) != nullptr;
}

// Makes the program's clock read the local time `tm` plus `fraction`.
bool SetTo(struct tm tm, double fraction) {
  // Lets mktime work out daylight saving for the new date; the flag left from the old date could
  // move the hour when going from July to January.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  // Measured against the system time without the old offset, so repeated settings replace each
  // other: with the system at 1000 and a target of 4600 the offset is 3600.
  clk.offset = static_cast<double>(t) + fraction - SystemSeconds();
  return true;
}

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A real sleep to a deadline, so that a signal that interrupts it does not
// make it longer or shorter.
void SleepReally(double seconds) {
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  const double whole = std::floor(seconds);
  until.tv_sec += static_cast<time_t>(whole);
  until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool TestClockOn() {
  if (clk.testClock < 0) {
    const char* v = std::getenv("QZ_TEST_CLOCK");
    clk.testClock = v && std::strcmp(v, "1") == 0;
  }
  return clk.testClock == 1;
}

}  // namespace

bool ClockTestClockOn() { return TestClockOn(); }

void ClockUseTestClock(bool on) { clk.testClock = on; }

void ClockSleep(double seconds) {
  // Longer than a human wait: taken as "for ever" without overflowing timespec.
  constexpr double kLongest = 1e9;
  if (!(seconds > 0)) return;
  if (seconds > kLongest) seconds = kLongest;
  if (!ClockTestClockOn()) {
    SleepReally(seconds);
    return;
  }
  clk.slept += seconds;
  clk.offset += seconds;
}

void ClockSleepBetweenLooks(double left, double step) {
  ClockSleep(ClockTestClockOn() || left < step ? left : step);
}

double ClockSteadySeconds() { return MonotonicSeconds() + clk.slept; }

ClockReading ClockNow() {
  double s = ProgramSeconds();
  struct tm tm = {};
  ClockReading r = {1980, 1, 1, 0, 0, 0, 0, 2};
  if (!Local(s, tm)) return r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  // Cuts off instead of rounding, so a fraction of 0.999 gives 99 and not 100.
  r.hundredths = static_cast<int>((s - std::floor(s)) * 100);
  r.weekday = tm.tm_wday;
  return r;
}

double ClockSecondsSinceMidnight() {
  double s = ProgramSeconds();
  struct tm tm = {};
  if (!Local(s, tm)) return 0;
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + (s - std::floor(s));
}

std::string ClockDateText() {
  ClockReading r = ClockNow();
  char buf[32];
  snprintf(buf, sizeof buf, "%02d-%02d-%04d", r.month, r.day, r.year);
  return buf;
}

std::string ClockTimeText() {
  ClockReading r = ClockNow();
  char buf[32];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", r.hour, r.minute, r.second);
  return buf;
}

bool ClockSetDate(int year, int month, int day) {
  // The calendar service takes real dates of its range only; mktime would
  // make 02-30 into 03-02.
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
  // The table allows 29 days in February, and this decides whether the 29th stands: 2000 passes by
  // the 400 rule, 2023 does not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  double s = ProgramSeconds();
  struct tm tm = {};
  if (!Local(s, tm)) return false;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return SetTo(tm, s - std::floor(s));
}

bool ClockSetTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99)
    return false;
  double s = ProgramSeconds();
  struct tm tm = {};
  if (!Local(s, tm)) return false;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return SetTo(tm, hundredths / 100.0);
}

void ClockFixSystemTimeForTest(int64_t epochSeconds) { clk.fixedSystem = epochSeconds; }
// Leaves a fixed test time in force.
void ClockResetOffset() { clk.offset = 0; }

// The program's clock: the system clock plus an offset that the program
// keeps. Setting the date or the time changes only that offset; the
// machine's clock is never set.
#pragma once
#include <cstdint>
#include <string>

struct ClockReading {
  int year, month, day;             // month 1..12
  int hour, minute, second, hundredths;
  int weekday;                      // 0 Sunday
};
ClockReading ClockNow();
double ClockSecondsSinceMidnight(); // with fractions
std::string ClockDateText();        // mm-dd-yyyy
std::string ClockTimeText();        // hh:mm:ss
// Moves the program's clock so that it reads this date (time of day kept)
// or this time (date kept). As the DOS services, they take only real dates
// from 1980 to 2099 and times from 00:00:00.00 to 23:59:59.99; anything else
// (02-30, month 13, hour 24) returns false and changes nothing.
constexpr int kFirstYear = 1980, kLastYear = 2099;
bool ClockSetDate(int year, int month, int day);
bool ClockSetTime(int hour, int minute, int second, int hundredths = 0);

// ---- waiting -----------------------------------------------------------------
// Every pause and sleep of the program goes through these. With the test
// clock (QZ_TEST_CLOCK=1 in the environment; for tests only) a sleep returns
// at once and moves the program's clock on by its length, so a test of a
// pause takes no time and still reads the time it waited. Waits for input
// (keys on a pipe or a terminal) are not sleeps: they stay real.
//
// Lets `seconds` pass (nothing for zero, a negative length or NaN).
void ClockSleep(double seconds);
// The sleep between two looks at the keyboard in a wait that has `left`
// seconds to go: at most `step` of them on the real clock. The test clock
// lets all of `left` pass at once: no key can come during a wait that takes
// no time, so one look was enough.
void ClockSleepBetweenLooks(double left, double step);
// Seconds of a clock that only goes forward (the test clock's sleeps
// included), for the lengths of waits and for throttles.
double ClockSteadySeconds();
bool ClockTestClockOn();
// For tests: switches the test clock on or off, whatever the environment says.
void ClockUseTestClock(bool on);

// For tests: the system clock reads this many seconds since the epoch
// (local time zone) from now on; a negative value goes back to the real one.
void ClockFixSystemTimeForTest(int64_t epochSeconds);
// The program's clock reads the system clock again (the steady clock keeps
// what was slept: it never goes back).
void ClockResetOffset();

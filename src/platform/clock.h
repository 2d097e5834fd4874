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

// For tests: the system clock reads this many seconds since the epoch
// (local time zone) from now on; a negative value goes back to the real one.
void ClockFixSystemTimeForTest(int64_t epochSeconds);
void ClockResetOffset();

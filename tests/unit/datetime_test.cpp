/*
 * Checks the date and time words of the interpreter by running typed lines and comparing the exact
 * screen text. Each row runs in its own Interp, so variables and errors of one line cannot reach
 * the next. The rows of the last test share one fixed system time instead, and they reset the
 * program's clock offset before each line because assignments such as YEAR := 1999 move it.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "interp_harness.h"
#include "platform/clock.h"

namespace {
struct Case {
  const char* line;
  const char* out;
};

// Dates and times given in parentheses do not depend on the clock.
TEST(DateTime, GivenValues) {
  // Values are not checked against the calendar: DATE(13, 40, 1999) prints as given. Text without
  // two-digit fields is not split at its separators, so MINUTE("7:30") is 0. MDAYS minds the case
  // of a month name and gives 0 for an unknown month. ESECS(1, 2, 3) is 3600 + 120 + 3 = 3723.
  const Case cases[] = {
      {"SHOW$ DATE(7, 4, 1996)", "07-04-1996\n"},
      {"SHOW$ DATE(\"7/4/1996\")", "07-00-96\n"},
      {"SHOW$ DATE(13, 40, 1999)", "13-40-1999\n"},
      {"SHOW$ MONTH$(\"03-09-1998\")", "03\n"},
      {"SHOW$ YEAR$(\"03-09-1998\")", "1998\n"},
      {"SHOW YEAR(\"03-09-1998\")", " 1998 \n"},
      {"SHOW$ TIME(9)", "09:00:00\n"},
      {"SHOW$ TIME(9, 5)", "09:05:00\n"},
      {"SHOW$ HOUR$(\"7:30\")", "07\n"},
      {"SHOW MINUTE(\"7:30\")", " 0 \n"},
      {"SHOW$ AMPM(\"00:00:00\")", "12:00 a.m.\n"},
      {"SHOW$ AMPM(\"23:59:59\")", "11:59 p.m.\n"},
      {"SHOW$ AMPM(\"13:30:00\")", "1:30 p.m.\n"},
      {"SHOW$ AMPM(\"12:00:00\")", "12:00 p.m.\n"},
      {"SHOW ESECS(1, 2, 3)", " 3723 \n"},
      {"SHOW MDAYS 2", " 28 \n"},
      {"SHOW MDAYS \"February\"", " 28 \n"},
      {"SHOW MDAYS \"february\"", " 0 \n"},
      {"SHOW MDAYS 13", " 0 \n"},
      {"SHOW$ TMONTH(\"12-01-2000\")", "December\n"},
  };
  for (const auto& c : cases) {
    Interp in;
    EXPECT_EQ(in.Run(c.line), c.out) << c.line;
  }
}

TEST(DateTime, Errors) {
  const Case cases[] = {
      {"DATE(7, 4)", "Argument error"},
      {"TMONTH(\"13-01-2000\")", "Argument error"},
  };
  for (const auto& c : cases) {
    Interp in;
    std::string out = in.Run(c.line);
    EXPECT_EQ(FirstLine(out), c.out) << c.line;
  }
}

// The words without parentheses read the program's clock, and assigning to
// them moves only the program's clock.
TEST(DateTime, ClockAndItsTargets) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. With tm_isdst at -1 mktime
  // settles daylight saving itself, which keeps 15:04:05 the local time in every zone.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  ClockFixSystemTimeForTest(static_cast<int64_t>(std::mktime(&t)));
  ClockResetOffset();
  const Case cases[] = {
      {"SHOW$ DATE", "12-22-2026\n"},
      {"SHOW$ TIME", "15:04:05\n"},
      {"SHOW DAY, MONTH, YEAR, HOUR, MINUTE, SECOND", " 22 \n 12 \n 2026 \n 15 \n 4 \n 5 \n"},
      {"SHOW$ AMPM", "3:04 p.m.\n"},
      {"SHOW$ TMONTH", "December\n"},
      {"DATE := \"01-02-2000\" SHOW$ DATE", "01-02-2000\n"},
      {"YEAR := 1999 SHOW$ DATE", "12-22-1999\n"},
      {"MONTH := 3 SHOW$ DATE", "03-22-2026\n"},
      {"DAY := 9 SHOW$ DATE", "12-09-2026\n"},
      {"TIME := \"08:30:00\" SHOW$ TIME", "08:30:00\n"},
      {"HOUR := 1 SHOW$ TIME", "01:04:05\n"},
      {"MINUTE := 59 SHOW$ TIME", "15:59:05\n"},
      {"SECOND := 7 SHOW$ TIME", "15:04:07\n"},
  };
  for (const auto& c : cases) {
    Interp in;
    ClockResetOffset();
    EXPECT_EQ(in.Run(c.line), c.out) << c.line;
  }
  ClockResetOffset();
  ClockFixSystemTimeForTest(-1);
}
}  // namespace

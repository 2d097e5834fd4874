// Date and time words: the date engine and the time engine over the
// program's clock, the field words with their targets, AMPM, ESECS, MDAYS,
// TMONTH and SLEEP.
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "core/assign.h"
#include "core/driver.h"
#include "core/flow.h"
#include "core/numtext.h"
#include "core/scanner.h"
#include "core/state.h"
#include "core/target_codes.h"
#include "core/words.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "variables/trace.h"
#include "words/families.h"

namespace {
// TMONTH indexes this with month - 1, and MDAYS compares names with it letter for letter, so
// "march" finds nothing.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
// February has 28 days whatever the year, as MDAYS takes no year.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The value of characters from..to (1-based) of a text, as BASIC's VAL
// reads them: blanks, a sign, then digits; anything else ends it.
long TextValue(std::string_view s, size_t from, size_t to) {
  // A field that begins past the end counts as 0; without this test substr could throw. Positions
  // start at 1, so `from` must not be 0.
  if (from > s.size()) return 0;
  std::string_view part = s.substr(from - 1, to - from + 1);
  size_t i = 0;
  while (i < part.size() && part[i] == ' ') i++;
  bool negative = false;
  if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  // The loop takes no further digit once v reaches 100000000, so v stays below 1000000000 and fits
  // even a 32-bit long.
  long v = 0;
  while (i < part.size() && part[i] >= '0' && part[i] <= '9' && v < 100000000) v = v * 10 + (part[i++] - '0');
  return negative ? -v : v;
}

std::string TwoDigits(long v) {
  char buf[24];
  // Two digits are a minimum, not a cut: 5 becomes "05" and 2024 stays "2024", which is why
  // DateText can use this for years too.
  std::snprintf(buf, sizeof buf, "%02ld", v);
  return buf;
}

// When `text` is set the parts come from `str`, otherwise from `numbers`. `given` tells a value in
// parentheses from the clock's, and only the clock's can be an assignment target.
struct Source {
  bool given = false;
  bool text = false;
  std::string str;              // the date or time text
  std::vector<double> numbers;  // in the order written
};

// Step 1 and 2 of getting a date or time: the list in parentheses, or the
// clock's text.
Source GetSource(bool time) {
  Source src;
  SkipBlanks();
  if (PeekChar() == '(') {
    Argument();
    src.given = true;
    std::vector<double> reversed;
    double n;
    std::string s;
    for (;;) {
      // Items come back last one first, hence the reversal after the loop.
      int tag = ReadArgumentItem(n, s);
      if (tag == 0) break;
      if (tag == kTagString) {
        // A text counts only as the last item written. Further left it merely ends the list: ("x",
        // 3, 15, 2024) is read as the three numbers.
        if (reversed.empty()) {
          src.text = true;
          src.str = s;
        }
        break;
      }
      if (tag == kTagNumber || tag == kTagInt16 || tag == kTagInt32 || tag == kTagSingle) {
        reversed.push_back(n);
      }
    }
    src.numbers.assign(reversed.rbegin(), reversed.rend());
    if (!src.text && src.numbers.empty()) Fail("Argument error");
    return src;
  }
  src.text = true;
  src.str = time ? ClockTimeText() : ClockDateText();
  if (time) SetString(src.str);
  return src;
}

struct DateParts {
  long month, day, year;
};

DateParts DateOf(const Source& src) {
  if (src.text) {
    // The fields sit at fixed places, mm-dd-yyyy, and the separators are not looked at, so
    // "03/15/2024" reads the same as "03-15-2024".
    return {TextValue(src.str, 1, 2), TextValue(src.str, 4, 5), TextValue(src.str, 7, 10)};
  }
  if (src.numbers.size() < 3) Fail("Argument error");
  // From (9, 3, 15, 2024) k is 1 and the 9 is ignored. No range is checked here; a caller that
  // needs a real month tests it itself.
  const size_t k = src.numbers.size() - 3;  // the last three of the list
  return {Round16(src.numbers[k]), Round16(src.numbers[k + 1]), Round16(src.numbers[k + 2])};
}

struct TimeParts {
  long hours, minutes, seconds;
};

TimeParts TimeOf(const Source& src) {
  if (src.text) {
    const std::string& s = src.str;
    // Missing minutes or seconds count as 0, so "14" is 14:00:00.
    return {TextValue(s, 1, 2), s.size() > 3 ? TextValue(s, 4, 5) : 0,
            s.size() > 6 ? TextValue(s, 7, 8) : 0};
  }
  TimeParts t{0, 0, 0};
  const auto& n = src.numbers;
  // Longer lists use their last three numbers, while shorter ones fill from the hours: (14, 30) is
  // 14:30:00.
  const size_t k = n.size() > 3 ? n.size() - 3 : 0;
  if (n.size() > k) t.hours = Round32(n[k]);
  if (n.size() > k + 1) t.minutes = Round32(n[k + 1]);
  if (n.size() > k + 2) t.seconds = Round32(n[k + 2]);
  return t;
}

std::string DateText(const DateParts& d) {
  return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + TwoDigits(d.year);
}

std::string TimeText(const TimeParts& t) {
  return TwoDigits(t.hours) + ":" + TwoDigits(t.minutes) + ":" + TwoDigits(t.seconds);
}

// A result that is assignable when no value was given: the one-byte target
// record holds the word's operation code.
Flow Result(int code, bool given) {
  // A word with a value in parentheses is a plain function and leaves no target record.
  if (given) return ValueProduced();
  ArgRecord().assign(1, static_cast<char>(code));
  // When the mark is there the word is being assigned to, so no value is produced. The action
  // later run is the one InstallDateTimeWords ties to this code.
  if (TakeAssignmentMark()) return Flow::Next;
  return ValueProduced();
}

Flow DATE() {
  Source src = GetSource(false);
  if (!src.given) {
    SetString(src.str);
    return Result(kTargetDate, false);
  }
  // Taking the text apart and joining it again gives one form: "03/05/2024" comes out as
  // "03-05-2024".
  SetString(DateText(DateOf(src)));
  return ValueProduced();
}

Flow TIME() {
  Source src = GetSource(true);
  if (!src.given) {
    SetString(src.str);
    return Result(kTargetTime, false);
  }
  SetString(TimeText(TimeOf(src)));
  return ValueProduced();
}

Flow Field(int code) {
  // Saved before GetSource, which may read an argument and move the shared scanner on.
  const int suffix = scan.suffix;
  // This depends on the numbering of the target codes: the hour, minute and second codes must not
  // lie below kTargetTime, and the date codes must.
  const bool time = code >= kTargetTime;
  Source src = GetSource(time);
  long v = 0;
  if (time) {
    TimeParts t = TimeOf(src);
    v = code == kTargetHour ? t.hours : (code == kTargetMinute ? t.minutes : t.seconds);
  } else {
    DateParts d = DateOf(src);
    v = code == kTargetYear ? d.year : (code == kTargetMonth ? d.month : d.day);
  }
  core.num = static_cast<double>(v);
  if (suffix == 2) {
    core.str = code == kTargetYear ? std::to_string(v) : TwoDigits(v);
    core.vtype = kTypeString;
  } else {
    // Emptied so that a numeric result carries no text left from the source.
    core.str.clear();
    core.vtype = kTypeNumber;
  }
  return Result(code, src.given);
}

Flow YEAR() { return Field(kTargetYear); }
Flow MONTH() { return Field(kTargetMonth); }
Flow DAY() { return Field(kTargetDay); }
Flow HOUR() { return Field(kTargetHour); }
Flow MINUTE() { return Field(kTargetMinute); }
Flow SECOND() { return Field(kTargetSecond); }

Flow TMONTH() {
  DateParts d = DateOf(GetSource(false));
  // Without this test a month of 0 or 13 would index outside the name table.
  if (d.month < 1 || d.month > 12) Fail("Argument error");
  SetString(kMonthNames[d.month - 1]);
  return ValueProduced();
}

Flow AMPM() {
  TimeParts t = TimeOf(GetSource(true));
  long h = t.hours;
  const char* suffix;
  // Noon stays 12 and midnight becomes 12: 0:05 gives "12:05 a.m." and 13:05 gives "1:05 p.m.".
  if (h >= 12) {
    suffix = " p.m.";
    if (h > 12) h -= 12;
  } else {
    suffix = " a.m.";
    if (h == 0) h = 12;
  }
  SetString(std::to_string(h) + ":" + TwoDigits(t.minutes) + suffix);
  return ValueProduced();
}

Flow ESECS() {
  SkipBlanks();
  if (PeekChar() != '(') {
    SetNumber(ClockSecondsSinceMidnight());
    return ValueProduced();
  }
  TimeParts t = TimeOf(GetSource(true));
  // The factors are doubles, so large hour counts do not overflow an integer; 1:02:03 gives 3723.
  SetNumber(t.hours * 3600.0 + t.minutes * 60.0 + t.seconds);
  return ValueProduced();
}

Flow MDAYS() {
  LastValueOfArgument(Argument());
  long month = 0;
  if (core.vtype == kTypeString) {
    std::string name;
    // Bytes below 32 are dropped before the comparison, but blanks are kept and so prevent a
    // match.
    for (char c : core.str)
      if (static_cast<unsigned char>(c) >= 32) name.push_back(c);
    for (int i = 0; i < 12; i++)
      if (name == kMonthNames[i]) month = i + 1;
  } else if (core.vtype & kTypeNumber) {
    month = Round16(core.num);
  } else {
    Fail("Argument error");
  }
  // An unknown name leaves month at 0, and it gives 0 days, as does a number outside 1 to 12,
  // instead of an error.
  SetNumber(month >= 1 && month <= 12 ? kMonthDays[month - 1] : 0);
  return ValueProduced();
}

// Pauses for the seconds given, or until a key is waiting; without a count
// (or with 0) until a key is pressed.
Flow SLEEP() {
  SkipBlanks();
  long seconds = 0;
  if (PeekChar() == '(') seconds = Round32(NumberArgument());
  FrontEndFlush();
  if (seconds <= 0) {
    KeyWait();
    return Flow::Next;
  }
  // The end is fixed once and each round compares with it, so the time spent looking for keys does
  // not lengthen the pause.
  const double end = ClockSteadySeconds() + seconds;
  for (double now = ClockSteadySeconds(); now < end; now = ClockSteadySeconds()) {
    if (KeyPeek() >= 0) break;
    ClockSleepBetweenLooks(end - now, 0.01);
  }
  return Flow::Next;
}

// ---- the targets -------------------------------------------------------------
std::string ValueText(bool twoDigits) {
  // A string goes in as written, without padding. Numbers are padded for every field but the year,
  // because the assembled text is read by position and a bare "7" would shift what follows.
  if (core.vtype & kTypeString) return core.str.str();
  const long v = static_cast<long>(Round32(core.num));
  return twoDigits ? TwoDigits(v) : std::to_string(v);
}

void SetDateFromText(std::string_view text, const char* shownAs) {
  const long m = TextValue(text, 1, 2), d = TextValue(text, 4, 5), y = TextValue(text, 7, 10);
  // The clock judges the date as a whole, so a field assignment can fail because of the parts it
  // kept. The trace reads the clock again and shows what was set.
  if (!ClockSetDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) Fail("Invalid date");
  TraceAssignmentString(shownAs, ClockDateText());
}

void SetTimeFromText(const std::string& text, const char* shownAs) {
  const long h = TextValue(text, 1, 2);
  const long m = text.size() > 3 ? TextValue(text, 4, 5) : 0;
  const long s = text.size() > 6 ? TextValue(text, 7, 8) : 0;
  if (!ClockSetTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s))) Fail("Invalid time");
  TraceAssignmentString(shownAs, ClockTimeText());
}

void AssignDate(const std::string&, int&) { SetDateFromText(core.str, "DATE"); }
void AssignYear(const std::string&, int&) {
  // The first six characters are "mm-dd-"; assigning 2025 on 03-15-2024 builds "03-15-2025".
  SetDateFromText(ClockDateText().substr(0, 6) + ValueText(false), "Year");
}
void AssignMonth(const std::string&, int&) {
  SetDateFromText(ValueText(true) + ClockDateText().substr(2), "Month");
}
void AssignDay(const std::string&, int&) {
  std::string d = ClockDateText();
  // Characters 0 to 2 hold the month with its separator, and those from 5 on hold the separator
  // and the year; only the two between are replaced.
  SetDateFromText(d.substr(0, 3) + ValueText(true) + d.substr(5), "Day");
}
void AssignTime(const std::string&, int&) { SetTimeFromText(core.str.str(), "Time"); }
void AssignHour(const std::string&, int&) {
  SetTimeFromText(ValueText(true) + ClockTimeText().substr(2), "Hour");
}
void AssignMinute(const std::string&, int&) {
  std::string t = ClockTimeText();
  SetTimeFromText(t.substr(0, 3) + ValueText(true) + t.substr(5), "Minute");
}
void AssignSecond(const std::string&, int&) {
  // Keeps "hh:mm:" and replaces what follows, so the hour and minute are set again along with the
  // seconds.
  SetTimeFromText(ClockTimeText().substr(0, 6) + ValueText(true), "Time (Seconds)");
}
}  // namespace

constexpr WordEntry kDateTimeWords[] = {
    {"DATE", DATE}, {"TIME", TIME}, {"YEAR", YEAR}, {"MONTH", MONTH}, {"DAY", DAY}, {"HOUR", HOUR},
    {"MINUTE", MINUTE}, {"SECOND", SECOND}, {"TMONTH", TMONTH}, {"AMPM", AMPM}, {"ESECS", ESECS},
    {"MDAYS", MDAYS}, {"SLEEP", SLEEP},
};

WordFamily DateTimeWords() { return kDateTimeWords; }

void InstallDateTimeWords() {
  // Each code must be the one its word passes to Result, or an assignment would reach another
  // word's action. TMONTH, AMPM, ESECS, MDAYS and SLEEP have no target.
  SetTargetAction(kTargetDate, AssignDate);
  SetTargetAction(kTargetYear, AssignYear);
  SetTargetAction(kTargetMonth, AssignMonth);
  SetTargetAction(kTargetDay, AssignDay);
  SetTargetAction(kTargetTime, AssignTime);
  SetTargetAction(kTargetHour, AssignHour);
  SetTargetAction(kTargetMinute, AssignMinute);
  SetTargetAction(kTargetSecond, AssignSecond);
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "driver/Utilities.h"

namespace {

struct DateCase {
  const char* date;
  const char* format;
  double days;
  int error;
};

// Days from 1 Jan 1980 (base year 1980).
double DaysTo2079() {
  // 1980..2078 inclusive: 99 years, 25 of them divisible by 4.
  return 365.0 * 99 + 25;
}

TEST(Dates, ConvertDateToDays) {
  const DateCase cases[] = {
      {"01/01/1980", "mdy", 0, 0},
      {"01/02/1980", "mdy", 1, 0},
      {"03/01/1980", "mdy", 60, 0},
      {"12/31/1980", "mdy", 365, 0},
      {"01/01/1981", "mdy", 366, 0},
      {"01/01/1984", "mdy", 1461, 0},
      {"03/01/1981", "mdy", 366 + 59, 0},   // no leap day in 1981
      {"1/1/80", "mdy", 0, 0},
      // A day past the end of its month is counted on into the next month
      // and flagged 2 (2/29/1981 reads as 3/1/1981).
      {"2/29/1981", "mdy", 425, 2},
      {"01.03.1980", "dmy", 60, 0},
      {"1980-03-01", "ymd", 60, 0},
      {"03/01/1980", "MDY", 60, 0},
      {"03011980", "mdy", 3011979, 0},      // one number: a day
      {"03/01/1980", "mmddyyyy", 60, 0},
      {"2000-03-01", "ymd", 365 * 20 + 5 + 59 + 1, 0},  // 2000 counted as leap
      // Day counts from 1 January 1980 of Python's datetime, with the
      // Gregorian leap years (1900 and 2100 are none, 2000 and 2400 are).
      {"29/02/2024", "dmy", 16130, 0},
      {"29/02/2000", "dmy", 7364, 0},
      {"28/02/2100", "dmy", 43888, 0},
      {"01/03/2100", "dmy", 43889, 0},
      {"29/02/2400", "dmy", 153461, 0},
      {"01/03/2400", "dmy", 153462, 0},
      {"28/02/1900", "dmy", -29161, 0},
      {"01/03/1900", "dmy", -29160, 0},
      // Days the month does not have: the day they run on to, flagged 2.
      {"29/02/2025", "dmy", 16496, 2},  // 1 March 2025
      {"31/04/2026", "dmy", 16922, 2},  // 1 May 2026
      {"30/02/2026", "dmy", 16862, 2},  // 2 March 2026
      {"29/02/2100", "dmy", 43889, 2},  // 1 March 2100
      {"2/29", "mdy", 59, 0},           // without a year February has 29 days
      {"2/30", "mdy", 60, 2},
      {"4/31", "mdy", 121, 2},
      // Two numbers: no year; the leap day is always added from March on.
      {"5/6", "mdy", 126, 0},
      {"5/6", "dm", 156, 0},
      {"5/6", "ym", 119, 1},                // the y is dropped: month 5, no day
      // One number: the day.
      {"5", "ymd", 4, 0},
      {"5", "", 4, 0},
      // Nothing readable.
      {"", "mdy", -2, 1},
      {"--/--", "mdy", -2, 1},
      // Out-of-range parts are flagged; the month offset is still added.
      {"13/01/1980", "mdy", 334 + 1, 1},
      {"03/00/1980", "mdy", 59 + 1 - 1, 1},
      {"03/32/1980", "mdy", 59 + 1 + 31, 1},
      // A format with separators reads only its first letter.
      {"03/01/1980", "m/d/y", 59 - 2, 1},  // no year: no leap day
  };
  for (const DateCase& c : cases) {
    int error = -1;
    const double got = ConvertDateToDays(c.date, c.format, 1980, error);
    EXPECT_EQ(got, c.days) << c.date << " " << c.format;
    EXPECT_EQ(error, c.error) << c.date << " " << c.format;
  }
  int error = -1;
  EXPECT_EQ(ConvertDateToDays("1/1/79", "mdy", 1980, error), DaysTo2079());
  EXPECT_EQ(error, 0);
  // Before the epoch year the count runs backwards.
  EXPECT_EQ(ConvertDateToDays("12/31/1979", "mdy", 1980, error), -1);
  EXPECT_EQ(ConvertDateToDays("1/1/1976", "mdy", 1980, error), -1461);
  EXPECT_EQ(ConvertDateToDays("3/1/1976", "mdy", 1980, error), -1461 + 60);
  EXPECT_EQ(ConvertDateToDays("1/1/1900", "mdy", 1980, error), -(365 * 80 + 19));
  // Base year 1982: the epoch is 1980, and 81 becomes 2081.
  EXPECT_EQ(ConvertDateToDays("1/1/1982", "mdy", 1982, error), 731);
  EXPECT_EQ(ConvertDateToDays("1/1/981", "mdy", 1982, error),
            ConvertDateToDays("1/1/2981", "mdy", 1982, error));
}

// The words of the warning for a day its month does not have.
TEST(Dates, DescribeDateOverrun) {
  const struct {
    const char* date;
    const char* format;
    const char* monthLength;
    const char* readAs;
  } cases[] = {
      {"29/02/2025", "dmy", "February 2025 has 28 days", "1 March 2025"},
      {"31/04/2026", "dmy", "April 2026 has 30 days", "1 May 2026"},
      {"30/02/2026", "dmy", "February 2026 has 28 days", "2 March 2026"},
      {"30/02/2024", "dmy", "February 2024 has 29 days", "1 March 2024"},
      {"31/11/25", "dmy", "November 2025 has 30 days", "1 December 2025"},  // the window
      {"4/31", "mdy", "April has 30 days", "1 May"},
      {"29/02/2024", "dmy", "", ""},  // a date
      {"32/01/2024", "dmy", "", ""},  // no date
  };
  for (const auto& c : cases) {
    const DateOverrun o = DescribeDateOverrun(c.date, c.format, 2000);
    EXPECT_EQ(o.monthLength, c.monthLength) << c.date;
    EXPECT_EQ(o.readAs, c.readAs) << c.date;
  }
}

TEST(Dates, AbsurdDateTextsGiveNumbersNotCrashes) {
  int error = 0;
  const std::string longDigits(400, '9');
  const double d = ConvertDateToDays(longDigits + "/1/1980", "mdy", 1980, error);
  EXPECT_EQ(error, 1);  // month out of range
  EXPECT_FALSE(std::isnan(d));
  ConvertDateToDays("1/1/" + longDigits, "mdy", 1980, error);
  EXPECT_EQ(error, 0);
}

// What a date text holds besides the date read from it: the numbers read,
// text before, between (letters) or after them, a year past 9999, and why a
// text is no date of its format.
TEST(Dates, ScanDateTextFindsWhatTheReadingLeavesOut) {
  enum : int { kBefore = 1, kBetween = 2, kAfter = 4, kLongYear = 8 };
  const struct {
    const char* text;
    const char* format;
    int numbers;
    int found;
    const char* notADate;
  } cases[] = {
      // Read whole: any separators that are not letters, blanks around.
      {"01/03/2026", "dmy", 3, 0, ""},
      {"1-3-26", "dmy", 3, 0, ""},
      {"2026.03.01", "ymd", 3, 0, ""},
      {" 01//03/2026 ", "dmy", 3, 0, ""},
      {"15/03", "dmy", 2, 0, ""},
      {"5", "dmy", 1, 0, ""},
      {"01/03/02026", "dmy", 3, 0, ""},  // leading zeros: the year 2026
      // Text the reading leaves out.
      {"01/03/2026x", "dmy", 3, kAfter, ""},
      {"01/03/26x", "dmy", 3, kAfter, ""},
      {"01/03/2026/5", "dmy", 3, kAfter, ""},  // a fourth number
      {"01/03/2O26", "dmy", 3, kAfter, ""},    // the letter O: year 2, then O26
      {"2026-03-01T08:00", "ymd", 3, kAfter, ""},
      {"15/03/", "dmy", 2, kAfter, ""},
      {"x01/03/2026", "dmy", 3, kBefore, ""},
      {"-5", "dmy", 1, kBefore, ""},
      {"01/O3/2026", "dmy", 3, kBetween, ""},
      {"1 Mar 2026", "dmy", 2, kBetween, "its month, 2026, is not 1 to 12"},
      {"01/03/20267", "dmy", 3, kLongYear, ""},
      // No date of the format.
      {"32/01/2026", "dmy", 3, 0, "its day, 32, is not 1 to 31"},
      {"31/13/2020", "dmy", 3, 0, "its month, 13, is not 1 to 12"},
      {"00/00/2020", "dmy", 3, 0, "its day, 0, is not 1 to 31 and its month, 0, is not 1 to 12"},
      {"5/6", "ym", 2, 0, "it has no day in that order"},
      {"tomorrow", "dmy", 0, 0, "it holds no number"},
      {".", "dmy", 0, 0, "it holds no number"},
  };
  for (const auto& c : cases) {
    const DateTextShape shape = ScanDateText(c.text, c.format, 1980);
    const int found = (shape.textBefore ? kBefore : 0) | (shape.lettersBetween ? kBetween : 0) |
                      (shape.textAfter ? kAfter : 0) | (shape.yearPast9999 ? kLongYear : 0);
    EXPECT_EQ(shape.numbers, c.numbers) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(shape.notADate, c.notADate) << c.text;
  }
}

// The day a day count stands for, in words. The counts from 1 January 1980
// are those of Python's datetime (date(1980, 1, 1) + timedelta(days)); the
// dates the reader counts come back as written, also past 9999 and before
// the epoch; dates without a year take the leap-year calendar, and one
// number is a day of the count.
TEST(Dates, DayCountWords) {
  const struct {
    double days;
    int numbers;
    int baseYear;
    const char* words;
  } cases[] = {
      {16874, 3, 1980, "14 March 2026"},
      {16892, 3, 1980, "1 April 2026"},
      {17150, 3, 1980, "15 December 2026"},
      {43889, 3, 1980, "1 March 2100"},
      {-29160, 3, 1980, "1 March 1900"},
      {-2, 3, 1980, "30 December 1979"},
      {-2, 3, 1983, "30 December 1979"},  // the epoch: 1983 rounded down to 1980
      {0, 3, 2000, "1 January 2000"},
      {59, 2, 1980, "29 February"},
      {74, 2, 1980, "15 March"},
      {365, 2, 1980, "31 December"},
      {-1, 2, 1980, "31 December"},
      {4, 1, 1980, "day 5"},
      {1e300, 3, 1980, "day 1e+300"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayCountWords(c.days, c.numbers, c.baseYear), c.words) << c.days;
  for (const char* date : {"01/03/20267", "29/02/2024", "01/01/1000", "31/12/9999", "15/07/1950"}) {
    int error = 0;
    const double days = ConvertDateToDays(date, "dmy", 1980, error);
    int d = 0, m = 0;
    long long y = 0;
    std::sscanf(date, "%d/%d/%lld", &d, &m, &y);
    static const char* const kMonths[] = {"January", "February", "March", "April",
                                          "May", "June", "July", "August",
                                          "September", "October", "November", "December"};
    EXPECT_EQ(DayCountWords(days, 3, 1980),
              std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y))
        << date;
  }
}

struct ClockCase {
  const char* text;
  double hours;
  int clock;
  size_t timeLength;  // how much of the text is a time (ScanTimeText's length)
};

// The hours and the clock flag ConvertHHMM gives, and how much of the text
// the cell check of the data reader counts as a time: all of it, none (no
// time begins the text) or a leading part followed by other text.
TEST(Dates, ConvertHHMM) {
  const ClockCase cases[] = {
      {"08:30", 8.5, 1, 5},
      {"8:30:30", 8 + 30.0 / 60 + 30.0 / 3600, 1, 7},
      {"12:00 am", 0, 1, 8},
      {"12:30am", 0.5, 1, 7},
      {"12:00 pm", 12, 1, 8},
      {"12:00pm", 12, 1, 7},
      {"1:00 pm", 13, 1, 7},
      {"1:00pm", 13, 1, 6},
      {"3:15:20pm", 15 + 15.0 / 60 + 20.0 / 3600, 1, 9},
      {"8:30 PM", 20.5, 1, 7},
      {"8:30 p.m.", 20.5, 1, 9},
      {"8:30\tp", 20.5, 1, 6},
      {"1pm", 13, 1, 3},
      {"13:00 pm", 25, 1, 8},
      {"25:61", 25 + 61.0 / 60, 1, 5},
      {"8.5", 8.5, 0, 3},
      {".5", 0.5, 0, 2},
      {"1.5pm", 1.5, 0, 3},  // no marker after a fraction
      {"1e2", 100, 0, 3},
      {"2.5E+3", 2500, 0, 6},
      {"1.5e-1", 1.5 * (1.0 / 10), 0, 6},
      {"3e", 3, 0, 2},
      {"-1.5", -1.5, 1, 4},
      {" -1.5", 0, 0, 0},
      {"abc", 0, 1, 0},  // the a is taken for an am marker
      {"xyz", 0, 0, 0},
      {"O.25", 0, 0, 0},  // a letter O for the zero
      {"1.5h", 1.5, 0, 3},
      {"8:30 pmx", 20.5, 1, 7},
      {"8:", 8, 1, 1},
      {"8:30:", 8.5, 1, 4},
      {".", 0, 0, 0},
      {"", 0, 0, 0},
      {"7", 7, 0, 1},
      // Out of range, read as the arithmetic gives it: the data reader warns.
      {"0:75", 1.25, 1, 4},
      {"12:60", 13, 1, 5},
      {"25:99", 25 + 99.0 / 60, 1, 5},
      {"99:99:99", 99 + 99.0 / 60 + 99.0 / 3600, 1, 8},
      {"13pm", 25, 1, 4},
      {"13am", 13, 1, 4},
  };
  for (const ClockCase& c : cases) {
    int clock = 0;
    EXPECT_EQ(ConvertHHMM(c.text, clock), c.hours) << c.text;
    EXPECT_EQ(clock, c.clock) << c.text;
    EXPECT_EQ(ScanTimeText(c.text).length, c.timeLength) << c.text;
  }
  // clock is never cleared.
  int clock = 1;
  ConvertHHMM("8.5", clock);
  EXPECT_EQ(clock, 1);
}

// What the data reader's check of a time cell finds besides its length:
// clock fields of 60 or more, am/pm after an hour above 12, exponents
// without digits, and decimal numbers with a digit other than 0 (which must
// not give 0). Valid clock times and numbers find nothing.
TEST(Dates, ScanTimeTextFindsOutOfRangeParts) {
  enum : int { kMin = 1, kSec = 2, kMark = 4, kBareExp = 8, kNonzero = 16 };
  const struct {
    const char* text;
    int found;
  } cases[] = {
      {"0:75", kMin},
      {"12:60", kMin},
      {"25:99", kMin},
      {"8:30:60", kSec},
      {"99:99:99", kMin | kSec},
      {"8:300", kMin},
      {"13pm", kMark},
      {"13:00 pm", kMark},
      {"13:00 p.m.", kMark},
      {"25:00pm", kMark},
      {"24:00 am", kMark},
      {"13:75 pm", kMin | kMark},
      {"3e", kBareExp | kNonzero},
      {"1e+", kBareExp | kNonzero},
      {"3.e-", kBareExp | kNonzero},
      {"0e", kBareExp},
      {"1e-400", kNonzero},
      {"0.5E-400", kNonzero},
      {"0e-400", 0},
      {"0.0", 0},
      {"8.5", kNonzero},
      // Valid texts.
      {"08:30", 0},
      {"8:59:59", 0},
      {"12:00 am", 0},
      {"12:59pm", 0},
      {"12 pm", 0},
      {"0:30", 0},
      {"24:00", 0},
      {"36:15", 0},  // hours past 24 without a marker: elapsed time
      {"7", 0},
      {"2e1", kNonzero},
      {"-1:30", 0},
  };
  for (const auto& c : cases) {
    const TimeTextShape shape = ScanTimeText(c.text);
    const int found = (shape.minutesPast59 ? kMin : 0) | (shape.secondsPast59 ? kSec : 0) |
                      (shape.markerPast12 ? kMark : 0) |
                      (shape.bareExponent ? kBareExp : 0) |
                      (shape.nonzeroNumber ? kNonzero : 0);
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(shape.length, std::string_view(c.text).size()) << c.text;
  }
}

TEST(Dates, HugeExponentsEndQuickly) {
  int clock = 0;
  EXPECT_EQ(ConvertHHMM("1e400", clock), HUGE_VAL);
  EXPECT_EQ(ConvertHHMM("1e-400", clock), 0.0);
  EXPECT_EQ(ConvertHHMM("1e" + std::string(300, '9'), clock), HUGE_VAL);
  EXPECT_EQ(ConvertHHMM("1e100", clock), 1e100);
  // A fraction of 400 digits is still a number.
  EXPECT_NEAR(ConvertHHMM("2." + std::string(400, '5'), clock), 2.5555555555555555, 1e-15);
}

}  // namespace

// Readers of the date and clock-time texts of data files.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Utilities.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Days before the first of each month of a common year; December also
// stands for any month above 12.
constexpr int kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                      181, 212, 243, 273, 304, 334};
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

// The Gregorian rule: every fourth year is a leap year, but of the century
// years only those divisible by 400 (2000, not 1900 or 2100).
bool IsLeapYear(double year) {
  return std::fmod(year, 4.0) == 0 && (std::fmod(year, 100.0) != 0 || std::fmod(year, 400.0) == 0);
}
// Leap years from year 1 to year n.
double LeapYearsThrough(double n) {
  return std::floor(n / 4) - std::floor(n / 100) + std::floor(n / 400);
}

// The numbers of a date text in the roles its format gives them, the year
// after the window of two- and three-digit years, and what else the text
// holds around them.
struct DateParts {
  int k = 0;  // numbers read, 0 to 3
  bool hasDay = false, hasMonth = false, hasYear = false;
  double day = 0, month = 0, year = 0;
  bool textBefore = false;      // a character other than a blank before the first number
  bool lettersBetween = false;  // a letter between two of the numbers read
  bool textAfter = false;       // a character other than a blank after the last number read
  // Days in the month (February of a date without a year has 29); 0 when
  // the month is out of range.
  int MonthLength() const {
    if (!hasMonth || month < 1 || month > 12) return 0;
    const int m = static_cast<int>(month);
    return kDaysInMonth[m - 1] + (m == 2 && (!hasYear || IsLeapYear(year)) ? 1 : 0);
  }
};

DateParts ReadDateParts(std::string_view date, const std::string& format, int baseYear) {
  DateParts d;
  // Numbers: maximal runs of digits; anything else separates. Held as
  // doubles so that an absurdly long run cannot overflow an int; values
  // beyond the int range are clamped (they are flagged as out of range
  // below when they are a day or month).
  double num[3] = {0, 0, 0};
  size_t i = 0, lastEnd = 0;
  bool letterSince = false;  // a letter since the end of the last number read
  while (i < date.size() && d.k < 3) {
    if (!IsDigit(date[i])) {
      if (d.k == 0 && !IsBlank(date[i])) d.textBefore = true;
      if (d.k > 0 && std::isalpha(static_cast<unsigned char>(date[i]))) letterSince = true;
      ++i;
      continue;
    }
    if (letterSince) d.lettersBetween = true;
    double v = 0;
    while (i < date.size() && IsDigit(date[i])) {
      v = v * 10 + (date[i] - '0');
      ++i;
    }
    num[d.k++] = v;
    lastEnd = i;
    letterSince = false;
  }
  // Anything but blanks after the last number read (separators, letters, a
  // fourth number) is text the reading leaves out; a text without numbers
  // is no date at all.
  for (size_t j = lastEnd; d.k > 0 && j < date.size(); ++j)
    if (!IsBlank(date[j])) d.textAfter = true;
  if (d.k == 0) d.textBefore = false;
  if (d.k == 1) {
    d.day = num[0];
    d.hasDay = true;
  }
  if (d.k < 2) return d;

  std::string order = DateFormatOrder(format);
  if (d.k == 2) {
    std::string two = order.substr(0, 2);
    const size_t y = two.find('y');
    if (y != std::string::npos) {
      order.erase(y, 1);
      two = order.substr(0, 2);
    }
    for (size_t q = 0; q < two.size(); ++q) {
      if (two[q] == 'd') { d.day = num[q]; d.hasDay = true; }
      if (two[q] == 'm') { d.month = num[q]; d.hasMonth = true; }
    }
    return d;
  }
  for (size_t q = 0; q < order.size(); ++q) {
    if (order[q] == 'd' && !d.hasDay) { d.day = num[q]; d.hasDay = true; }
    if (order[q] == 'm' && !d.hasMonth) { d.month = num[q]; d.hasMonth = true; }
    if (order[q] == 'y' && !d.hasYear) { d.year = num[q]; d.hasYear = true; }
  }
  // Year window for two- and three-digit years.
  if (d.year <= 99 && d.year < baseYear) {
    d.year += 100 * std::ceil((baseYear - d.year) / 100);
  } else if (d.year >= 100 && d.year <= 999 && d.year < baseYear) {
    d.year += 1000 * std::ceil((baseYear - d.year) / 1000);
  }
  return d;
}

// Days from 1 January 1970 to a date of the Gregorian calendar, and back
// (whole days; years before 1 and after 9999 follow the same rules).
long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void CivilFromDays(long long z, long long& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

std::string DayMonthYear(double day, int month, const DateParts& d) {
  char text[80];
  if (d.hasYear)
    std::snprintf(text, sizeof text, "%.0f %s %.0f", day, kMonthNames[month - 1], d.year);
  else
    std::snprintf(text, sizeof text, "%.0f %s", day, kMonthNames[month - 1]);
  return text;
}

}  // namespace

std::string DateFormatOrder(const std::string& format) {
  std::string order;
  for (char c0 : format) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(c0)));
    if (c != 'd' && c != 'm' && c != 'y') break;
    if (!order.empty() && order.back() == c) continue;
    order.push_back(c);
    if (order.size() == 3) break;
  }
  return order;
}

double ConvertDateToDays(std::string_view date, const std::string& format,
                         int baseYear, int& error) {
  error = 0;
  const DateParts d = ReadDateParts(date, format, baseYear);
  if (d.k == 0) {
    error = 1;
    return -2.0;
  }
  if (d.k == 1) return d.day - 1.0;

  double days = 0;
  if (d.hasYear) {
    const double e = static_cast<double>(baseYear - (baseYear % 4));
    // Leap years in [a, b - 1]; a year too large for whole days to count
    // (a text of hundreds of digits) counts as it is.
    auto leapsBetween = [](double a, double b) {
      if (std::isinf(b)) return b;
      return LeapYearsThrough(b - 1) - LeapYearsThrough(a - 1);
    };
    if (d.year > e) {
      days += 365.0 * (d.year - e) + leapsBetween(e, d.year);
    } else if (d.year < e) {
      // Before the epoch year the count runs backwards, so that earlier
      // dates keep giving smaller numbers.
      days -= 365.0 * (e - d.year) + leapsBetween(d.year, e);
    }
  }
  if (d.hasMonth && d.month >= 1) {
    const int m = d.month > 12 ? 12 : static_cast<int>(d.month);
    days += kDaysBeforeMonth[m - 1];
    // From March on, the leap day: always without a year.
    if (m >= 3 && (d.k == 2 || (d.hasYear && IsLeapYear(d.year)))) days += 1;
  }
  days += d.hasDay ? d.day - 1.0 : -2.0;
  if (!d.hasDay || d.day < 1 || d.day > 31) error = 1;
  if (!d.hasMonth || d.month < 1 || d.month > 12) error = 1;
  if (error == 0 && d.day > d.MonthLength()) error = 2;
  return days;
}

DateOverrun DescribeDateOverrun(std::string_view date, const std::string& format,
                                int baseYear) {
  const DateParts d = ReadDateParts(date, format, baseYear);
  const int length = d.MonthLength();
  DateOverrun o;
  if (length == 0 || d.day <= length || d.day > 31) return o;
  const int month = static_cast<int>(d.month);
  char text[80];
  if (d.hasYear)
    std::snprintf(text, sizeof text, "%s %.0f has %d days", kMonthNames[month - 1], d.year,
                  length);
  else
    std::snprintf(text, sizeof text, "%s has %d days", kMonthNames[month - 1], length);
  o.monthLength = text;
  // December has 31 days, so the days past a month's end fall in the next
  // month of the same year.
  o.readAs = DayMonthYear(d.day - length, month + 1, d);
  return o;
}

TimeTextShape ScanTimeText(std::string_view time) {
  TimeTextShape shape;
  const size_t n = time.size();
  size_t i = 0;
  auto at = [&](size_t j) -> char { return j < n ? time[j] : '\0'; };
  // A run of digits: its length, its value, whether one of them is not 0.
  bool nonzero = false;
  auto digits = [&](double* value = nullptr) {
    const size_t start = i;
    double v = 0;
    for (; IsDigit(at(i)); ++i) {
      v = v * 10 + (at(i) - '0');
      nonzero |= at(i) != '0';
    }
    if (value) *value = v;
    return i - start;
  };
  // After the "e": an optional sign and digits; the end of a decimal number,
  // which underflows to 0 only when a digit before the "e" is not 0.
  auto exponent = [&]() {
    const bool mantissaNonzero = nonzero;
    if (at(i) == '+' || at(i) == '-') ++i;
    shape.bareExponent = digits() == 0;
    shape.nonzeroNumber = mantissaNonzero;
    shape.length = i;
    return shape;
  };
  // An am/pm marker after whole hours or a clock time (at i), or none.
  auto marker = [&](double hours) {
    size_t j = i;
    while (at(j) == ' ' || at(j) == '\t') ++j;
    const char c = at(j);
    shape.length = i;
    if (c != 'a' && c != 'A' && c != 'p' && c != 'P') return shape;
    ++j;
    const bool dotted = at(j) == '.';
    if (dotted) ++j;
    if (at(j) == 'm' || at(j) == 'M') {
      ++j;
      if (dotted && at(j) == '.') ++j;
    } else if (dotted) {
      --j;  // "p." alone: the marker is the letter
    }
    shape.markerPast12 = hours > 12;
    shape.length = j;
    return shape;
  };
  if (at(i) == '-') ++i;
  while (at(i) == ' ') ++i;
  double hours = 0;
  const size_t hourDigits = digits(&hours);
  const char c = at(i);
  if (c == '.') {
    ++i;
    if (hourDigits + digits() == 0) return shape;
    if (at(i) == 'e' || at(i) == 'E') {
      ++i;
      return exponent();
    }
    shape.nonzeroNumber = nonzero;
    shape.length = i;
    return shape;
  }
  if (hourDigits == 0) return shape;
  if (c == 'e' || c == 'E') {
    ++i;
    return exponent();
  }
  if (c == ':') {
    const size_t colon = i++;
    double minutes = 0, seconds = 0;
    if (digits(&minutes) == 0) {
      shape.length = colon;
      return shape;
    }
    shape.minutesPast59 = minutes >= 60;
    if (at(i) == ':') {
      const size_t second = i++;
      if (digits(&seconds) == 0) {
        shape.length = second;
        return shape;
      }
      shape.secondsPast59 = seconds >= 60;
    }
  }
  return marker(hours);
}

double ConvertHHMM(std::string_view time, int& clock) {
  const size_t n = time.size();
  size_t i = 0;
  auto at = [&](size_t j) -> char { return j < n ? time[j] : '\0'; };
  bool negative = false;
  if (at(i) == '-') {
    negative = true;
    ++i;
  }
  while (at(i) == ' ') ++i;

  // Reads a run of digits; digits past maxDigits are skipped (a fraction
  // of 300 digits is exact enough, and more would overflow 10^count).
  auto readDigits = [&](double& value, int maxDigits = 1 << 30) -> int {
    int count = 0;
    value = 0;
    while (IsDigit(at(i))) {
      if (count < maxDigits) {
        value = value * 10 + (at(i) - '0');
        ++count;
      }
      ++i;
    }
    return count;
  };

  double h = 0;
  readDigits(h);
  bool exponent = false;
  bool marker = false;
  double m = 0, s = 0;
  const char c = at(i);
  if (c == '.') {
    ++i;
    double frac = 0;
    const int count = readDigits(frac, 300);
    h += frac / std::pow(10.0, count);
    if (at(i) == 'e' || at(i) == 'E') {
      ++i;
      exponent = true;
    }
  } else if (c == 'e' || c == 'E') {
    ++i;
    exponent = true;
  } else if (c == ':') {
    ++i;
    clock = 1;
    readDigits(m);
    if (at(i) == ':') {
      ++i;
      readDigits(s);
    }
    marker = true;
  } else {
    marker = true;
  }

  if (exponent) {
    bool negExp = false;
    if (at(i) == '+' || at(i) == '-') {
      negExp = at(i) == '-';
      ++i;
    }
    double nDigits = 0;
    readDigits(nDigits);
    // 10^N as a product of exact powers of ten, in a fixed order.
    double factor = 1;
    double rest = nDigits;
    while (rest >= 81) {
      factor *= 1e81;
      rest -= 81;
      if (factor == HUGE_VAL) {  // overflowed: nothing more can change it
        rest = 0;
        break;
      }
    }
    int r = static_cast<int>(rest);
    static const double kSteps[4] = {1e27, 1e9, 1000, 10};
    static const int kSizes[4] = {27, 9, 3, 1};
    for (int q = 0; q < 4; ++q)
      for (int t = 0; t < 2 && r >= kSizes[q]; ++t) {
        factor *= kSteps[q];
        r -= kSizes[q];
      }
    h = negExp ? h * (1.0 / factor) : h * factor;
  } else if (marker) {
    while (at(i) == ' ' || at(i) == '\t') ++i;
    const char mk = at(i);
    if (mk == 'p' || mk == 'P') {
      clock = 1;
      if (h != 12) h += 12;
    } else if (mk == 'a' || mk == 'A') {
      clock = 1;
      if (h == 12) h = 0;
    }
    h = h + m / 60 + s / 3600;
  }
  if (negative) {
    h = -h;
    clock = 1;
  }
  return h;
}

DateTextShape ScanDateText(std::string_view date, const std::string& format, int baseYear) {
  const DateParts d = ReadDateParts(date, format, baseYear);
  DateTextShape shape;
  shape.numbers = d.k;
  shape.textBefore = d.textBefore;
  shape.lettersBetween = d.lettersBetween;
  shape.textAfter = d.textAfter;
  shape.yearPast9999 = d.hasYear && d.year > 9999;
  // Why a date of two or three numbers is none (ConvertDateToDays' error 1).
  std::vector<std::string> why;
  char text[120];
  if (d.k == 0) why.push_back("it holds no number");
  if (d.k >= 2 && !d.hasDay) why.push_back("it has no day in that order");
  if (d.k >= 2 && !d.hasMonth) why.push_back("it has no month in that order");
  if (d.k >= 2 && d.hasDay && (d.day < 1 || d.day > 31)) {
    std::snprintf(text, sizeof text, "its day, %.15g, is not 1 to 31", d.day);
    why.push_back(text);
  }
  if (d.k >= 2 && d.hasMonth && (d.month < 1 || d.month > 12)) {
    std::snprintf(text, sizeof text, "its month, %.15g, is not 1 to 12", d.month);
    why.push_back(text);
  }
  for (size_t i = 0; i < why.size(); ++i) shape.notADate += (i ? " and " : "") + why[i];
  return shape;
}

std::string DayCountWords(double days, int numbers, int baseYear) {
  char text[80];
  // A count beyond any calendar's reach (a year of hundreds of digits) is
  // given as the count itself.
  if (!(std::fabs(days) < 1e12)) {
    std::snprintf(text, sizeof text, "day %.15g", days);
    return text;
  }
  const long long count = static_cast<long long>(std::floor(days));
  if (numbers == 1) {
    std::snprintf(text, sizeof text, "day %lld", count + 1);
    return text;
  }
  long long y = 0;
  int m = 1, d = 1;
  if (numbers == 2) {
    // Without a year February has 29 days: the days of a leap year.
    CivilFromDays(DaysFromCivil(2000, 1, 1) + count, y, m, d);
    std::snprintf(text, sizeof text, "%d %s", d, kMonthNames[m - 1]);
    return text;
  }
  const long long epoch = baseYear - (baseYear % 4);
  CivilFromDays(DaysFromCivil(epoch, 1, 1) + count, y, m, d);
  std::snprintf(text, sizeof text, "%d %s %lld", d, kMonthNames[m - 1], y);
  return text;
}

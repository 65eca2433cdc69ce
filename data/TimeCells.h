#pragma once
// The time and date cells of a dataset as the reader reads them, where that
// departs from what they write: an empty cell (read as 0, or as the day count
// of no date), a text that is no time or no date of the column's format, a
// time or date with other text around it (ignored), a decimal time or clock
// time out of range, a day its month does not have, a year of more than four
// digits, and a date of more or fewer numbers than the column's first. The
// reader warns of each kind once per column (data/CellWarnings.h); the
// messages about times that go back name such a cell instead of advising to
// sort the rows, which would not mend it.
#include <string>
#include <string_view>

class CReadData;

// A cell that holds nothing, a "." or "NA" (with blanks around it).
bool IsMissingValueText(std::string_view text);

enum class TimeDeparture : char {
  kNone,
  kEmpty,         // read as 0
  kNoTime,        // no time begins the text: read as 0
  kTextAfter,     // a time followed by other text ("2h")
  kBareExponent,  // an exponent without digits ("3.e")
  kOverflow,      // beyond the largest double
  kUnderflow,     // not 0, but below the smallest double
  kClockField,    // minutes or seconds of 60 or more
  kClockMarker,   // an am/pm marker after an hour above 12
  kEnd
};
// How the reading of a time cell departs from its text; `hours` is the value
// ConvertHHMM gave it.
TimeDeparture ClassifyTimeCell(std::string_view text, double hours);
// What a warning says after the quoted cell ("is empty and is read as the
// time 0"); empty for kNone.
std::string TimeDepartureWords(TimeDeparture d, std::string_view text, double hours);

// A date column: its format and base year, and its form, that of the first
// date (in file order) that reads as written.
struct DateColumn {
  std::string format = "mdy";
  int baseYear = 1980;
  int formNumbers = 0;  // 1, 2 or 3 numbers; 0 while no date is known
  int formLine = 0;     // the data-file line of that date
  std::string formText;
};

enum class DateDeparture : char {
  kNone,
  kEmpty,         // no number: read as the day count of no date
  kNoDate,        // a day or month out of range, or no number in a text
  kLongYear,      // a year of more than four digits
  kPastMonthEnd,  // a day its month does not have, read into the next month
  kOtherForm,     // more or fewer numbers than the column's first date
  kOtherText,     // text before, between or after its numbers
  kEnd
};
// How the reading of a date cell departs from its text; `error` is the flag
// ConvertDateToDays gave it.
DateDeparture ClassifyDateCell(std::string_view text, int error, const DateColumn& column);
// What a warning says after the quoted cell ("is read as 1 March 2002; the
// text after it is ignored"), `days` the cell's day count; empty for kNone.
std::string DateDepartureWords(DateDeparture d, std::string_view text, double days,
                               const DateColumn& column);
// Takes the date at data-file line `line` as the column's form when it is
// the first that reads as written; returns whether it did.
bool TakeDateForm(DateColumn& column, std::string_view text, int error, int line);

// The date column of rd (format, base year and form) as its reading found
// it; an empty form without a date column.
DateColumn DateColumnOf(const CReadData& rd);

// For a message about row `row` of rd: "line 9, column DATE: '01/03/2O26' is
// read as 1 March 2002; the text after it is ignored" when its date cell, or
// else its time cell, is read otherwise than written; empty when both read as
// written.
std::string RowTimeCellDeparture(const CReadData& rd, int row);

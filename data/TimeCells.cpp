// Time and date cells read otherwise than written: the kinds, their words,
// and the cell of a row that a message about times going back names.
#include "data/TimeCells.h"

#include <cmath>
#include <cstdio>

#include "data/CellWarnings.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"

namespace {

// Fifteen significant digits keep a value such as 0.1 from printing with the rounding noise of its
// binary form.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The numbers in which the day a date cell is read as is told: in the terms
// of the column's dates, except that a column of full dates shows a shorter
// date's day in the calendar too (15/03 among dates of 2026 lands in the
// base year, as the words then show).
int WordsNumbers(int cellNumbers, const DateColumn& column) {
  // A cell without numbers has no form of its own to follow, so it gets the full three. In a
  // column whose first date has two numbers, a cell of two keeps 2; in a column of three it gets
  // 3.
  if (cellNumbers == 0 || column.formNumbers == 3) return 3;
  return cellNumbers;
}

}  // namespace

// The text is copied first because the scan runs on a null-terminated string, which a string_view
// does not promise. A cell that SeeNum cannot read counts as missing only if it is all blanks, the
// zero-length cell included.
bool IsMissingValueText(std::string_view text) {
  const std::string cell(text);
  const char* p = cell.c_str();
  double v;
  if (!SeeNum(p, v, true)) {
    for (char c : cell)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
  }
  // An ordinary number is a value, so only the missing-value marker goes on. The loop then starts
  // where SeeNum stopped, and anything but blanks after the marker makes the cell a text again.
  if (v != MISSING_VALUE) return false;
  for (; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// The tests run in order and the first that holds names the cell, so one cell gets one kind. A
// clock time with 75 minutes and other text behind it is told as kTextAfter, not as kClockField.
TimeDeparture ClassifyTimeCell(std::string_view text, double hours) {
  // A minus sign apart from its digits: a number cell would not be read so.
  const size_t sign = text.find_first_not_of(" \t");
  // "- 5" is refused here, while "-5" goes on to the scan. The size test keeps a lone "-" at the
  // end from reading past the text.
  if (sign != std::string_view::npos && text[sign] == '-' && sign + 1 < text.size() &&
      (text[sign + 1] == ' ' || text[sign + 1] == '\t'))
    return TimeDeparture::kNoTime;
  const TimeTextShape shape = ScanTimeText(text);
  if (shape.length == 0)
    return IsMissingValueText(text) ? TimeDeparture::kEmpty : TimeDeparture::kNoTime;
  if (shape.length < text.size()) return TimeDeparture::kTextAfter;
  if (shape.bareExponent) return TimeDeparture::kBareExponent;
  if (std::isinf(hours)) return TimeDeparture::kOverflow;
  // A value of 0 departs from the text only when the text wrote something else: 1e-400 comes out
  // as 0 and is an underflow, a plain 0 is not.
  if (hours == 0 && shape.nonzeroNumber) return TimeDeparture::kUnderflow;
  if (shape.minutesPast59 || shape.secondsPast59) return TimeDeparture::kClockField;
  if (shape.markerPast12) return TimeDeparture::kClockMarker;
  return TimeDeparture::kNone;
}

// The words continue a sentence that begins with the quoted cell, hence no subject and no capital.
// `hours` must be the value the cell was read as, since it is printed as it stands.
std::string TimeDepartureWords(TimeDeparture d, std::string_view text, double hours) {
  const std::string read = "is read as the time " + Number(hours);
  switch (d) {
    case TimeDeparture::kNone:
    case TimeDeparture::kEnd:
      return "";
    case TimeDeparture::kEmpty:
      return "is empty and " + read;
    case TimeDeparture::kNoTime:
      return "is not a time (hours, or a clock time such as 8:30) and is read as " +
             Number(hours);
    case TimeDeparture::kTextAfter:
      return read + "; the text after it is ignored";
    case TimeDeparture::kBareExponent:
      return read + ": " + NumberFlawReason(NumberFlaw::kBareExponent);
    case TimeDeparture::kOverflow:
      return read + ": " + NumberFlawReason(NumberFlaw::kOverflow);
    case TimeDeparture::kUnderflow:
      return read + ": " + NumberFlawReason(NumberFlaw::kUnderflow);
    case TimeDeparture::kClockField: {
      // The kind does not say which field ran over, so the text is scanned again. At least one of
      // the two flags is set for this kind, so seconds within range leave the minutes as the
      // cause.
      const TimeTextShape shape = ScanTimeText(text);
      const char* fields = !shape.secondsPast59  ? "minutes are"
                           : shape.minutesPast59 ? "minutes and seconds are"
                                                 : "seconds are";
      return read + ": its " + fields +
             " 60 or more and are added as they stand, where a clock time's minutes "
             "and seconds run from 0 to 59";
    }
    case TimeDeparture::kClockMarker:
      return read + ": an am/pm marker follows an hour above 12, where am and pm go with "
                    "hours 1 to 12; pm adds 12 to it, am leaves it as it is";
  }
  return "";
}

// The order matters here as in ClassifyTimeCell. Emptiness is settled before the error flag, so a
// blank cell is not called a bad date, and a long year is told before a day past its month's end.
DateDeparture ClassifyDateCell(std::string_view text, int error, const DateColumn& column) {
  const DateTextShape shape = ScanDateText(text, column.format, column.baseYear);
  if (shape.numbers == 0)
    return IsMissingValueText(text) ? DateDeparture::kEmpty : DateDeparture::kNoDate;
  if (error == 1) return DateDeparture::kNoDate;
  if (shape.yearPast9999) return DateDeparture::kLongYear;
  if (error == 2) return DateDeparture::kPastMonthEnd;
  // While the column has no form (formNumbers 0) this test is skipped, which lets the first good
  // date set the form. Once the form is 3, a cell of two numbers such as 15/03 stops here, even if
  // it has other text as well.
  if (column.formNumbers != 0 && shape.numbers != column.formNumbers)
    return DateDeparture::kOtherForm;
  if (shape.textBefore || shape.lettersBetween || shape.textAfter)
    return DateDeparture::kOtherText;
  return DateDeparture::kNone;
}

std::string DateDepartureWords(DateDeparture d, std::string_view text, double days,
                               const DateColumn& column) {
  const DateTextShape shape = ScanDateText(text, column.format, column.baseYear);
  // The day is worded in the column's terms even when the cell has fewer numbers, so a reader sees
  // which date the short cell became.
  const std::string day = DayCountWords(days, WordsNumbers(shape.numbers, column), column.baseYear);
  const std::string read = "is read as " + day;
  switch (d) {
    case DateDeparture::kNone:
    case DateDeparture::kEnd:
      return "";
    case DateDeparture::kEmpty:
      return "is empty and " + read;
    case DateDeparture::kNoDate:
      return "is not a date in the order " + column.format + " (" + shape.notADate + ") and " +
             read;
    case DateDeparture::kLongYear:
      return read + ": its year has more than four digits";
    case DateDeparture::kPastMonthEnd: {
      const DateOverrun o = DescribeDateOverrun(text, column.format, column.baseYear);
      return "is a day its month does not have (" + o.monthLength + ") and " + read;
    }
    case DateDeparture::kOtherForm: {
      auto numbers = [](int n) {
        return std::to_string(n) + (n == 1 ? " number" : " numbers");
      };
      return read + ": it has " + numbers(shape.numbers) + ", where the column's first date ('" +
             column.formText + "', line " + std::to_string(column.formLine) + ") has " +
             std::to_string(column.formNumbers);
    }
    case DateDeparture::kOtherText: {
      std::string parts;
      int count = 0;
      bool plural = false;
      // The verb is plural for two or more parts, or for the letters alone. Text after the date
      // gives "the text after it is ignored"; text on both sides gives "the text before it and the
      // text after it are ignored".
      auto add = [&](bool present, const char* what, bool many) {
        if (!present) return;
        parts += (count++ ? " and " : "") + std::string(what);
        plural = plural || many || count > 1;
      };
      add(shape.textBefore, "the text before it", false);
      add(shape.lettersBetween, "the letters between its numbers", true);
      add(shape.textAfter, "the text after it", false);
      return read + "; " + parts + (plural ? " are" : " is") + " ignored";
    }
  }
  return "";
}

// The form is set once and then stays. Classifying as kNone implies at least one number, so
// formNumbers leaves 0 here and later calls return false at the first test. The text is copied, so
// the column does not depend on the cell's storage.
bool TakeDateForm(DateColumn& column, std::string_view text, int error, int line) {
  if (column.formNumbers != 0 || error != 0) return false;
  if (ClassifyDateCell(text, error, column) != DateDeparture::kNone) return false;
  column.formNumbers = ScanDateText(text, column.format, column.baseYear).numbers;
  column.formLine = line;
  column.formText = std::string(text);
  return true;
}

DateColumn DateColumnOf(const CReadData& rd) {
  DateColumn column;
  column.format = rd.sDateFormat;
  column.baseYear = rd.iDateBaseYear;
  const int col = rd.iDateCol;
  // Without a date column the format and base year are still filled in, but the form stays empty.
  if (col < 0 || col >= rd.nCol) return column;
  // The first date in file order; the rows may have been sorted since.
  int best = -1;
  for (int r = 0; r < rd.nRow; ++r) {
    // Rows that stand later in the file than the best so far are skipped before the costlier
    // conversion. The column's form is still unset during the search, so no candidate is refused
    // for having another count of numbers.
    if (best >= 0 && rd.RowLine(r) >= rd.RowLine(best)) continue;
    // Cells lie row by row in one array; the cast makes the product a size_t before it could
    // overflow an int.
    const std::string_view text = rd.cellText[(size_t)r * rd.nCol + col];
    int error = 0;
    ConvertDateToDays(text, column.format, column.baseYear, error);
    if (error == 0 && ClassifyDateCell(text, error, column) == DateDeparture::kNone) best = r;
  }
  if (best >= 0)
    TakeDateForm(column, rd.cellText[(size_t)best * rd.nCol + col], 0, rd.RowLine(best));
  return column;
}

// The date cell is looked at first, and the time cell is reached only when the date reads as
// written, so a row with both at fault names its date. A row outside the table gives an empty
// text.
std::string RowTimeCellDeparture(const CReadData& rd, int row) {
  if (row < 0 || row >= rd.nRow) return "";
  const size_t base = (size_t)row * rd.nCol;
  auto at = [&](int col, const std::string& words) {
    return "line " + std::to_string(rd.RowLine(row)) + ", column " +
           VisibleText(ColumnName(rd, col)) + ": '" + VisibleText(rd.cellText[base + col]) +
           "' " + words;
  };
  if (rd.iDateCol >= 0 && rd.iDateCol < rd.nCol) {
    // The form is searched for anew through the rows on each call, which suits a single message
    // rather than a loop over the table.
    const DateColumn column = DateColumnOf(rd);
    const std::string_view text = rd.cellText[base + rd.iDateCol];
    int error = 0;
    const double days = ConvertDateToDays(text, column.format, column.baseYear, error);
    const DateDeparture d = ClassifyDateCell(text, error, column);
    if (d != DateDeparture::kNone)
      return at(rd.iDateCol, DateDepartureWords(d, text, days, column));
  }
  if (rd.iTimeCol >= 0 && rd.iTimeCol < rd.nCol) {
    const std::string_view text = rd.cellText[base + rd.iTimeCol];
    int clock = 0;
    const double hours = ConvertHHMM(text, clock);
    const TimeDeparture d = ClassifyTimeCell(text, hours);
    if (d != TimeDeparture::kNone) return at(rd.iTimeCol, TimeDepartureWords(d, text, hours));
  }
  return "";
}

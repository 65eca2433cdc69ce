#pragma once
// The cells of mapped columns as the data reader reads them, where that
// departs from what they write.
//
// A cell that is not read whole ends the run (status 1), naming the data
// file, the line, the column, the cell and the character where its reading
// stops: in a numeric column a number followed by other text (4O00 would be
// read as 4, 70kg as 70), a text that is neither a number, a missing-value
// marker nor a category name of the column (abc, a number behind a stray
// character such as +40 or a no-break space), and in a comma-separated file
// a quoted number whose commas group no thousands (0,5 would be read as 5);
// in the time column a text that is no time or a time followed by other text
// (O.5, 2h); in the date column a date with other text around or between
// its numbers (01/03/2O26) or a word.
//
// A cell read whole whose value is not quite what it writes is warned, once
// per column and kind, naming the data file, the line of the first such
// cell, the column, the cell's text and the value read; the values stay as
// read: an exponent without digits (1.5e is read as 1.5), one beyond the
// largest double (1e400 is read as inf) and a nonzero one below the smallest
// (1e-400 is read as 0), an empty time (read as 0) or date, a clock time out
// of range, a day its month does not have, a date of another form than the
// column's first (data/TimeCells.h).
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextScan.h"
#include "data/TimeCells.h"
#include "driver/Utilities.h"

class CReadData;

// Why a cell that should hold one number (or a missing-value marker, or
// nothing) is not read whole, in words that follow "is not read whole: ":
// "it begins with '+', so it is no number", "its number, '4', ends before
// 'O' (the letter O), and the rest, 'O00', would be lost"; empty when it is
// read whole. `dataMode` as for SeeNum (commas in a number's integer part
// are thousands separators).
std::string NumberNotReadWhole(std::string_view text, bool dataMode);

// Why the value of a number departs from its text (a flaw SeeNum reports,
// not kNone), as the warnings put it after "is read as <value>: ".
const char* NumberFlawReason(NumberFlaw flaw);

class CellWarnings {
 public:
  // Marks the columns that mappings read as numbers (not ids, times, dates
  // or filters), and the time and date columns.
  explicit CellWarnings(const CReadData& rd);
  // Notes the reading of numeric cell (row, col): `read` when a number or a
  // marker was read, `rest` the text after it, `flaw` how the number read
  // departs from its text (a cell with text after its number is refused for
  // that text alone).
  void Note(int row, int col, bool read, const char* rest, const char* text,
            NumberFlaw flaw) {
    if (kind_[col] != kNumber && kind_[col] != kBqlFlag) return;
    if (read) {
      if (HasText(rest)) {
        NoteNotWhole(row, col);
      } else if (flaw != NumberFlaw::kNone) {
        NoteFlaw(row, col, static_cast<Flaw>(flaw));
      }
      // Only a quoted cell of a comma-separated file holds a comma.
      if (csv_ && std::memchr(text, ',', (size_t)(rest - text)) && !GroupsThousands(text, rest))
        NoteNotWhole(row, col);
    } else if (HasText(text) && kind_[col] == kNumber) {
      unread_[col].push_back(row);
    }
  }
  // Notes a cell of the time column (column col), `hours` the value
  // ConvertHHMM gave it.
  void NoteTime(int row, int col, std::string_view text, double hours) {
    const TimeDeparture d = ClassifyTimeCell(text, hours);
    if (d == TimeDeparture::kNoTime || d == TimeDeparture::kTextAfter)
      NoteNotWhole(row, col);
    else if (d != TimeDeparture::kNone && timeFirst_[(int)d] < 0)
      timeFirst_[(int)d] = row;
  }
  // Notes a cell of the date column, `error` the flag ConvertDateToDays gave
  // it; `line` its data-file line. The column's form is that of its first
  // date read as written.
  void NoteDate(int row, int col, std::string_view text, int error, int line) {
    if (TakeDateForm(date_, text, error, line)) return;
    const DateDeparture d = ClassifyDateCell(text, error, date_);
    if (d == DateDeparture::kOtherText ||
        (d == DateDeparture::kNoDate &&
         ScanDateText(text, date_.format, date_.baseYear).numbers == 0))
      NoteNotWhole(row, col);
    else if (d != DateDeparture::kNone && dateFirst_[(int)d] < 0)
      dateFirst_[(int)d] = row;
  }
  // Ends the run at the first cell (in the order of the file) that is not
  // read whole; a cell that a category name turned into a value is read
  // whole.
  void RefuseCellsNotReadWhole(const CReadData& rd) const;
  // Prints the warnings.
  void Print(const CReadData& rd) const;

 private:
  // A BQL flag column is a number column whose unread words have their own
  // warning (data/BqlFlags.h), which says what becomes of the rows.
  enum Kind : char { kOther, kNumber, kTime, kDate, kBqlFlag };
  // Numbers read otherwise than written.
  enum Flaw : char {
    kBareExponent = static_cast<char>(NumberFlaw::kBareExponent),
    kOverflow = static_cast<char>(NumberFlaw::kOverflow),
    kUnderflow = static_cast<char>(NumberFlaw::kUnderflow),
    kFlawEnd
  };
  // The first cell of the column that is not read whole.
  void NoteNotWhole(int row, int col) {
    if (notWhole_[col] < 0) notWhole_[col] = row;
  }
  void NoteFlaw(int row, int col, Flaw flaw) {
    int& first = flaws_[col][flaw];
    if (first < 0) first = row;
  }
  static bool HasText(const char* p) {
    for (; *p; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
    return false;
  }
  // Whether the commas of the number text[0, end) stand between groups of
  // thousands (1,250 or 12,500,000): a comma that does not (0,5) is a
  // decimal comma, which the number reading drops.
  static bool GroupsThousands(const char* text, const char* end);
  std::vector<Kind> kind_;
  std::vector<int> notWhole_;             // first row, or -1
  std::vector<std::array<int, kFlawEnd>> flaws_;  // first row, or -1
  bool csv_;                              // the file is read with /csv
  std::vector<std::vector<int>> unread_;  // rows of no number, in order
  // The time and date columns: the first row of each kind of departure, or
  // -1; the date column's format and form.
  std::array<int, (int)TimeDeparture::kEnd> timeFirst_;
  std::array<int, (int)DateDeparture::kEnd> dateFirst_;
  DateColumn date_;
};

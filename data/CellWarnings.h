#pragma once
// Warnings about cells of mapped columns that the data reader reads only in
// part: in a numeric column a number followed by other text (4O00 is read
// as 4), or a text that is neither a number nor a missing-value marker (read
// as missing); in a comma-separated file a quoted number whose commas group
// no thousands (0,5 is read as 5); a number whose value is not what it
// writes: an exponent without digits (1.5e is read as 1.5), one beyond the
// largest double (1e400 is read as inf) and a nonzero one below the smallest
// (1e-400 is read as 0); and the time and date cells read otherwise than
// written (data/TimeCells.h: an empty time is read as 0, 01/03/2026x as 1
// March 2026).
// One warning per column and kind, naming the data file, the line of the
// first such cell, the column, the cell's text and the value read; the
// values stay as read.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextScan.h"
#include "data/TimeCells.h"

class CReadData;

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
  // departs from its text (a cell with text after its number is named for
  // that text alone).
  void Note(int row, int col, bool read, const char* rest, const char* text,
            NumberFlaw flaw) {
    if (kind_[col] != kNumber && kind_[col] != kBqlFlag) return;
    if (read) {
      if (HasText(rest)) {
        if (trailing_[col] < 0) trailing_[col] = row;
      } else if (flaw != NumberFlaw::kNone) {
        NoteFlaw(row, col, static_cast<Flaw>(flaw));
      }
      // Only a quoted cell of a comma-separated file holds a comma.
      if (csv_ && commas_[col] < 0 && std::memchr(text, ',', (size_t)(rest - text)) &&
          !GroupsThousands(text, rest))
        commas_[col] = row;
    } else if (*text && kind_[col] == kNumber) {
      unread_[col].push_back(row);
    }
  }
  // Notes a cell of the time column, `hours` the value ConvertHHMM gave it.
  void NoteTime(int row, std::string_view text, double hours) {
    const TimeDeparture d = ClassifyTimeCell(text, hours);
    if (d != TimeDeparture::kNone && timeFirst_[(int)d] < 0) timeFirst_[(int)d] = row;
  }
  // Notes a cell of the date column, `error` the flag ConvertDateToDays gave
  // it; `line` its data-file line. The column's form is that of its first
  // date read as written.
  void NoteDate(int row, std::string_view text, int error, int line) {
    if (TakeDateForm(date_, text, error, line)) return;
    const DateDeparture d = ClassifyDateCell(text, error, date_);
    if (d != DateDeparture::kNone && dateFirst_[(int)d] < 0) dateFirst_[(int)d] = row;
  }
  // Prints the warnings; a cell that a category name turned into a value
  // does not count as unread.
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
  std::vector<int> trailing_;             // first row, or -1
  std::vector<int> commas_;               // first row, or -1
  std::vector<std::array<int, kFlawEnd>> flaws_;  // first row, or -1
  bool csv_;                              // the file is read with /csv
  std::vector<std::vector<int>> unread_;  // rows, in order
  // The time and date columns: the first row of each kind of departure, or
  // -1; the date column's format and form.
  std::array<int, (int)TimeDeparture::kEnd> timeFirst_;
  std::array<int, (int)DateDeparture::kEnd> dateFirst_;
  DateColumn date_;
};

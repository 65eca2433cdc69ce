#pragma once
// Warnings about cells of mapped columns that the data reader reads only in
// part: in a numeric column a number followed by other text (4O00 is read
// as 4), or a text that is neither a number nor a missing-value marker (read
// as missing); in the time column a time followed by other text (1.5h is
// read as 1.5), or a text that is no time (O.25 is read as 0); in the date
// column a text that is no date of the column's format, or a day its month
// does not have (29/02/2025 is read as 1 March 2025); in a comma-separated
// file a quoted number whose commas group no thousands (0,5 is read as 5);
// in a numeric or the time column a number whose value is not what it
// writes: an exponent without digits (1.5e is read as 1.5), one beyond the
// largest double (1e400 is read as inf) and a nonzero one below the smallest
// (1e-400 is read as 0); in the time column a clock time out of range:
// minutes or seconds of 60 or more (0:75 is read as 1.25), or an am/pm
// marker after an hour above 12 (13:00 pm is read as 25).
// One warning per column and kind, naming the data file, the line of the
// first such cell, the column, the cell's text and the value read; the
// values stay as read.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/TextScan.h"

class CReadData;
struct TimeTextShape;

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
  // Notes a cell of the time column, `hours` the value ConvertHHMM gave it,
  // `shape` its scan (ScanTimeText); a missing-value marker is no mistake.
  void NoteTime(int row, int col, std::string_view text, const TimeTextShape& shape,
                double hours);
  // Notes a cell of the date column whose conversion reported an error:
  // 1, no date of the column's format; 2, a day past the end of its month.
  void NoteBadDate(int row, int col, std::string_view text, int error);
  // Prints the warnings; a cell that a category name turned into a value
  // does not count as unread.
  void Print(const CReadData& rd) const;

 private:
  // A BQL flag column is a number column whose unread words have their own
  // warning (data/BqlFlags.h), which says what becomes of the rows.
  enum Kind : char { kOther, kNumber, kTime, kDate, kBqlFlag };
  // Values read otherwise than written: the number flaws, then the clock's.
  enum Flaw : char {
    kBareExponent = static_cast<char>(NumberFlaw::kBareExponent),
    kOverflow = static_cast<char>(NumberFlaw::kOverflow),
    kUnderflow = static_cast<char>(NumberFlaw::kUnderflow),
    kClockField,   // minutes or seconds of 60 or more
    kClockMarker,  // an am/pm marker after an hour above 12
    kFlawEnd
  };
  void NoteFlaw(int row, int col, Flaw flaw) {
    int& first = flaws_[col][flaw];
    if (first < 0) first = row;
  }
  // The warning's text for the first cell of a column with the flaw.
  static std::string FlawText(Flaw flaw, std::string_view cell, const std::string& value);
  static bool HasText(const char* p) {
    for (; *p; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
    return false;
  }
  static bool IsMissingMarker(std::string_view text);
  // Whether the commas of the number text[0, end) stand between groups of
  // thousands (1,250 or 12,500,000): a comma that does not (0,5) is a
  // decimal comma, which the number reading drops.
  static bool GroupsThousands(const char* text, const char* end);
  std::vector<Kind> kind_;
  std::vector<int> trailing_;             // first row, or -1
  std::vector<int> commas_;               // first row, or -1
  std::vector<int> overrun_;              // date past its month's end: first row, or -1
  std::vector<std::array<int, kFlawEnd>> flaws_;  // first row, or -1
  bool csv_;                              // the file is read with /csv
  std::vector<std::vector<int>> unread_;  // rows, in order
};

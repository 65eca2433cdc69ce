#pragma once
// Warnings about cells of mapped numeric columns that the data reader reads
// only in part: a number followed by other text (4O00 is read as 4), or a
// text that is neither a number nor a missing-value marker (read as
// missing). One warning per column and kind, naming the data file, the
// first such row, the column and the cell's text; the values stay as read.
#include <string>
#include <vector>

class CReadData;

class CellWarnings {
 public:
  // Marks the columns that mappings read as numbers (not ids, times, dates
  // or filters).
  explicit CellWarnings(const CReadData& rd);
  // Notes the reading of cell (row, col): `read` when a number or a marker
  // was read, `rest` the text after it.
  void Note(int row, int col, bool read, const char* rest, const char* text) {
    if (!numeric_[col]) return;
    if (read) {
      if (trailing_[col] < 0 && HasText(rest)) trailing_[col] = row;
    } else if (*text) {
      unread_[col].push_back(row);
    }
  }
  // Prints the warnings; a cell that a category name turned into a value
  // does not count as unread.
  void Print(const CReadData& rd) const;

 private:
  static bool HasText(const char* p) {
    for (; *p; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
    return false;
  }
  std::vector<char> numeric_;
  std::vector<int> trailing_;             // first row, or -1
  std::vector<std::vector<int>> unread_;  // rows, in order
};

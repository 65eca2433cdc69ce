#pragma once
// The reading shared by the two fixed-effect override sources, the /fixef
// file (driver/FixefOverrides.cpp) and the data file of the /d3 pair
// (driver/D3Overrides.cpp): a text table whose "##" lines name its columns
// and whose other lines are records of one fixed effect each, with a lower
// bound, an initial value and an upper bound.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mutil/MissingValue.h"

// A value cell of a record: its column, its text and the value read, which
// is missing when the cell is absent, empty or a missing-value marker ("."
// or "NA"). A cell that holds other text than one number ends the run (the
// reading refuses it, as the data reader refuses such a data cell); a
// number read whole whose value is not quite what it writes is kept and
// said: `problem` says what became of it.
struct ValueCell {
  std::string column, text;
  double value = MISSING_VALUE;
  std::string problem;  // empty when the value is what the text writes
};

// The low, init and high cells of one record.
using ValueCells = ValueCell[3];

// Whether the model has a fixed effect of that name.
bool IsFixedEffect(const std::string& name);

// Why an override for a name that is no fixed effect of the model sets
// nothing: "'x' is not a fixed effect of the model", or, for a
// residual-error standard deviation, that `option` does not set one.
std::string NotAFixedEffect(const std::string& name, const char* option);

// Warns of each cell of a record for fixed effect `name` whose value is not
// quite what it writes (an exponent without digits, a bound of magnitude
// 1e10 or more, which is read as none), naming the file (`where`), line and
// column.
void WarnOfValueCells(const std::string& where, int line, const std::string& name,
                      const ValueCells& cells);

// Ends the run (status 1) with "Error: <where>, line <line>: <words>" (the
// first process of a job says it; every process reads the same files and
// ends alike).
[[noreturn]] void RefuseOverrideLine(const std::string& where, int line, const std::string& words);

// The fixed effect of the model whose name differs from `name` only by such
// characters; empty when there is none.
std::string FixedEffectNamedAlike(const std::string& name);

// Applies one record for a fixed effect of the model, read at `place`
// ("/fixef file 'f.csv', line 3"), which is kept for the values it sets
// (driver/OverridePlaces.h); returns how many of its values were set.
int ApplyOverride(const std::string& name, const ValueCells& cells, const std::string& place);

// Fixed effects that more than one record sets: the records are read in
// order, so a later value replaces an earlier one. Each record after the
// first of a fixed effect is warned, naming both lines and every value it
// replaces by another.
class OverrideRepeats {
 public:
  explicit OverrideRepeats(std::string where) : m_where(std::move(where)) {}
  // A record of line `line` for fixed effect `name` (`shown`: how the
  // warning names it, "tvV" or "tvV (key 'p1')"), before it is applied.
  void Note(const std::string& name, const std::string& shown, int line,
            const ValueCells& cells);

 private:
  struct Set {
    double value = MISSING_VALUE;
    int line = 0;
  };
  struct Seen {
    int firstLine = 0;
    Set values[3];
  };
  std::string m_where;
  std::map<std::string, Seen> m_seen;
};

// Reads an override file line by line: "##" header lines name the columns
// (a second one extends the list), "#" lines are comments, other non-empty
// lines are records. Lines are held whole, whatever their length; fields are
// separated by commas, as spreadsheets write them. What the reading would
// lose ends the run (status 1), naming the file, the line and the text: a
// record before the first header line, a record with a field that holds
// text beyond the columns the header names or in a column without a name, a
// header name that differs from a column looked up only by characters at its
// ends (or, in the /fixef file, letter case or a longer spelling: "Init",
// "initial"), a value cell that is not read whole, a NUL byte.
class OverrideTable {
 public:
  // The header names whose positions are looked up: key, low, init, high
  // (empty: not looked up); `where` names the file in messages ("/fixef file
  // 'f.csv'").
  OverrideTable(std::vector<std::string> columns, std::string where);

  // A file whose every column is one of the names looked up (the /fixef
  // file): a header name that is none of them is warned, naming the file and
  // the line; its cells are not read. One that most likely means a column
  // looked up that the header lacks ends the run.
  void WarnOfOtherColumns() { m_otherColumnsWarned = true; }

  // Calls onRecord(key, cells, line number) for each record with a key, the
  // cells those of its low, init and high columns. A header that names one
  // of the columns looked up twice is warned; the first of the two is read.
  void Read(FILE* file,
            const std::function<void(const std::string&, const ValueCells&, int)>& onRecord);

  // The position of column k (key, low, init, high) in the header; -1 when
  // the header does not name it.
  int Position(size_t k) const { return m_positions[k]; }

  // Whether the header named the key column and at least one value column.
  bool ColumnsNamed() const {
    return m_positions[0] >= 0 &&
           (m_positions[1] >= 0 || m_positions[2] >= 0 || m_positions[3] >= 0);
  }

  // The number of lines read as records (not header lines, comments or
  // blank lines).
  int RecordLines() const { return m_records; }

  // For a message about column `column`, which the header lacks: how the
  // header was read ("  its names line, line 1, reads as 1 column, 'KEY
  // INIT HI': its fields are separated by commas only"); empty before any
  // header line.
  std::string MissingColumnNote(const std::string& column) const;

 private:
  std::vector<std::string> ReadLines(FILE* file) const;
  [[noreturn]] void Refuse(int line, const std::string& what) const;
  void RefuseNul(const std::string& text, int line) const;
  void WarnIfOtherColumn(const std::string& name, int line);
  void RefuseNearColumns(int line, size_t from) const;
  void RefuseLostFields(const std::vector<std::string>& fields, int line,
                        const std::string& text) const;
  ValueCell ReadValueCell(const std::vector<std::string>& fields, int col, size_t k,
                          int line) const;
  void WarnOfRepeatedColumns(int line, size_t from) const;
  void Locate();

  std::vector<std::string> m_columns;
  std::vector<int> m_positions;
  std::vector<std::string> m_header;
  // Where each header name stands: its "##" line and its column there.
  struct HeaderPlace {
    int line;
    size_t column;
  };
  std::vector<HeaderPlace> m_headerPlaces;
  std::string m_where;
  bool m_otherColumnsWarned = false;
  int m_records = 0;
};

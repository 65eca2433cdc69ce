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
// is missing when the cell is absent, empty, a missing-value marker ("." or
// "NA") or not a number. A cell that is not wholly a number is not taken in
// silence: `problem` says what became of it, as the data reader says it of a
// data cell.
struct ValueCell {
  std::string column, text;
  double value = MISSING_VALUE;
  std::string problem;   // empty when the value is what the text writes
  bool ignored = false;  // no number: the fixed effect keeps its value
};

// The low, init and high cells of one record.
using ValueCells = ValueCell[3];

// Whether the model has a fixed effect of that name.
bool IsFixedEffect(const std::string& name);

// Why an override for a name that is no fixed effect of the model sets
// nothing: "'x' is not a fixed effect of the model", or, for a
// residual-error standard deviation, that `option` does not set one.
std::string NotAFixedEffect(const std::string& name, const char* option);

// Warns of each cell of a record for fixed effect `name` that is not wholly
// a number, naming the file (`where`), line and column; a cell that is no
// number leaves the value that the model (or an earlier record) gave.
void WarnOfValueCells(const std::string& where, int line, const std::string& name,
                      const ValueCells& cells);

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
// lines are records. Lines are held whole, whatever their length.
class OverrideTable {
 public:
  // The header names whose positions are looked up: key, low, init, high;
  // `where` names the file in messages ("/fixef file 'f.csv'").
  OverrideTable(std::vector<std::string> columns, std::string where);

  // A file whose every column is one of the names looked up (the /fixef
  // file): a header name that is none of them, and a record with more
  // fields than the header names, are warned, naming the file and the
  // line; their cells are not read.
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

 private:
  bool WarnIfNul(const std::string& text, int line, const std::string* column,
                 const char* outcome) const;
  void WarnIfOtherColumn(const std::string& name, int line);
  void WarnIfMoreFields(std::size_t fields, int line);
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
};

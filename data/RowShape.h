#pragma once
// The shape of a data file: which lines are its names line, its units line,
// its comments and its rows, and how many cells a row has against the names
// line. What does not fit the shape ends the run (status 1), naming the
// file, the line and what would not be read: a row that would lose a cell
// or move one into another column, a unit that is not read whole, a cell
// of a column without a name, a line that a stray character before its "#"
// turns into a data row.
#include <string>
#include <string_view>
#include <vector>

#include "data/DataLineSplit.h"

class CReadData;

// A line that begins (after blanks) with characters that are no letter or
// digit directly before a "#": a names, units or comment line with a stray
// character in front of it ("!## ID", a no-break space before "#@"), which
// would be read as a data row. Ends the run naming the line and the
// character; `text` is the line after its leading blanks.
void RefuseStrayBeforeHash(const CReadData& rd, int line, std::string_view text);

// Ends the run for a second names line (before the first row) or units
// line (`what`: "names", "units") whose text differs from the first's
// (`first`, of line firstLine): one of the two would be dropped. Nothing
// when there is no first one or the two are alike.
void RefuseSecondLine(const CReadData& rd, const char* what, const std::string& first,
                      int firstLine, int line, const char* text);

// The names of the names line as the reader keeps them: empty names at the
// end of the line (commas at the end of every line, as spreadsheets write
// them) are no columns; the cells a row has in their places must be empty.
void DropTrailingUnnamedColumns(CReadData& rd);

// Fits the cells of a data row to the columns: cells beyond the last column
// that hold nothing are dropped; a row with fewer cells, or with a cell
// beyond the last column that holds text, ends the run (RefuseRowCellCount,
// data/SeparatorNotes.h). `kind` names the dataset ("main"), `row` counts the
// data rows from 1 and `line` the file's lines; `text` is the row as written.
void FitRowToColumns(const CReadData& rd, const char* kind, int row, int line,
                     std::string_view text, std::vector<datafile::CellSpan>& cells);

// Ends the run when a column that the names line gives no name holds text
// in a row: no statement can read it.
void RefuseCellsOfUnnamedColumns(const CReadData& rd);

// Reads the units line kept in rd.sUnitsLine (line rd.iUnitsLine) into
// rd.colUnits, one unit per column; columns after the last unit have none.
// A unit that is not read whole, or one beyond the last column, ends the
// run.
void ReadUnitsLine(CReadData& rd);

#pragma once
// Splitting the lines of a data file: column names, units and cells.
#include <cstddef>
#include <string>
#include <vector>

namespace datafile {

// A cell cut out of a line: its first character and its length.
struct CellSpan {
  char* text;
  size_t size;
};

// The cells of a data row. Comma-separated mode: cells end at commas only,
// double quotes enclose commas and "" stands for one quote, trailing blanks
// are removed. Otherwise blanks, tabs and commas separate cells; two commas
// with only blanks between them, or a comma at either end of the line,
// enclose an empty cell.
void SplitCsvRow(const char* line, std::vector<std::string>& cells);
void SplitBlankRow(const char* line, std::vector<std::string>& cells);
// The same rules on a NUL-terminated line that may be changed: the cells are
// left where they stand (quoted CSV cells are unquoted in place, never past
// their own end), so the caller can end each with a NUL after the split.
void SplitCsvRowInPlace(char* line, std::vector<CellSpan>& cells);
void SplitBlankRowInPlace(char* line, std::vector<CellSpan>& cells);

// The column names after "##" (the cursor is just past it). The blank form
// ends at the first token that is no column name, or at a "#", and returns
// where it stands (blanks before it skipped; the line's end when every
// token was a name).
void SplitCsvHeader(const char* p, std::vector<std::string>& names);
const char* SplitBlankHeader(const char* p, std::vector<std::string>& names,
                             const std::vector<std::string>& unitNames,
                             const std::vector<double>& unitScales);

// The unit texts after "#@", one per column place.
void SplitUnits(const char* p, std::vector<std::string>& units,
                const std::vector<std::string>& unitNames,
                const std::vector<double>& unitScales);

}  // namespace datafile

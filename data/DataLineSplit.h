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

// The column names after "##" (the cursor is just past it). Commas place
// the names as they place a row's cells: two commas with only blanks between
// them, or a comma at either end of the line, enclose an empty name. The
// blank form (names separated by commas, blanks or tabs, each optionally
// followed by a unit in parentheses, which is dropped) ends at the first
// token that is no column name, or at a "#", and returns where it stands
// (blanks before it skipped; the line's end when every token was a name).
void SplitCsvHeader(const char* p, std::vector<std::string>& names);
const char* SplitBlankHeader(const char* p, std::vector<std::string>& names);

// The units after "#@", one per column place. Places are separated by
// commas (a comma alone gives its place an empty unit), or by blanks
// between two units; a "#" after a blank begins a comment. Each unit is read
// whole as a unit expression (data/UnitExpr.h: mg, ng/mL, mg^2, exp(mg/L),
// 1/h, or an odd unit such as % or 'µg'). False when one is not, with the
// reason in `why`; the units before it are in `units`, so the column of the
// unit not read is units.size(). A comment that ends the line goes to
// `comment` (from its "#"; empty when there is none).
bool SplitUnits(const char* p, std::vector<std::string>& units, std::string& why,
                std::string* comment = nullptr);

}  // namespace datafile

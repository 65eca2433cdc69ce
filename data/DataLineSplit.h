#pragma once
// Splitting the lines of a data file: column names, units and cells.
#include <string>
#include <vector>

namespace datafile {

// The cells of a data row. Comma-separated mode: cells end at commas only,
// double quotes enclose commas and "" stands for one quote, trailing blanks
// are removed. Otherwise blanks, tabs and commas separate cells; two commas
// with only blanks between them, or a comma at either end of the line,
// enclose an empty cell.
void SplitCsvRow(const char* line, std::vector<std::string>& cells);
void SplitBlankRow(const char* line, std::vector<std::string>& cells);

// The column names after "##" (the cursor is just past it).
void SplitCsvHeader(const char* p, std::vector<std::string>& names);
void SplitBlankHeader(const char* p, std::vector<std::string>& names,
                      const std::vector<std::string>& unitNames,
                      const std::vector<double>& unitScales);

// The unit texts after "#@", one per column place.
void SplitUnits(const char* p, std::vector<std::string>& units,
                const std::vector<std::string>& unitNames,
                const std::vector<double>& unitScales);

}  // namespace datafile

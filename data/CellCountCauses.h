#pragma once
// The likely causes of a data row whose cell count is not the names line's,
// each as a line for the message that refuses the row: a number written
// with a thousands separator (4,000), a cell held together by double quotes
// in a file not read with /csv ("4,000"), two words side by side that the
// writer meant as one name or cell (Body Weight), and a names line with a
// name that holds no letter or digit or no text at all. Each line begins
// with two blanks and ends without a line end; empty when the cause is not
// there.
#include <string>
#include <string_view>
#include <vector>

class CReadData;

// The length of a number written with thousands separators that begins at
// byte i of the text: one to three digits (not a lone 0) after no digit or
// point, then groups of a comma and exactly three digits, with no point
// after them ("4,000", "12,500,000"); 0 when none begins there.
size_t ThousandsNumberAt(std::string_view text, size_t i);

// "  '4,000' seems to be one number written with a thousands separator ..."
std::string ThousandsSeparatorNote(std::string_view text, bool csv);

// "  the double quotes of '"4,000"' do not hold a cell together without
// /csv ...", for a file read without /csv.
std::string QuotedCellNote(std::string_view text, bool csv);

// "  its names line, line 1, holds 'Body' and 'Weight' side by side ..."
// when the names line separates its names with commas and two of them stand
// with only blanks between them; the same for two cells of a row.
std::string SideBySideNamesNote(const CReadData& rd);
std::string SideBySideCellsNote(std::string_view text, bool csv);

// "  its names line, line 1, reads as 6 columns, 'ID', '', ...", ending in
// ": column 2 has no name" when a name is empty, or in what a name without
// a letter or digit is; empty for a file without a names line.
std::string NamesLineNote(const CReadData& rd);

// "  a double quote (") opens a quoted cell that no quote closes ..." for a
// row of a file read with /csv with an odd number of double quotes.
std::string UnclosedQuoteNote(std::string_view text, bool csv);

// "  its cells: '1', '', '0', ..." (the first twelve).
std::string CellsNote(const std::vector<std::string_view>& cells);

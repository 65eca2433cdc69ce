#pragma once
// Data files whose separators or decimal marks the reader does not take: a
// names line or a row separated by ';' or '|' (with /csv also by tabs, and
// a names line also by colons), and numbers written with decimal commas,
// which the reader splits at the comma; and a names line that ends early at
// text that is no column name. The notes explain the messages about a
// missing column or a row's cell count; where the names line shows the
// cause, it is named before the count.
#include <string>
#include <string_view>
#include <vector>

class CReadData;

// When the names line shows that the file separates its columns with a
// character the reader does not take as a separator, a line that says so,
// names the line and what it was read as; otherwise empty. The messages
// about a missing column give it in place of "has no column".
std::string UnknownSeparatorNote(const CReadData& rd);

// Why the names line lacks the column a statement names, when it shows why:
// "  its names line, line 1, has 'ID!', which differs from 'ID' only by '!'
// after it", or the text at which the names line ended early, or the
// comment that took the rest of it; otherwise empty.
std::string MissingColumnNote(const CReadData& rd, const std::string& column);

// How the names line was read, as a line for a message: the separator it
// shows the reader does not take, or the text it ended early at, or the
// comment that took the rest of it, or else the names it reads as; empty
// for a file without a names line.
std::string NamesLineReading(const CReadData& rd);

// Warns when the names line ended at text that is no column name (and is
// no separator the reader does not take) while every row has as many cells
// as names were read: the names line, what it was read as, where it
// stopped and why. Where a row's cell count differs, the error about it
// says so instead.
void WarnOfNamesLineEnd(const CReadData& rd);

// Commas of a row's text that stand directly between two digits (as in
// 0,5): how many, and the first such number as written. None when the text
// writes a decimal point between two digits anywhere: a row that writes its
// decimals with points does not write them with commas.
struct DecimalCommas {
  int count = 0;
  std::string example;
};
DecimalCommas FindDecimalCommas(std::string_view text);

// Whether a comma of the text stands directly between two digits (as in
// 4,5) while another is followed by a blank or a tab: in a line whose cells
// are set apart by ", " such a comma is a decimal comma, and the fields
// after it have moved by one.
bool DecimalCommaAmongSpacedCommas(std::string_view text);

// Ends the run for a data row whose cell count is not the dataset's column
// count: `row` counts the data rows from 1, `line` the lines of the file;
// `text` is the row as written and `cells` its cells. A separator the names
// line shows (else the text the names line ended at, and why) comes first,
// then the count; a separator found in the row's
// cells, and numbers written with decimal commas where they explain the
// count, are named after it.
[[noreturn]] void RefuseRowCellCount(const CReadData& rd, const char* panel, int row, int line,
                                     std::string_view text,
                                     const std::vector<std::string_view>& cells);

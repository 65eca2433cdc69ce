#pragma once
// Shared pieces of the column-definition parser (not for other callers).
#include <string>

class CReadData;

namespace coldef {

// "=" or "<-".
bool SeeAssign(const char*& p);
// Consumes c, or stores the message at the cursor and returns false.
bool Expect(CReadData& rd, const char*& p, char c, const char* message);
// The "table" and "simtbl" statements, after their keyword.
bool TableStatement(CReadData& rd, const char*& p);
bool SimTblStatement(CReadData& rd, const char*& p);
// Line and column (both from 1) of a byte offset of the text; LF, CRLF and
// CR alone end a line.
void LineAndColumn(const std::string& text, size_t offset, int& line,
                   int& column);
// Ends the run when the text holds a NUL byte (it would cut the text short),
// naming the file, line and column.
void RefuseNulByte(const std::string& text, const std::string& path);
// A word that is no statement keyword ends the reading, as it always has (so
// stored column definitions read as before), but not quietly: a misspelt
// keyword would drop every statement after it. Warns naming the word at p
// and its line.
void WarnUnknownStatement(const std::string& text, const char* p,
                          const std::string& path);
// "\n  in column definition file '<path>', line L, column C: <text>" for the
// error at the given offset of the text.
std::string DescribeColDefPosition(const std::string& text, size_t offset,
                                   const std::string& path);

}  // namespace coldef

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
// "\n  in column definition file '<path>', line L, column C: <text>" for the
// error at the given offset of the text.
std::string DescribeColDefPosition(const std::string& text, size_t offset,
                                   const std::string& path);

}  // namespace coldef

#pragma once
// The statement texts of ss() and addl(): reading one token into its stream
// instruction (for the encoder, CReadData::ConvertTextOpsToBinary), and the
// check of a whole text when the column definitions are read.
#include <cstddef>
#include <string>
#include <vector>

class CReadData;

namespace statementtext {

// How deep blocks in parentheses may nest in one statement, and how many
// values may wait at once to be taken: limits a user can read, well within
// the interpreter's stacks (kStreamStackSize), also with the counts of the
// blocks around a block, which wait while it runs.
constexpr std::size_t kMaxBlockNesting = 32;
constexpr std::size_t kMaxBlockValues = 32;

// Reads the token at p (blanks and comments before it skipped) and appends
// its instruction to out; a column name stands for the row's value in it
// (rowValues, MISSING_VALUE when the row has none). Returns 1 when a token
// was read, 0 at the end of the text, -1 when the token cannot be read
// (error holds what was expected, p is left inside the token). When the
// token is a column name and `column` is given, the name is stored there.
int ReadToken(const CReadData& rd, const char*& p,
              std::vector<unsigned char>& out,
              const std::vector<double>& rowValues, std::string& error,
              std::string* column = nullptr);

// The column names the text of an ss() or addl() statement reads a row's
// value from, in the order written (the text has been checked).
std::vector<std::string> ColumnsRead(const CReadData& rd, const std::string& text);

// Checks the text of an ss() or addl() statement (keyword "ss" or "addl")
// that starts at textStart in the column definitions: every token reads
// whole, every dose names a dose point of the model, no instruction of the
// block takes a value that the block has not given before it (the stream
// would fail at run time with a value stack underflow), every value given is
// taken, every block in parentheses runs and gives a dose or a time step, the
// statement gives a dose, and the values written in it can be what they
// stand for (a count of rp a whole number of at least 1, a time step not
// negative, an amount or a rate above 0). On failure the message is stored
// in rd at the offending token and false returned.
bool CheckOperationText(CReadData& rd, const std::string& text,
                        const char* textStart, const char* keyword);

// The same text with a data row's values in place of its columns, for a row
// it runs for: "" when the row's values can be what they stand for;
// otherwise the message, with the column whose cell is refused (one the
// block reads that is empty, or one that gives a count that is not a whole
// number of at least 0, or a negative time step) in column.
std::string CheckOperationRow(const CReadData& rd, const std::string& text,
                              const std::vector<double>& rowValues, const char* keyword,
                              std::string& column);

}  // namespace statementtext

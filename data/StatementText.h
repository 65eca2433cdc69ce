#pragma once
// The statement texts of ss() and addl(): reading one token into its stream
// instruction (for the encoder, CReadData::ConvertTextOpsToBinary), and the
// check of a whole text when the column definitions are read.
#include <string>
#include <vector>

class CReadData;

namespace statementtext {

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
// that starts at textStart in the column definitions: every token reads,
// every dose names a dose point of the model, and no instruction of the
// block takes a value that the block has not given before it (the stream
// would fail at run time with a value stack underflow). On failure the
// message is stored in rd at the offending token and false returned.
bool CheckOperationText(CReadData& rd, const std::string& text,
                        const char* textStart, const char* keyword);

}  // namespace statementtext

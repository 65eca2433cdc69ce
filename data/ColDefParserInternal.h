#pragma once
// Shared pieces of the column-definition parser (not for other callers).
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "data/ColumnMapping.h"
#include "data/TextScan.h"

class CReadData;

namespace coldef {

// "=" or "<-".
bool SeeAssign(const char*& p);
// What keeps the number text [start, end), read by SeeNum with the flaw
// given, from being read whole as written: its exponent without digits, a
// value beyond the doubles or below them, or letters, digits, "_" or "."
// glued to its end ("12kg", "1.2.3"); "" when it is read whole.
std::string NumberAsWrittenProblem(const char* start, const char* end, NumberFlaw flaw);
// A number at p (blanks and comments before it skipped): 1 and the value when
// one is read whole; 0 when none stands there ("." and "NA" are no number;
// the cursor is left after the blanks); -1 when one stands there but is not
// read whole as written (the error is stored at it).
int ReadNumber(CReadData& rd, const char*& p, double& value);
// Consumes c, or stores the message at the cursor and returns false.
bool Expect(CReadData& rd, const char*& p, char c, const char* message);
// A name that a statement uses as a name of the model (an observed variable,
// a covariate, a dose point): where it stands in the text, and the statement
// or item as the user wrote it.
struct ModelNameUse {
  const char* at;
  std::string name;
  std::string what;
};
// Once a statement has been read whole (so that its syntax errors come
// first): true when the model observes every name used (exact comparison);
// otherwise stores, at the first unknown name, the message that the
// statement names no observable, with the model's observables, and returns
// false. Values mapped to an unknown name would be dropped without a word,
// and a fit of such data fits nothing.
bool CheckObservables(CReadData& rd, const std::vector<ModelNameUse>& uses);
// The same for the dose point of a dose statement: doses into a name the
// model does not have would be dropped, and the fit would run without them.
bool CheckDosePoint(CReadData& rd, const ModelNameUse& use);
// The model's covariates, dose points and observables, in the model's order.
struct ModelNames {
  std::vector<std::string> covariates, dosePoints, observables;
};
ModelNames ReadModelNames();
// "<what> names <name>, which is not <kind> of the model (its <kinds>: A, B)",
// with "names are case-sensitive: the model has N; " before "its" when a name
// of the model differs from it only in letter case.
std::string NotAModelName(const std::string& what, const std::string& name,
                          const char* kind, const char* kinds,
                          const std::vector<std::string>& names);
// Whether the name is none of the names but differs from one of them only in
// letter case.
bool IsCaseOnlyMatch(const std::string& name, const std::vector<std::string>& names);
// A name of a table's covr() or dose() list that differs from one of the
// model's only in letter case would give an empty column: stores that
// message (NotAModelName) at the name and returns false. A name the model
// does not have in any case passes.
bool RefuseCaseOnlyMatch(CReadData& rd, const ModelNameUse& use, const char* kind,
                         const char* kinds, const std::vector<std::string>& names);
// Whether the parenthesised group at the cursor is a list of name-number
// pairs rather than a row filter: its first value is a number that cannot be
// a filter's value (a column name cannot begin with a digit), or a number
// after which the group goes on. Lets obs() take its word translation before
// its filter, as covr() does.
bool IsPairListNext(const char* p);
// Reads the word translation of obs() or covr() (statement as shown in
// messages, column the column it translates) when one follows. A group of
// one bare word and a bare number, (ID = 3), is a translation by the
// grammar but as likely a row filter whose number was not quoted: it is
// refused, naming both ways to write it, rather than read one way in
// silence.
bool ReadTranslation(CReadData& rd, const char*& p, NameNumberPairs& pairs,
                     const std::string& statement, const std::string& column);
// covr() reads the group after its column as its word translation: a group
// at p that reads as a row filter and not as a translation, (F = "1"), is
// refused with the form that takes it (an empty translation before it), and
// true returned; false otherwise.
bool CovariateFilterFirst(CReadData& rd, const char* p, const std::string& statement);
// One statement at the cursor. Returns 0 when no keyword follows (the
// reading ends), -1 when the statement failed (its error stored), 1
// otherwise.
int Statement(CReadData& rd, const char*& p);
// The statements that hold numbers or blocks, after their keyword.
bool DateStatement(CReadData& rd, const char*& p);
bool ResetStatement(CReadData& rd, const char*& p);
bool UnitStatement(CReadData& rd, const char*& p);
bool SteadyStateStatement(CReadData& rd, const char*& p);
bool AddlStatement(CReadData& rd, const char*& p);
// The "table" and "simtbl" statements, after their keyword.
bool TableStatement(CReadData& rd, const char*& p);
bool SimTblStatement(CReadData& rd, const char*& p);
// Line and column (both from 1) of a byte offset of the text; LF, CRLF and
// CR alone end a line.
void LineAndColumn(const std::string& text, size_t offset, int& line,
                   int& column);
// The keywords of the statements, in small letters as they are written.
const std::vector<const char*>& StatementKeywords();
// Whether a statement of the language begins at p (blanks and comments
// before it skipped): one of its keywords followed by "(".
bool StatementAt(const char* p);
// A word at p that is no statement keyword ends the reading, as it always
// has, so that notes after the statements read as before. Where that would
// change the run, the error is stored at p and false returned: the text it
// leaves holds a statement (a keyword followed by "(" at the start of a
// word, also right after the word's first character, as in *mdv(MDV)), the
// word followed by "(" spells a keyword (in other letter case, or misspelt
// by one edit), or the word stands on the line where the statement before
// it (text[previousStart, previousEnd); previousEnd npos when none) ended,
// in text that reads as the rest of a statement (a parenthesis, "=", a
// keyword). Otherwise the first process warns, naming the word (a
// character that begins no name in words) and its line, and true is
// returned.
bool EndAtUnknownWord(CReadData& rd, const std::string& text, const char* p,
                      const std::string& path, size_t previousStart, size_t previousEnd);
// The first statement of each kind a dataset reads once (id, date, time,
// mdv, reset, sscol, ssoffcol, iicol), by mapping type: where it stands, the
// statement as shown in messages, and a key of all it says.
struct FirstStatement {
  size_t offset;
  std::string shown, key;
};
using FirstStatements = std::map<int, FirstStatement>;
// After a statement read whole (text[start, end); its mappings those of
// rd.colmaps from index firstMapping on): a second statement of a kind a
// dataset reads once stores its error at the statement and returns false
// when it says something else than the first (it would be ignored), and is
// warned when it says the same; a carry() item with a row filter is warned
// (the filter is not used). Nothing when the statement stored an error.
bool CheckStatementRead(CReadData& rd, const std::string& text, size_t start, size_t end,
                        size_t firstMapping, FirstStatements& first);
// "\n  in column definition file '<path>', line L, column C: <text>" for the
// error at the given offset of the text.
std::string DescribeColDefPosition(const std::string& text, size_t offset,
                                   const std::string& path);

}  // namespace coldef

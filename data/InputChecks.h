#pragma once
// Checks of the data against the column definitions and the model that
// catch the usual mistakes of a first run: a mapped column that the data do
// not have, subjects whose rows are not together, rows without an id, and a
// model with dose points that the data never dose.
#include <string>
#include <string_view>
#include <vector>

class CColumnMappingCovariate;
class CReadData;
class CTarvex;

// When the data file has no names line ("##"), a line that explains it and
// shows the first row; otherwise empty. Each line of it begins with a line
// end, for appending to a message.
std::string NoNamesLineNote(const CReadData& rd);

// Ends the run when a covariate, observation, event, dose, id, MDV, reset,
// steady-state or additional-dose mapping names a column (its values,
// amounts, rates or durations, BQL flags, row filter, ids, MDV flags, reset
// values, steady-state flags, offsets, intervals, counts, or a column its
// block reads) that the data file does not have. The main dataset without
// its innermost id column is left to RefuseMissingIdColumn.
void RefuseMappingsWithoutColumns(const CReadData& rd, bool mainDataset);

// The one refusal of a statement that maps a column the data file lacks:
//   Error: <what> not mapped to an existing column.
//     data file '<file>' has no column '<column>'<role>
// (`what` names the statement: "The MDV flags (mdv) are"; `role` says what
// the column holds: " (its MDV flags)"), then the end of the run, status 1.
// Nothing when col is 0 or more. A dataset's file without a names line, or
// whose names line shows a separator the reader does not take, is said so.
void RefuseIfNoColumn(const CReadData& rd, int col, const std::string& column,
                      const char* what, const char* role);
// The same for a data file that is not read as a dataset (the /d3 pair's);
// `note`, when not empty, is a line that says how the file's names line was
// read.
void RefuseIfNoColumn(const std::string& dataFile, int col, const std::string& column,
                      const char* what, const char* role, const std::string& note = "");

// The text of a column-definition file (a dataset's, or the /d3 pair's) as
// its statements are read: a byte-order mark before the first statement
// dropped, and a CR alone turned into an LF (it ends a line, and so a
// comment, as LF does; a CR before an LF is a blank), byte offsets kept.
// Ends the run when the text holds a NUL byte, which would cut its
// statements short, naming the file, line and column.
void PrepareColumnDefinitionText(std::string& text, const std::string& path);

// The line (from 1) of a byte offset of a column-definition text; LF, CRLF
// and a CR alone end a line.
int ColumnDefinitionLine(const std::string& text, size_t offset);

// Warns of each carry() column that the data file does not have: it is
// carried to no result file (the fit does not depend on it).
void WarnOfCarriedColumnsMissing(const CReadData& rd);

// Warns, once per dose mapping, when rows it applies to (its row filter
// passed) hold a negative amount: a sign mistake is far likelier than a dose
// meant to take drug out. The warning names the data file, the line of the
// first such row, the column, the cell and the dose point, and counts the
// later ones; the amounts are used as they stand.
void WarnNegativeDoseAmounts(const CReadData& rd);

// A covariate mapping whose name differs from a model covariate only in
// letter case maps nothing. Its "undefined" warning waits until all datasets
// are read (deferred) unless its own dataset maps the model's covariate
// under its exact name.
bool IsCaseOnlyMappingDeferred(const CReadData& rd, const CColumnMappingCovariate& c);
// After all datasets are read: such a mapping whose model covariate no
// mapping names exactly (so that every subject would stop at "Covariate ...
// not set") ends the run with its one message, which names the statement,
// the column-definition file and line and the model's covariates; one whose
// covariate is mapped elsewhere gets its deferred warning.
void RefuseCaseOnlyCovariates(const CTarvex& run, const std::vector<std::string>& covNames,
                              const std::vector<unsigned short>& covCounts);

// Ends the run when a dataset with rows maps a time or date column that its
// data file does not have.
void RefuseTimeWithoutColumn(const CReadData& rd);

// The main dataset without a level-5 id column: the error names the id
// columns the file lacks, then ends the run.
void RefuseMissingIdColumn(const CReadData& rd);
// Column definitions of the main dataset without an id statement end the run
// before its data are read: the error names the column-definition file
// (empty, or without an id statement) and, when the data file reads as
// column definitions, says that the two files look swapped.
void RefuseColumnDefinitionsWithoutId(const CReadData& rd, const std::string& dataFile);

// Ends the run when the id of a row differs from the id of the row before it
// only by characters at its start or end that are no letter or digit ("1!"
// after "1", a no-break space before "1"): read as written it would make a
// subject of its own of the row.
void RefuseIdsDifferingByMarks(const CReadData& rd);

// Warns, for a dataset with ids, once per subject whose rows come back after
// rows of other subjects (they are read as two subjects), and once for the
// rows whose id cells are all empty (read as a subject with an empty id).
void WarnSplitSubjectsAndEmptyIds(const CReadData& rd);

// Warns, when the model has dose points, that the encoded subjects hold no
// dose at all, or else names each subject that holds observations but no
// dose (the first ten of them; the rest are counted).
void WarnWhenDosesAreMissing(const CTarvex& run);

// The time of row r as the user wrote it: its date and clock-time cells
// ("1/2/2020 9:00") when the dataset maps a date or its time cell is no
// plain number, else the time in hours with %g.
std::string RowTimeWords(const CReadData& rd, int r, double hours);
// The line that follows a message about times that go back within a
// subject, of the two rows given (a null dataset gives none): a time or date
// cell of theirs read otherwise than written, named with its file, line and
// column; else, unless the rows were sorted, that rows out of time order are
// read in time order with /sort.
void NoteRowsOutOfOrder(const CTarvex& run, const CReadData* rd, int row,
                        const CReadData* otherRd, int otherRow);

// "Subject "1"" (one id level) or "Subject "A", "1"" (several): the texts of
// the id levels the data use, for messages about one subject.
std::string SubjectWords(const int ids[5]);
// SubjectWords of the ids of row r of the dataset.
std::string RowSubjectWords(const CReadData& rd, int r);

// A row of a dataset, for messages that name its file and line.
struct RowPlace {
  const CReadData* rd = nullptr;
  int row = -1;
};
// The current row of the run's current dataset.
RowPlace CurrentRowPlace(const CTarvex& run);
// "  in data file '<file>', line <n>" after a refusal of the row; nothing
// for no row.
void NoteRowPlace(const RowPlace& place);

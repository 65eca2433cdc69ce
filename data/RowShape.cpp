// The names line, the units line and the cell count of the rows of a data
// file, and the lines that do not fit them.
#include "data/RowShape.h"

#include <cstdio>
#include <string>

#include "data/ReadData.h"
#include "data/SeparatorNotes.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

// An empty text is blank too, since the search then finds nothing. Only spaces and tabs count as
// blank: a no-break space is text.
bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The message must be written before this call. Marking it as never returning lets the checks
// below go on as if their condition had been ruled out.
[[noreturn]] void EndRun() {
  std::fflush(stderr);
  TarvexErrorExit();
}

}  // namespace

void RefuseStrayBeforeHash(const CReadData& rd, int line, std::string_view text) {
  const size_t hash = text.find('#');
  // A "#" at the very start is an ordinary names, units or comment line, and a line without one
  // has nothing to check.
  if (hash == 0 || hash == std::string_view::npos) return;
  // Characters that are no letter or digit before the "#"; commas, blanks
  // and double quotes among them (which stand between cells, or open a
  // quoted one) only before a "##" or "#@", which no cell begins with.
  bool between = false;
  for (size_t i = 0; i < hash; ++i) {
    const char c = text[i];
    // One letter or digit before the "#" makes the line a real data row: "12,#" passes here.
    if (IsAlphanum(c)) return;
    between = between || c == ',' || c == ' ' || c == '\t' || c == '"';
  }
  const std::string_view rest = text.substr(hash);
  // With a separator or quote in front, '"#5"' passes as a quoted cell, while ', ## ID' is
  // refused. '!# note' has neither in front, so it is refused as a comment.
  if (between && rest.substr(0, 2) != "##" && rest.substr(0, 2) != "#@") return;
  const char* meant = rest.substr(0, 2) == "##"   ? "the names line"
                      : rest.substr(0, 2) == "#@" ? "the units line"
                                                  : "a comment";
  std::fflush(stdout);
  std::fprintf(stderr,
               "Error: Data file '%s', line %d begins with %s before its '#': the line is read "
               "as a data row, not as %s; take the character out (line: '%s')\n",
               VisibleText(rd.sFileName).c_str(), line, CharacterInWords(text, 0).c_str(), meant,
               VisibleText(text.substr(0, 60)).c_str());
  EndRun();
}

void RefuseSecondLine(const CReadData& rd, const char* what, const std::string& first,
                      int firstLine, int line, const char* text) {
  // The texts are compared exactly, so a second line that differs by one blank is refused, while
  // an identical copy passes.
  if (first.empty() || first == text) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Error: Data file '%s' has two %s lines that differ, line %d ('%s') and line "
               "%d ('%s'); keep one.\n",
               VisibleText(rd.sFileName).c_str(), what, firstLine, VisibleText(first).c_str(),
               line, VisibleText(text).c_str());
  EndRun();
}

void DropTrailingUnnamedColumns(CReadData& rd) {
  // Only the end of the list is cut: 'ID', '', 'TIME', '' becomes three names. The empty one in
  // the middle stays, because removing it would shift TIME to another column.
  size_t named = rd.colNames.size();
  while (named > 0 && rd.colNames[named - 1].empty()) --named;
  rd.colNames.resize(named);
}

void FitRowToColumns(const CReadData& rd, const char* kind, int row, int line,
                     std::string_view text, std::vector<datafile::CellSpan>& cells) {
  const size_t columns = (size_t)rd.nCol;
  // With nCol still 0 there is no count to hold the row against, so its cells stay as they are.
  if (columns == 0 || cells.size() == columns) return;
  if (cells.size() > columns) {
    // For three columns, "1,2,3,," gives five cells, and the two beyond are blank, so the row is
    // cut to three. For four columns, "1, 2,5, 3," also ends in a blank cell, but its "2,5" sends
    // it on to the refusal. Rows with too few cells go there directly.
    bool emptyBeyond = true;
    for (size_t k = columns; k < cells.size() && emptyBeyond; ++k)
      emptyBeyond = IsBlankText(std::string_view(cells[k].text, cells[k].size));
    // A decimal comma among commas followed by blanks moved the cells after
    // it: the empty cell beyond is not the only change.
    if (emptyBeyond && !DecimalCommaAmongSpacedCommas(text)) {
      // Commas at the end of the line: no cell is lost.
      cells.resize(columns);
      return;
    }
  }
  // The refusal takes plain views, which point into the same text as the cells. It ends the run,
  // so no row leaves this function with a wrong count.
  std::vector<std::string_view> texts;
  for (const datafile::CellSpan& cell : cells) texts.emplace_back(cell.text, cell.size);
  RefuseRowCellCount(rd, kind, row, line, text, texts);
}

// This needs the rows loaded and one entry in colNames for each of the nCol columns, since the
// loop reads the names by column number.
void RefuseCellsOfUnnamedColumns(const CReadData& rd) {
  if (rd.sHeaderLine.empty()) return;
  for (int c = 0; c < rd.nCol; ++c) {
    if (!rd.colNames[c].empty()) continue;
    for (int r = 0; r < rd.nRow; ++r) {
      // Cells lie row after row: with five columns, row 2 and column 3 (both from 0) give cell 13.
      // The cast comes before the product so that a large file does not overflow an int.
      const std::string_view cell = rd.cellText[(size_t)r * rd.nCol + c];
      if (IsBlankText(cell)) continue;
      std::fflush(stdout);
      std::fprintf(stderr,
                   "Error: Data file '%s', line %d, column %d: the names line (line %d) gives "
                   "the column no name, so no statement can read its cell '%s'; name the "
                   "column, or leave its cells empty.\n%s\n",
                   VisibleText(rd.sFileName).c_str(), rd.RowLine(r), c + 1, rd.iHeaderLine,
                   VisibleText(cell).c_str(), NamesLineReading(rd).c_str());
      EndRun();
    }
  }
}

void ReadUnitsLine(CReadData& rd) {
  // Every column starts with an empty unit, which is what remains without a units line. nCol must
  // be final by now, as it sets the length.
  rd.colUnits.assign(rd.nCol, std::string());
  if (rd.sUnitsLine.empty()) return;
  std::vector<std::string> units;
  std::string why, comment;
  const std::string file = VisibleText(rd.sFileName);
  // The two characters skipped are the "#@" that marks the line.
  if (!datafile::SplitUnits(rd.sUnitsLine.c_str() + 2, units, why, &comment)) {
    // The units split before the failure give the place of the one that failed: with two in the
    // list, col is 2, the third column. Past the last column there is no name to show, so the
    // message gives its number instead.
    const int col = (int)units.size();
    const std::string column =
        col < rd.nCol ? "the unit of column " + VisibleText(ColumnName(rd, col))
                      : "unit " + std::to_string(col + 1);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Data file '%s', line %d: the units line is not read whole at %s: %s; "
                 "the units after it would belong to other columns.\n",
                 file.c_str(), rd.iUnitsLine, column.c_str(), why.c_str());
    EndRun();
  }
  // The units as read, for the messages: "6 units, '', 'h', ...".
  std::string listed = std::to_string(units.size()) + (units.size() == 1 ? " unit" : " units");
  for (const std::string& unit : units) listed += ", '" + VisibleText(unit) + "'";
  // A comment that cuts the line short of the columns could hold their
  // units, which would be lost.
  if (!comment.empty() && units.size() < (size_t)rd.nCol) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Data file '%s', line %d: the units line reads as %s, then takes '%s' "
                 "for a comment, and the file has %d columns: the units of the columns after "
                 "them would be lost; write a unit, or an empty place (its comma alone), for "
                 "every column before a comment.\n",
                 file.c_str(), rd.iUnitsLine, listed.c_str(),
                 VisibleText(comment.substr(0, 60)).c_str(), rd.nCol);
    EndRun();
  }
  // Empty units beyond the last column, as trailing commas give, are passed over. With five
  // columns, a sixth unit that holds text ends the run.
  for (size_t i = 0; i < units.size(); ++i) {
    if (i < (size_t)rd.nCol) {
      rd.colUnits[i] = units[i];
    } else if (!units[i].empty()) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "Error: Data file '%s', line %d: the units line reads as %s, and the file "
                   "has %d columns: unit %zu, '%s', belongs to no column (each unit stands in "
                   "the place of its column, separated by commas; a column without one has its "
                   "comma alone).\n",
                   file.c_str(), rd.iUnitsLine, listed.c_str(), rd.nCol, i + 1,
                   VisibleText(units[i]).c_str());
      EndRun();
    }
  }
}

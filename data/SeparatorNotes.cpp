// Where the reader's separators or decimal mark are not the file's.
#include "data/SeparatorNotes.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data/CellCountCauses.h"
#include "data/EdgeMarks.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

// The first character of the text that a data file may separate its cells
// with but the reader does not: ';' or '|', and in comma-separated mode also
// a tab; 0 when there is none.
char ForeignSeparator(std::string_view text, bool csv) {
  for (char c : text)
    if (c == ';' || c == '|' || (csv && c == '\t')) return c;
  return 0;
}

// The separator that a names line shows the reader does not take, or 0. In
// comma-separated mode a line without commas is one name; otherwise the
// names end at the first character that no name can begin with. A names
// line may also be separated by colons: a colon found at least twice (one
// alone may belong to a name, "TIME:h"; a data cell may hold a clock time,
// so rows are not asked).
char ForeignSeparatorOfNames(const CReadData& rd) {
  std::string_view text;
  if (rd.bReadAsCsv) {
    if (rd.colNames.size() != 1) return 0;
    text = rd.colNames[0];
    if (const char c = ForeignSeparator(text, true)) return c;
  } else {
    text = rd.sHeaderUnread;
    if (text.empty()) return 0;
    if (text[0] != ':') return ForeignSeparator(text.substr(0, 1), false);
  }
  const size_t first = text.find(':');
  return first != std::string_view::npos && text.find(':', first + 1) != std::string_view::npos
             ? ':'
             : 0;
}

std::string SeparatorWords(char c, bool csv) {
  return std::string(c == '\t' ? "tabs" : std::string("'") + c + "'") +
         ", which the reader does not take as a separator (" +
         (csv ? "with /csv it takes commas only" : "it takes commas, blanks and tabs") + ")";
}

// A text shown in a message, cut after 60 characters.
std::string Shown(const std::string& text) {
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

// "data file 'x' seems to separate its columns with ...", or empty.
std::string SeparatorOfNames(const CReadData& rd) {
  if (rd.sHeaderLine.empty() || rd.colNames.empty()) return "";
  const char c = ForeignSeparatorOfNames(rd);
  if (!c) return "";
  std::string names;
  for (const std::string& name : rd.colNames)
    names += (names.empty() ? "'" : ", '") + Shown(VisibleText(name)) + "'";
  const size_t n = rd.colNames.size();
  std::string note = "data file '" + VisibleText(rd.sFileName) +
                     "' seems to separate its columns with " +
                     SeparatorWords(c, rd.bReadAsCsv) + ": its names line, line " +
                     std::to_string(rd.iHeaderLine) + ", reads as " + std::to_string(n) +
                     (n == 1 ? " column, " : " columns, ") + names;
  if (!rd.bReadAsCsv) note += ", and stops at '" + Shown(VisibleText(rd.sHeaderUnread)) + "'";
  return note;
}

// The first character of a text, whole when it is a UTF-8 sequence.
std::string FirstCharacter(std::string_view text) {
  size_t n = text.empty() ? 0 : 1;
  if (!text.empty() && (unsigned char)text[0] >= 0xC0)
    while (n < text.size() && ((unsigned char)text[n] & 0xC0) == 0x80) ++n;
  return std::string(text.substr(0, n));
}

// The names a names line was read as: "4 columns, 'ID', 'TIME', 'AMT', 'W'".
std::string NamesRead(const CReadData& rd) {
  // A names line that gave no name at all: the columns are the first row's.
  bool any = false;
  for (const std::string& name : rd.colNames) any = any || !name.empty();
  if (!any) return "0 columns";
  const size_t n = rd.colNames.size();
  std::string names = std::to_string(n) + (n == 1 ? " column" : " columns");
  for (const std::string& name : rd.colNames) names += ", '" + Shown(VisibleText(name)) + "'";
  return names;
}

// Why the names line ended where it did, when its text there is no
// separator the reader does not take: "data file 'x' has a names line that
// ends early: line 1 reads as 4 columns, ..., and stops at '[kg], CONC',
// where no column name may hold '['" and how to write such a name; a
// comment on the line is named as what the reader took for one. Empty when
// the line was read whole.
std::string NamesLineEnd(const CReadData& rd) {
  const std::string file = "data file '" + VisibleText(rd.sFileName) + "' ";
  const std::string line = "line " + std::to_string(rd.iHeaderLine);
  if (rd.bReadAsCsv || rd.sHeaderLine.empty()) return "";
  if (rd.sHeaderUnread.empty()) {
    if (rd.sHeaderComment.empty()) return "";
    return file + "has a comment on its names line: " + line + " reads as " + NamesRead(rd) +
           ", and takes the rest, '" + Shown(VisibleText(rd.sHeaderComment)) +
           "', for a comment";
  }
  const std::string& rest = rd.sHeaderUnread;
  // The text the writer most likely meant as one name: from the start of
  // the name the stop is written in (when it follows a name directly) to
  // the next blank or comma.
  const size_t at = rd.sHeaderLine.size() - rest.size();
  const bool inName = at > 2 && !rd.colNames.empty() &&
                      std::string_view(" \t,").find(rd.sHeaderLine[at - 1]) ==
                          std::string_view::npos;
  const std::string meant = (inName ? rd.colNames.back() : std::string()) +
                            rest.substr(0, rest.find_first_of(" \t,"));
  const std::string c = FirstCharacter(rest);
  std::string why;
  if (c == "\"")
    why = "where a double quote is not closed on the line";
  else if (c[0] >= '0' && c[0] <= '9')
    why = "where a column name cannot begin with the digit '" + c + "'";
  else if (c == "#")
    why = "where '#' begins a comment";
  else
    why = "where no column name may hold " + CharacterInWords(rest, 0);
  if (c != "\"")
    why += " (a name in double quotes may hold any character: \"" + VisibleText(meant) + "\")";
  return file + "has a names line that ends early: " + line + " reads as " + NamesRead(rd) +
         ", and stops at '" + Shown(VisibleText(rest)) + "', " + why;
}

// "  its cells seem to be separated by ..." for the first cell that holds a
// separator the reader does not take, or empty.
std::string UnknownSeparatorInRow(const std::vector<std::string_view>& cells, bool csv) {
  for (std::string_view cell : cells)
    if (const char c = ForeignSeparator(cell, csv))
      return "  its cells seem to be separated by " + SeparatorWords(c, csv);
  return "";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a blank or a tab stands between two characters of the row: then
// its cells are set apart by more than bare commas, and a comma directly
// between two digits stands out from its separators.
bool HasInnerBlank(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  if (first == std::string_view::npos) return false;
  return text.substr(first, last - first + 1).find_first_of(" \t") != std::string_view::npos;
}

}  // namespace

void WarnOfNamesLineEnd(const CReadData& rd) {
  if (rd.sHeaderUnread.empty() || !SeparatorOfNames(rd).empty()) return;
  const std::string note = NamesLineEnd(rd);
  if (note.empty() || !IsFirstProcess()) return;  // the first process of a job warns
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s; every row has %d cells, one per name read, and the rest of "
                       "the line names no column.\n",
               note.c_str(), rd.nCol);
}

std::string NamesLineReading(const CReadData& rd) {
  if (rd.sHeaderLine.empty()) return "";
  const std::string separator = SeparatorOfNames(rd);
  if (!separator.empty()) return "  " + separator;
  const std::string end = NamesLineEnd(rd);
  if (!end.empty()) return "  " + end;
  return "  its names line, line " + std::to_string(rd.iHeaderLine) + ", reads as " +
         NamesRead(rd);
}

std::string MissingColumnNote(const CReadData& rd, const std::string& column) {
  if (rd.sHeaderLine.empty() || column.empty()) return "";
  for (const std::string& name : rd.colNames)
    if (DifferOnlyByEdgeMarks(name, column))
      return "  its names line, line " + std::to_string(rd.iHeaderLine) + ", has '" +
             VisibleText(name) + "', which differs from '" + VisibleText(column) + "' only by " +
             EdgeMarksWords(name, column);
  return NamesLineReading(rd);
}

std::string UnknownSeparatorNote(const CReadData& rd) {
  const std::string note = SeparatorOfNames(rd);
  return note.empty() ? note : "  " + note;
}

DecimalCommas FindDecimalCommas(std::string_view text) {
  DecimalCommas found;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (!IsDigit(text[i - 1]) || !IsDigit(text[i + 1])) continue;
    if (text[i] == '.') return DecimalCommas();
    if (text[i] != ',') continue;
    if (found.count++ > 0) continue;
    size_t begin = i, end = i + 1;
    while (begin > 0 && IsDigit(text[begin - 1])) --begin;
    if (begin > 0 && text[begin - 1] == '-') --begin;
    while (end < text.size() && IsDigit(text[end])) ++end;
    found.example = std::string(text.substr(begin, end - begin));
  }
  return found;
}

bool DecimalCommaAmongSpacedCommas(std::string_view text) {
  bool between = false, spaced = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    if (i > 0 && i + 1 < text.size() && IsDigit(text[i - 1]) && IsDigit(text[i + 1]))
      between = true;
    else if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t'))
      spaced = true;
  }
  return between && spaced;
}

void RefuseRowCellCount(const CReadData& rd, const char* panel, int row, int line,
                        std::string_view text, const std::vector<std::string_view>& cells) {
  const int items = (int)cells.size();
  char count[160];
  std::snprintf(count, sizeof count, "File mapped to %s panel: row %d has %d items.  It should have %d.",
                panel, row, items, rd.nCol);
  const std::string separator = SeparatorOfNames(rd);
  // Else a names line that ended early at text that is no name: the cause
  // as well.
  std::string names = separator.empty() ? NamesLineEnd(rd) : separator;
  const std::string inRow = UnknownSeparatorInRow(cells, rd.bReadAsCsv);
  if (!names.empty()) {
    // The separator is the cause and the count follows from it: the
    // separator comes first.
    names[0] = 'D';
    std::fprintf(stderr, "Error: %s\n  %s\n", names.c_str(), count);
  } else {
    std::fprintf(stderr, "Error: %s\n", count);
  }
  std::fprintf(stderr, "  in data file '%s', line %d\n", VisibleText(rd.sFileName).c_str(), line);
  std::fprintf(stderr, "%s\n", CellsNote(cells).c_str());
  if (separator.empty() && !inRow.empty()) std::fprintf(stderr, "%s\n", inRow.c_str());
  // What the names line or the row holds that explains the count.
  for (const std::string& note :
       {NamesLineNote(rd), SideBySideNamesNote(rd), SideBySideCellsNote(text, rd.bReadAsCsv),
        QuotedCellNote(text, rd.bReadAsCsv), UnclosedQuoteNote(text, rd.bReadAsCsv)})
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  // Decimal commas explain the row when the file is separated by another
  // character, or when each of them adds one of the extra cells of a row
  // whose separators are not bare commas alone (in 1,1,2 no comma tells).
  const DecimalCommas commas = FindDecimalCommas(text);
  if (commas.count > 0 &&
      (!separator.empty() || !inRow.empty() ||
       (commas.count == items - rd.nCol && HasInnerBlank(text)))) {
    std::string point = commas.example;
    point[point.find(',')] = '.';
    std::fprintf(stderr,
                 "  its numbers seem to be written with decimal commas ('%s'), which the reader "
                 "takes as separators: write a decimal point (%s)\n",
                 commas.example.c_str(), point.c_str());
  } else if (const std::string thousands = ThousandsSeparatorNote(text, rd.bReadAsCsv);
             !thousands.empty()) {
    std::fprintf(stderr, "%s\n", thousands.c_str());
  }
  TarvexErrorExit();
}

// The reading shared by the /fixef file and the data file of the /d3 pair:
// header lines, records and value cells, and what of them would not be read.
#include "driver/OverrideTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/CellWarnings.h"
#include "data/EdgeMarks.h"
#include "data/SeparatorNotes.h"
#include "data/TextScan.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

// What each column looked up holds, for the messages.
const char* const kHolds[4] = {"the keys of its lines", "the lower bounds", "the initial values",
                               "the upper bounds"};

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Comma-separated fields; blanks and tabs before and after a field dropped.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t comma = text.find(',', i);
    size_t end = comma == std::string::npos ? text.size() : comma;
    fields.push_back(TrimRight(text.substr(i, end - i)));
    if (comma == std::string::npos) break;
    i = comma + 1;
  }
  return fields;
}

std::string Lower(std::string t) {
  for (char& c : t) c = (char)std::tolower((unsigned char)c);
  return t;
}

// The column a header name that is none of the columns most likely means:
// one whose name begins it or is begun by it, letter case aside ("initial":
// init; "lo": low); null when none.
const char* MeantColumn(const std::string& name, const std::vector<std::string>& columns) {
  const std::string n = Lower(name);
  for (const std::string& column : columns) {
    const std::string c = Lower(column);
    if (!n.empty() && !c.empty() &&
        (c.compare(0, n.size(), n) == 0 || n.compare(0, c.size(), c) == 0))
      return column.c_str();
  }
  return nullptr;
}

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// The lines of the file, without their ends (LF, CRLF, or a CR alone in a
// file without line feeds). In a file of line feeds a CR alone would cut a
// line in two: it ends the run.
std::vector<std::string> OverrideTable::ReadLines(FILE* file) const {
  std::string text;
  char chunk[8192];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  const bool lineFeeds = text.find('\n') != std::string::npos;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\r' && !crlf && lineFeeds)
      Refuse((int)lines.size() + 1,
             "a carriage return (\\r) that no line feed follows stands at column " +
                 std::to_string(i - start + 1) +
                 ", while the file's lines end in line feeds: it would cut the line in two; "
                 "take it out");
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (crlf) ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

OverrideTable::OverrideTable(std::vector<std::string> columns, std::string where)
    : m_columns(std::move(columns)), m_positions(4, -1), m_where(std::move(where)) {}

void OverrideTable::Refuse(int line, const std::string& what) const {
  RefuseOverrideLine(m_where, line, what);
}

// A NUL byte would end a name, key or number early: the line is not read as
// written, so it is not read at all.
void OverrideTable::RefuseNul(const std::string& text, int line) const {
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return;
  Refuse(line, "the line holds a NUL byte at column " + std::to_string(nul + 1) + " ('" +
                   VisibleText(text) + "'); the file must be plain text");
}

void OverrideTable::Read(
    FILE* file,
    const std::function<void(const std::string&, const ValueCells&, int)>& onRecord) {
  const std::vector<std::string> lines = ReadLines(file);
  int number = 0;
  for (std::string line : lines) {
    if (++number == 1) line.erase(0, ByteOrderMarkSize(line));
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;  // empty line
    const std::string text = line.substr(start);
    if (text[0] == '#' && text.compare(0, 2, "##") != 0) continue;  // a comment
    RefuseNul(text, number);
    if (text.compare(0, 2, "##") == 0) {
      const size_t before = m_header.size();
      for (const std::string& name : SplitFields(text.substr(2))) {
        m_header.push_back(name);
        m_headerPlaces.push_back({number, m_header.size() - before});
      }
      RefuseNearColumns(number, before);
      for (size_t i = before; i < m_header.size(); ++i) WarnIfOtherColumn(m_header[i], number);
      WarnOfRepeatedColumns(number, before);
      Locate();
      continue;
    }
    // A line before the header cannot be read by columns.
    if (m_header.empty())
      Refuse(number, "'" + VisibleText(text.substr(0, 60)) +
                         "' comes before the line that names the columns (\"## " +
                         m_columns[0] + ", ...\"), so it would not be read; the file needs "
                         "that line first, then one line per fixed effect");
    ++m_records;
    std::vector<std::string> fields = SplitFields(text);
    RefuseLostFields(fields, number, text);
    const int keyCol = m_positions[0];
    if (keyCol < 0) continue;
    const std::string key = keyCol < static_cast<int>(fields.size()) ? fields[keyCol] : "";
    const ValueCell cells[3] = {ReadValueCell(fields, m_positions[1], 1, number),
                                ReadValueCell(fields, m_positions[2], 2, number),
                                ReadValueCell(fields, m_positions[3], 3, number)};
    if (key.empty()) {
      // Values without a key would set nothing.
      for (const ValueCell& c : cells)
        if (c.value != MISSING_VALUE)
          Refuse(number, "the line gives " + VisibleText(c.column) + " '" + VisibleText(c.text) +
                             "' but no key in column " + VisibleText(m_columns[0]) +
                             ", so it would set nothing");
      continue;
    }
    onRecord(key, cells, number);
  }
}

// A field that holds text beyond the columns the header names, or in a
// column the header gives no name, would not be read: a decimal comma
// splits a number in two and moves the fields after it.
void OverrideTable::RefuseLostFields(const std::vector<std::string>& fields, int line,
                                     const std::string& text) const {
  // A decimal comma among commas followed by blanks moved the fields after
  // it, even where the field it added beyond the header is empty.
  const bool moved = fields.size() > m_header.size() && DecimalCommaAmongSpacedCommas(text);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (IsBlankText(fields[i]) && !(moved && i >= m_header.size())) continue;
    std::string listed;
    for (size_t k = 0; k < fields.size(); ++k)
      listed += (k ? ", '" : "'") + VisibleText(fields[k]) + "'";
    const std::string more = "the line has " + std::to_string(fields.size()) + " fields (" +
                             listed + "), more than the " + std::to_string(m_header.size()) +
                             " columns its header names: ";
    if (i >= m_header.size() && moved) {
      const DecimalCommas commas = FindDecimalCommas(text);
      const std::string which = commas.example.empty() ? "" : " ('" + commas.example + "')";
      Refuse(line, more + "a decimal comma" + which +
                       " among commas followed by blanks splits a number in two and moves the "
                       "fields after it (write 1.5, not 1,5)");
    }
    if (i >= m_header.size())
      Refuse(line, more + "field " + std::to_string(i + 1) + ", '" + VisibleText(fields[i]) +
                       "', would not be read (a decimal comma splits a number in two and moves "
                       "the fields after it: write 1.5, not 1,5)");
    if (m_header[i].empty())
      Refuse(line, "field " + std::to_string(i + 1) + ", '" + VisibleText(fields[i]) +
                       "', stands in a column its header (line " +
                       std::to_string(m_headerPlaces[i].line) +
                       ") gives no name, so it would not be read");
  }
}

ValueCell OverrideTable::ReadValueCell(const std::vector<std::string>& fields, int col, size_t k,
                                       int line) const {
  ValueCell c;
  c.column = m_columns[k];
  if (col < 0 || col >= static_cast<int>(fields.size())) return c;
  c.text = fields[col];
  const std::string why = NumberNotReadWhole(c.text, false);
  if (!why.empty())
    Refuse(line, "column " + VisibleText(c.column) + ": the cell '" + VisibleText(c.text) +
                     "' is not read whole: " + why +
                     "; a cell holds one number, a missing value (. or NA) or nothing");
  const char* p = c.text.c_str();
  double v = MISSING_VALUE;
  NumberFlaw flaw = NumberFlaw::kNone;
  if (!SeeNum(p, v, false, &flaw)) return c;
  c.value = v;
  if (flaw != NumberFlaw::kNone) {
    char read[64];
    std::snprintf(read, sizeof read, "is read as %.15g", v);
    c.problem = std::string(read) + ": " + NumberFlawReason(flaw);
  }
  return c;
}

// A header name (of this line, from position `from` of the header on) that
// differs from a column looked up, which the header lacks, only by
// characters at its ends (in the /fixef file also by letter case, or as a
// longer or shorter spelling): its cells would not be read as that column.
void OverrideTable::RefuseNearColumns(int line, size_t from) const {
  for (size_t k = 0; k < m_columns.size(); ++k) {
    const std::string& column = m_columns[k];
    if (column.empty()) continue;
    bool named = false;
    for (const std::string& name : m_header) named = named || name == column;
    if (named) continue;
    for (size_t i = from; i < m_header.size(); ++i) {
      const std::string& name = m_header[i];
      std::string differs;
      if (DifferOnlyByEdgeMarks(name, column, m_otherColumnsWarned))
        differs = "differs from '" + VisibleText(column) + "' only by " +
                  EdgeMarksWords(name, column);
      else if (m_otherColumnsWarned && MeantColumn(name, m_columns) == column.c_str())
        differs = "is not '" + VisibleText(column) +
                  "' (written exactly so, letter case included), which is likely meant";
      if (differs.empty()) continue;
      Refuse(line, "column " + std::to_string(i - from + 1) + ", '" + VisibleText(name) + "', " +
                       differs + ": its cells would not be read as " + kHolds[k] +
                       "; name the column '" + VisibleText(column) + "'");
    }
  }
}

void OverrideTable::WarnIfOtherColumn(const std::string& name, int line) {
  if (!m_otherColumnsWarned || !IsFirstProcess()) return;  // the first process of a job warns
  for (const std::string& column : m_columns)
    if (name == column) return;
  // A column without a name holds nothing (commas at the end of the line);
  // one that does is refused with its line.
  if (name.empty()) return;
  const std::string names =
      m_columns[0] + ", " + m_columns[1] + ", " + m_columns[2] + " and " + m_columns[3];
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: %s, line %d: column '%s' is not one of %s (written exactly so, "
               "letter case included), so its cells are not read.\n",
               m_where.c_str(), line, VisibleText(name).c_str(), names.c_str());
}

std::string OverrideTable::MissingColumnNote(const std::string& column) const {
  if (m_header.empty()) return "";
  std::string listed;
  for (const std::string& name : m_header) listed += ", '" + VisibleText(name) + "'";
  const size_t n = m_header.size();
  std::string note = "  its names line, line " + std::to_string(m_headerPlaces[0].line) +
                     ", reads as " + std::to_string(n) + (n == 1 ? " column" : " columns") +
                     listed;
  // The column written in a name with other separators than commas.
  for (const std::string& name : m_header) {
    const size_t at = name.find(column);
    if (at == std::string::npos || name == column) continue;
    const size_t end = at + column.size();
    auto separates = [](char c) { return c == ' ' || c == '\t' || c == ';' || c == '|'; };
    if ((at > 0 && separates(name[at - 1])) || (end < name.size() && separates(name[end])))
      return note + ": its fields are separated by commas only";
  }
  return note;
}

// A column looked up that the header names again (in this line, from
// position `from` of the header on): the first of the two is read, as files
// that repeat their "##" line rely on, and the cells of the other were
// dropped in silence. A repeat within the line is said naming both of its
// columns. A further "##" line adds its names after those of the lines
// before it (the columns of a record are those of the first line to name
// them): one that names the columns looked up where the earlier line does
// is said once; a column it names elsewhere is said with the column of the
// records it is read from.
void OverrideTable::WarnOfRepeatedColumns(int line, size_t from) const {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  std::vector<std::string> same;  // the columns named as an earlier line names them
  int sameLine = 0;
  bool moved = false;
  std::vector<std::string> earlier;  // the warnings of columns named elsewhere
  for (size_t i = from; i < m_header.size(); ++i) {
    bool lookedUp = false;
    for (const std::string& column : m_columns) lookedUp = lookedUp || m_header[i] == column;
    if (!lookedUp || m_header[i].empty()) continue;
    size_t first = 0;
    while (m_header[first] != m_header[i]) ++first;
    if (first == i) continue;
    const std::string name = VisibleText(m_header[i]);
    const size_t column = i - from + 1;
    std::fflush(stdout);
    if (first >= from) {
      std::fprintf(stderr,
                   "Warning: %s, line %d: column '%s' is named twice, as columns %zu and %zu: "
                   "the first is read, and the cells of column %zu are not.\n",
                   m_where.c_str(), line, name.c_str(), first - from + 1, column, column);
      continue;
    }
    const HeaderPlace& place = m_headerPlaces[first];
    if (place.column == column) {
      same.push_back("'" + name + "'");
      sameLine = place.line;
      continue;
    }
    moved = true;
    earlier.push_back("Warning: " + m_where + ", line " + std::to_string(line) + ": column '" +
                      name + "' is column " + std::to_string(column) +
                      " of this \"##\" line, and line " + std::to_string(place.line) +
                      " names it as column " + std::to_string(place.column) +
                      ": a further \"##\" line adds its names after those before it, so the "
                      "records are read with '" + name + "' in column " +
                      std::to_string(place.column) + ".");
  }
  if (!same.empty() && !moved) {
    const std::string names = ListedInWords(same);
    std::fprintf(stderr,
                 "Warning: %s, line %d: this \"##\" line repeats the one of line %d (%s in the "
                 "same columns); the records are read by those columns.\n",
                 m_where.c_str(), line, sameLine, names.c_str());
  }
  for (const std::string& warning : earlier) std::fprintf(stderr, "%s\n", warning.c_str());
}

void OverrideTable::Locate() {
  for (size_t k = 0; k < m_columns.size(); ++k) {
    m_positions[k] = -1;
    if (m_columns[k].empty()) continue;
    for (size_t i = 0; i < m_header.size(); ++i) {
      if (m_header[i] == m_columns[k]) {
        m_positions[k] = static_cast<int>(i);
        break;
      }
    }
  }
}

// The reading shared by the /fixef file and the data file of the /d3 pair:
// header lines, records, value cells and what each of them does not set as
// written.
#include "driver/OverrideTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ModelAPI.h"
#include "data/CellWarnings.h"
#include "data/InputChecks.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/OverridePlaces.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/ThetaBounds.h"

namespace {

const char* const kWhat[3] = {"lower bound", "initial value", "upper bound"};

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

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

ValueCell ReadValueCell(const std::vector<std::string>& fields, int col,
                        const std::string& column) {
  ValueCell c;
  c.column = column;
  if (col < 0 || col >= static_cast<int>(fields.size())) return c;
  c.text = fields[col];
  // A NUL would end the number early ("1\0junk" read as 1): the cell is
  // not read as written, so it is not read at all.
  if (HasNul(c.text)) {
    c.ignored = true;
    c.problem = "holds a NUL byte and is ignored";
    return c;
  }
  const char* p = c.text.c_str();
  double v = MISSING_VALUE;
  NumberFlaw flaw = NumberFlaw::kNone;
  if (!SeeNum(p, v, false, &flaw)) {
    c.ignored = !c.text.empty();
    if (c.ignored) c.problem = "is neither a number nor a missing value and is ignored";
    return c;
  }
  c.value = v;
  char read[64];
  std::snprintf(read, sizeof read, "is read as %.15g", v);
  if (*p != '\0')
    c.problem = std::string(read) + "; the text after it is ignored";
  else if (flaw != NumberFlaw::kNone)
    c.problem = std::string(read) + ": " + NumberFlawReason(flaw);
  return c;
}

// The engines read a bound of magnitude 1e10 or more as no bound (as stored
// override files rely on): a cell that sets one is said, with what the
// fixed effect is then bounded by on that side.
void NoteBoundReadAsNone(ValueCell& c, const std::string& name, const char* side) {
  if (c.value == MISSING_VALUE || !nobound(c.value)) return;
  const std::string noted = "is of magnitude 1e10 or more, which is read as no bound: " +
                            name + " has no " + side + " bound";
  c.problem = c.problem.empty() ? noted : c.problem + "; it " + noted;
}

std::string ValueText(double v) {
  if (v == MISSING_VALUE) return "(none)";
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The column a header name that is none of the columns most likely means:
// one whose name differs from it only in case, begins it or is begun by it,
// letter case aside ("initial" and "Init": init; "lo": low); null when none.
const char* MeantColumn(const std::string& name, const std::vector<std::string>& columns) {
  auto lower = [](std::string t) {
    for (char& c : t) c = (char)std::tolower((unsigned char)c);
    return t;
  };
  const std::string n = lower(name);
  for (const std::string& column : columns) {
    const std::string c = lower(column);
    if (!n.empty() && (c.compare(0, n.size(), n) == 0 || n.compare(0, c.size(), c) == 0))
      return column.c_str();
  }
  return nullptr;
}

// Whether the name is one of the model's residual-error standard
// deviations, which the report lists after the fixed effects.
bool IsResidualErrorName(const std::string& name) {
  std::vector<char> buffer(4097);
  for (int k = 0, n = GetNError(); k < n; ++k) {
    buffer[0] = '\0';
    GetErrorName(&k, buffer.data());
    buffer.back() = '\0';
    if (name == buffer.data()) return true;
  }
  return false;
}

}  // namespace

bool IsFixedEffect(const std::string& name) {
  double v[3];
  return GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]) != 0;
}

std::string NotAFixedEffect(const std::string& name, const char* option) {
  const std::string shown = "'" + VisibleText(name) + "'";
  if (IsResidualErrorName(name))
    return shown + " is a residual-error standard deviation, which " + option +
           " does not set (it starts from the model's own initial value)";
  return shown + " is not a fixed effect of the model";
}

void WarnOfValueCells(const std::string& where, int line, const std::string& name,
                      const ValueCells& cells) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  double current[3] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
  GetFixefLowInitHigh(name.c_str(), &current[0], &current[1], &current[2]);
  for (int k = 0; k < 3; ++k) {
    ValueCell c = cells[k];
    if (k != 1) NoteBoundReadAsNone(c, name, k == 0 ? "lower" : "upper");
    if (c.problem.empty()) continue;
    const std::string kept =
        c.ignored ? ": " + name + " keeps its " + kWhat[k] + " " + ValueText(current[k]) : "";
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s, line %d, column %s: '%s' %s%s.\n", where.c_str(), line,
                 VisibleText(c.column).c_str(), VisibleText(c.text).c_str(), c.problem.c_str(),
                 kept.c_str());
  }
}

int ApplyOverride(const std::string& name, const ValueCells& cells, const std::string& place) {
  double v[3] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
  GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  int set = 0;
  for (int k = 0; k < 3; ++k) {
    if (cells[k].value == MISSING_VALUE) continue;
    v[k] = cells[k].value;
    ++set;
    NoteOverridePlace(name, k, place);
  }
  SetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  return set;
}

void OverrideRepeats::Note(const std::string& name, const std::string& shown, int line,
                           const ValueCells& cells) {
  auto found = m_seen.find(name);
  const bool first = found == m_seen.end();
  Seen& seen = m_seen[name];
  if (first) seen.firstLine = line;
  std::string replaced;
  for (int k = 0; k < 3; ++k) {
    const double v = cells[k].value;
    if (v == MISSING_VALUE) continue;
    Set& set = seen.values[k];
    if (set.value != MISSING_VALUE && set.value != v)
      replaced += std::string(replaced.empty() ? "" : " and ") + "its " + kWhat[k] + " " +
                  ValueText(v) + " replaces " + ValueText(set.value) + " of line " +
                  std::to_string(set.line);
    set = {v, line};
  }
  if (first || !IsFirstProcess()) return;  // the first process of a job warns
  std::fflush(stdout);
  if (replaced.empty())
    std::fprintf(stderr,
                 "Warning: %s, line %d: %s is set on line %d as well; the lines set none of its "
                 "values differently, so both are used.\n",
                 m_where.c_str(), line, shown.c_str(), seen.firstLine);
  else
    std::fprintf(stderr,
                 "Warning: %s, line %d: %s is set on line %d as well; line %d is read after it, "
                 "so %s.\n",
                 m_where.c_str(), line, shown.c_str(), seen.firstLine, line, replaced.c_str());
}

OverrideTable::OverrideTable(std::vector<std::string> columns, std::string where)
    : m_columns(std::move(columns)), m_positions(4, -1), m_where(std::move(where)) {}

void OverrideTable::Read(
    FILE* file,
    const std::function<void(const std::string&, const ValueCells&, int)>& onRecord) {
  std::string line;
  int number = 0;
  while (ReadWholeLine(file, line)) {
    if (++number == 1) line.erase(0, ByteOrderMarkSize(line));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;  // empty line
    const std::string text = line.substr(start);
    if (text.compare(0, 2, "##") == 0) {
      const size_t before = m_header.size();
      for (const std::string& name : SplitFields(text.substr(2))) {
        m_header.push_back(name);
        m_headerPlaces.push_back({number, m_header.size() - before});
        if (!WarnIfNul(name, number, nullptr, "it names no column"))
          WarnIfOtherColumn(name, number);
      }
      WarnOfRepeatedColumns(number, before);
      Locate();
      continue;
    }
    if (text[0] == '#') continue;
    std::vector<std::string> fields = SplitFields(text);
    const int keyCol = m_positions[0];
    if (keyCol < 0) continue;
    WarnIfMoreFields(fields.size(), number);
    const std::string key = keyCol < static_cast<int>(fields.size()) ? fields[keyCol] : "";
    if (key.empty()) continue;
    // Read up to its NUL, a key would name what it does not say.
    if (WarnIfNul(key, number, &m_columns[0], "the line is ignored")) continue;
    const ValueCell cells[3] = {ReadValueCell(fields, m_positions[1], m_columns[1]),
                                ReadValueCell(fields, m_positions[2], m_columns[2]),
                                ReadValueCell(fields, m_positions[3], m_columns[3])};
    onRecord(key, cells, number);
  }
}

// A header name or key with a NUL byte in it is not read as written: warns,
// showing it whole, with what becomes of it; true when it held one.
bool OverrideTable::WarnIfNul(const std::string& text, int line, const std::string* column,
                              const char* outcome) const {
  if (!HasNul(text)) return false;
  if (!IsFirstProcess()) return true;  // the first process of a job warns
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s, line %d%s%s: '%s' holds a NUL byte, so %s.\n",
               m_where.c_str(), line, column ? ", column " : "",
               column ? VisibleText(*column).c_str() : "", VisibleText(text).c_str(), outcome);
  return true;
}

void OverrideTable::WarnIfOtherColumn(const std::string& name, int line) {
  if (!m_otherColumnsWarned || !IsFirstProcess()) return;  // the first process of a job warns
  for (const std::string& column : m_columns)
    if (name == column) return;
  const std::string names =
      m_columns[0] + ", " + m_columns[1] + ", " + m_columns[2] + " and " + m_columns[3];
  std::fflush(stdout);
  if (name.empty()) {
    std::fprintf(stderr,
                 "Warning: %s, line %d: column %zu has no name, so its cells are not read; "
                 "the columns are %s.\n",
                 m_where.c_str(), line, m_header.size(), names.c_str());
    return;
  }
  const char* meant = MeantColumn(name, m_columns);
  std::fprintf(stderr,
               "Warning: %s, line %d: column '%s' is not one of %s (written exactly so, "
               "letter case included), so its cells are not read%s%s%s.\n",
               m_where.c_str(), line, VisibleText(name).c_str(), names.c_str(),
               meant ? "; '" : "", meant ? meant : "", meant ? "' is likely meant" : "");
}

void OverrideTable::WarnIfMoreFields(std::size_t fields, int line) {
  if (!m_otherColumnsWarned || fields <= m_header.size() || !IsFirstProcess()) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: %s, line %d has %zu fields, more than the %zu columns its header "
               "names: its first %zu fields are read by position and the rest are not "
               "read (a decimal comma splits a number in two: write 1.5, not 1,5).\n",
               m_where.c_str(), line, fields, m_header.size(), m_header.size());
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

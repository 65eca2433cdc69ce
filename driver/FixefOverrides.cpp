// Fixed-effect overrides: the /fixef text file and the /d3 pair of a
// column-definition file and a data file. Each record gives, for one fixed
// effect the model knows by name, a lower bound, an initial value and an
// upper bound; a value that is not given keeps the model's current one.
#include <cctype>
#include <cerrno>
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
#include "driver/ReadableFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/ThetaBounds.h"
#include "mutil/MissingValue.h"

namespace {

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

// A value cell of a record: its column, its text and the value read, which
// is missing when the cell is absent, empty, a missing-value marker ("." or
// "NA") or not a number. A cell that is not wholly a number is not taken in
// silence: `problem` says what became of it, as the data reader says it of a
// data cell.
struct ValueCell {
  std::string column, text;
  double value = MISSING_VALUE;
  std::string problem;   // empty when the value is what the text writes
  bool ignored = false;  // no number: the fixed effect keeps its value
};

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

// Warns of each cell of a record for fixed effect `name` that is not wholly
// a number, naming the file, line and column; a cell that is no number
// leaves the value that the model (or an earlier record) gave.
void WarnOfValueCells(const std::string& file, int line, const std::string& name,
                      const ValueCell (&cells)[3]) {
  static const char* const kWhat[3] = {"lower bound", "initial value", "upper bound"};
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
    std::fprintf(stderr, "Warning: %s, line %d, column %s: '%s' %s%s.\n", file.c_str(), line,
                 c.column.c_str(), VisibleText(c.text).c_str(), c.problem.c_str(), kept.c_str());
  }
}

// Whether the model has a fixed effect of that name.
bool IsFixedEffect(const std::string& name) {
  double v[3];
  return GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]) != 0;
}

// Applies one record for a fixed effect of the model; returns how many of
// its values were set.
int ApplyOverride(const std::string& name, const ValueCell (&cells)[3]) {
  double v[3] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
  GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  int set = 0;
  for (int k = 0; k < 3; ++k)
    if (cells[k].value != MISSING_VALUE) v[k] = cells[k].value, ++set;
  SetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  return set;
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

// Reads an override file line by line: "##" header lines name the columns
// (a second one extends the list), "#" lines are comments, other non-empty
// lines are records. Lines are held whole, whatever their length.
class OverrideTable {
 public:
  // The header names whose positions are looked up: key, low, init, high;
  // `where` names the file in warnings ("/fixef file 'f.csv'").
  OverrideTable(std::vector<std::string> columns, std::string where)
      : m_columns(std::move(columns)), m_positions(4, -1), m_where(std::move(where)) {}

  // A file whose every column is one of the names looked up (the /fixef
  // file): a header name that is none of them, and a record with more
  // fields than the header names, are warned, naming the file and the
  // line; their cells are not read.
  void WarnOfOtherColumns() { m_otherColumnsWarned = true; }

  // Calls onRecord(key, cells, line number) for each record, the cells
  // those of its low, init and high columns.
  template <class F>
  void Read(FILE* file, F onRecord) {
    std::string line;
    int number = 0;
    while (ReadWholeLine(file, line)) {
      if (++number == 1) line.erase(0, ByteOrderMarkSize(line));
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) continue;  // empty line
      const std::string text = line.substr(start);
      if (text.compare(0, 2, "##") == 0) {
        for (const std::string& name : SplitFields(text.substr(2))) {
          m_header.push_back(name);
          if (!WarnIfNul(name, number, nullptr, "it names no column"))
            WarnIfOtherColumn(name, number);
        }
        Locate();
        continue;
      }
      if (text[0] == '#') continue;
      std::vector<std::string> fields = SplitFields(text);
      const int keyCol = m_positions[0];
      if (keyCol < 0) continue;
      WarnIfMoreFields(fields.size(), number);
      const std::string key =
          keyCol < static_cast<int>(fields.size()) ? fields[keyCol] : "";
      if (key.empty()) continue;
      // Read up to its NUL, a key would name what it does not say.
      if (WarnIfNul(key, number, &m_columns[0], "the line is ignored")) continue;
      const ValueCell cells[3] = {ReadValueCell(fields, m_positions[1], m_columns[1]),
                                  ReadValueCell(fields, m_positions[2], m_columns[2]),
                                  ReadValueCell(fields, m_positions[3], m_columns[3])};
      onRecord(key, cells, number);
    }
  }

  // The position of column k (key, low, init, high) in the header; -1 when
  // the header does not name it.
  int Position(size_t k) const { return m_positions[k]; }

  // Whether the header named the key column and at least one value column.
  bool ColumnsNamed() const {
    return m_positions[0] >= 0 &&
           (m_positions[1] >= 0 || m_positions[2] >= 0 || m_positions[3] >= 0);
  }

 private:
  // A header name or key with a NUL byte in it is not read as written: warns,
  // showing it whole, with what becomes of it; true when it held one.
  bool WarnIfNul(const std::string& text, int line, const std::string* column,
                 const char* outcome) const {
    if (!HasNul(text)) return false;
    if (!IsFirstProcess()) return true;  // the first process of a job warns
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s, line %d%s%s: '%s' holds a NUL byte, so %s.\n",
                 m_where.c_str(), line, column ? ", column " : "",
                 column ? column->c_str() : "", VisibleText(text).c_str(), outcome);
    return true;
  }

  void WarnIfOtherColumn(const std::string& name, int line) {
    if (!m_otherColumnsWarned || !IsFirstProcess()) return;  // the first process of a job warns
    for (const std::string& column : m_columns)
      if (name == column) return;
    const std::string names = m_columns[0] + ", " + m_columns[1] + ", " + m_columns[2] +
                              " and " + m_columns[3];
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
                 m_where.c_str(), line, name.c_str(), names.c_str(), meant ? "; '" : "",
                 meant ? meant : "", meant ? "' is likely meant" : "");
  }

  void WarnIfMoreFields(std::size_t fields, int line) {
    if (!m_otherColumnsWarned || fields <= m_header.size() || !IsFirstProcess()) return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %s, line %d has %zu fields, more than the %zu columns its header "
                 "names: its first %zu fields are read by position and the rest are not "
                 "read (a decimal comma splits a number in two: write 1.5, not 1,5).\n",
                 m_where.c_str(), line, fields, m_header.size(), m_header.size());
  }

  void Locate() {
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

  std::vector<std::string> m_columns;
  std::vector<int> m_positions;
  std::vector<std::string> m_header;
  std::string m_where;
  bool m_otherColumnsWarned = false;
};

std::string ReadWholeFile(FILE* file) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  return text;
}

// The key of a map statement: a quoted text, or the characters up to ")"
// without surrounding blanks.
bool SeeKey(const char*& p, std::string& key) {
  ScanWhite(p);
  if (*p == '"') return SeeString(p, key) != 0;
  const char* start = p;
  while (*p && *p != ')' && *p != '\n' && *p != '#') ++p;
  key = TrimRight(std::string(start, p));
  return !key.empty();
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

// Why an override for a name that is no fixed effect of the model sets
// nothing: "'x' is not a fixed effect of the model", or, for a
// residual-error standard deviation, that `option` does not set one.
std::string NotAFixedEffect(const std::string& name, const char* option) {
  const std::string shown = "'" + VisibleText(name) + "'";
  if (IsResidualErrorName(name))
    return shown + " is a residual-error standard deviation, which " + option +
           " does not set (it starts from the model's own initial value)";
  return shown + " is not a fixed effect of the model";
}

// A map(name = key) statement of the /d3 column definitions, and its line.
struct MapStatement {
  std::string name, key;
  int line;
};

// The /d3 column definitions: param(col), low(col), init(col), high(col)
// and map(name = key) statements (a later statement of the first four kinds
// replaces an earlier one). A statement that cannot be read would drop the
// overrides it and those after it give: it ends the run, naming it and its
// line. So do statements without param(), whose records no key ties to a
// fixed effect: the pair would set nothing.
void ReadD3Statements(const std::string& text, const std::string& path,
                      const std::string& dataPath, std::vector<std::string>& columns,
                      std::vector<MapStatement>& maps) {
  static const char* const kColumnWords[4] = {"param", "low", "init", "high"};
  columns.assign(4, "");
  const char* p = text.c_str();
  for (;;) {
    ScanWhite(p);
    if (*p == '\0') break;
    const char* statement = p;
    bool matched = false;
    for (int k = 0; k < 4 && !matched; ++k) {
      p = statement;
      std::string col;
      if (SeeWord(p, kColumnWords[k]) && SeeChar(p, '(') && SeeId(p, col, 1) &&
          SeeChar(p, ')')) {
        columns[k] = col;
        matched = true;
      }
    }
    const int line = ColumnDefinitionLine(text, (size_t)(statement - text.c_str()));
    if (!matched) {
      p = statement;
      std::string name, key;
      if (SeeWord(p, "map") && SeeChar(p, '(') && SeeId(p, name, 0) &&
          (SeeChar(p, '=') || SeeChar(p, '<', '-')) && SeeKey(p, key) && SeeChar(p, ')')) {
        maps.push_back({name, key, line});
        matched = true;
      }
    }
    if (matched) continue;
    const char* end = statement;
    while (*end && *end != '\n' && *end != '\r') ++end;
    std::string shown(statement, end);
    if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: /d3 column definition file '%s', line %d: '%s' cannot be read as one "
                 "of its statements, param(column), low(column), init(column), high(column) "
                 "and map(fixed effect = key).\n",
                 path.c_str(), line, VisibleText(shown).c_str());
    TarvexErrorExit();
  }
  if (!columns[0].empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Error: /d3 column definition file '%s' has no param() statement: no record of "
               "data file '%s' can be tied to a fixed effect, and the pair would set nothing; "
               "write param(<the column of the keys>).\n",
               path.c_str(), dataPath.c_str());
  TarvexErrorExit();
}

[[noreturn]] void RefuseFixefFile(const std::string& path, int err) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: Cannot read the /fixef file '%s': %s\n", path.c_str(),
               std::strerror(err));
  TarvexErrorExit();
}

}  // namespace

void CTarvex::CheckFixefFile() const {
  if (sFixefFile.empty()) return;
  if (const int err = UnreadableFileError(sFixefFile)) RefuseFixefFile(sFixefFile, err);
}

// A file that sets nothing (most often one in another layout, such as that
// of iniest.csv) leaves the model's values; the run goes on, but not without
// a word that says why. A file that cannot be read ends the run.
void CTarvex::ApplyFixefFile() {
  FILE* file = std::fopen(sFixefFile.c_str(), "r");
  if (!file) RefuseFixefFile(sFixefFile, errno);
  bool columnsNamed = false;
  errno = 0;
  const int set = ProcessFixefOverrides(file, &columnsNamed);
  const int readError = StreamReadError(file);
  std::fclose(file);
  if (readError) RefuseFixefFile(sFixefFile, readError);
  if (set > 0 || !IsFirstProcess()) return;
  std::fflush(stdout);
  if (!columnsNamed)
    std::fprintf(stderr,
                 "Warning: /fixef file '%s' sets no initial estimate or bound: it needs a line "
                 "\"## Param, low, init, high\" naming its columns, then a line per fixed effect "
                 "such as \"tvV, 1, 50, 500\".\n",
                 sFixefFile.c_str());
  else
    std::fprintf(stderr,
                 "Warning: /fixef file '%s' sets no initial estimate or bound: none of its lines "
                 "names a fixed effect of the model with a number in its low, init or high "
                 "column; the model's own initial estimates and bounds are used.\n",
                 sFixefFile.c_str());
  std::fflush(stderr);
}

int CTarvex::ProcessFixefOverrides(FILE* file, bool* columnsNamed) {
  const std::string where = "/fixef file '" + sFixefFile + "'";
  OverrideTable table({"Param", "low", "init", "high"}, where);
  int set = 0;
  table.WarnOfOtherColumns();
  table.Read(file, [&](const std::string& name, const ValueCell (&cells)[3], int line) {
    if (IsFixedEffect(name)) {
      WarnOfValueCells(where, line, name, cells);
      set += ApplyOverride(name, cells);
      return;
    }
    if (!IsFirstProcess()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: /fixef file '%s', line %d: %s; the line is ignored.\n",
                 sFixefFile.c_str(), line, NotAFixedEffect(name, "/fixef").c_str());
  });
  if (columnsNamed) *columnsNamed = table.ColumnsNamed();
  return set;
}

void CTarvex::ProcessFixefOverridesNew() {
  FILE* coldefs =
      sColdefsFile3.empty() ? nullptr : std::fopen(sColdefsFile3.c_str(), "r");
  if (!coldefs) {
    std::fprintf(stderr, "Error: Cannot open column definition file '%s'.\n",
                 sColdefsFile3.c_str());
    TarvexErrorExit();
  }
  std::string text = ReadWholeFile(coldefs);
  std::fclose(coldefs);
  text.erase(0, ByteOrderMarkSize(text));
  // A NUL byte would end the statements there, and drop those after it.
  RefuseColumnDefinitionNul(text, sColdefsFile3);

  std::vector<std::string> columns;
  std::vector<MapStatement> maps;
  ReadD3Statements(text, sColdefsFile3, sDataFile3, columns, maps);
  // The records of a pair whose name no fixed effect of the model has set
  // nothing: said once per pair.
  for (const MapStatement& m : maps) {
    if (IsFixedEffect(m.name) || !IsFirstProcess()) continue;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: /d3 column definition file '%s', line %d: map(%s = %s): %s; the "
                 "records of data file '%s' with the key '%s' are ignored.\n",
                 sColdefsFile3.c_str(), m.line, VisibleText(m.name).c_str(),
                 VisibleText(m.key).c_str(), NotAFixedEffect(m.name, "/d3").c_str(),
                 sDataFile3.c_str(), VisibleText(m.key).c_str());
  }

  FILE* data =
      sDataFile3.empty() ? nullptr : std::fopen(sDataFile3.c_str(), "r");
  if (!data) {
    std::fprintf(stderr, "Error: Cannot open data file '%s'.\n",
                 sDataFile3.c_str());
    TarvexErrorExit();
  }
  const std::string where = "/d3 data file '" + sDataFile3 + "'";
  OverrideTable table(columns, where);
  table.Read(data, [&](const std::string& key, const ValueCell (&cells)[3], int line) {
    for (const MapStatement& m : maps) {
      if (m.key != key) continue;
      if (IsFixedEffect(m.name)) {
        WarnOfValueCells(where, line, m.name, cells);
        ApplyOverride(m.name, cells);
      }
      return;
    }
  });
  std::fclose(data);
  // A column a statement names that the file lacks would set none of its
  // values (none at all without the keys) in silence.
  static const char* const kWhat[4] = {
      "The fixed effects' keys (param) are", "The lower bounds (low) are",
      "The initial values (init) are", "The upper bounds (high) are"};
  static const char* const kRole[4] = {" (its keys)", " (its lower bounds)",
                                       " (its initial values)", " (its upper bounds)"};
  for (size_t k = 0; k < 4; ++k)
    if (!columns[k].empty())
      RefuseIfNoColumn(sDataFile3, table.Position(k), columns[k], kWhat[k], kRole[k]);
}

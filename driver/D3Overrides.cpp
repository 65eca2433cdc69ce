// The /d3 pair: a column-definition file whose statements name the columns
// of a data file (param(), low(), init(), high()) and tie the keys of its
// records to fixed effects (map(name = key)), and that data file. Each
// record sets the values of the fixed effect its key is mapped to.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/EdgeMarks.h"
#include "data/InputChecks.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/OverrideTable.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

std::string ReadWholeFile(FILE* file) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// The key of a map statement: a quoted text, or the characters up to ")"
// without surrounding blanks.
bool SeeKey(const char*& p, std::string& key) {
  ScanWhite(p);
  if (*p == '"') return SeeString(p, key) != 0;
  const char* start = p;
  while (*p && *p != ')' && *p != '\n' && *p != '#') ++p;
  key.assign(start, p);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  return !key.empty();
}

// A map(name = key) statement of the /d3 column definitions, and its line;
// `used` once a record of its key set its fixed effect.
struct MapStatement {
  std::string name, key;
  int line;
  bool used = false;
};

// The run ends with the first process's message (every process of a job
// reads the same files and ends alike).
[[noreturn]] void EndRun(const std::string& line) {
  if (!IsFirstProcess()) AwaitEndOfFirstProcess();
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", line.c_str());
  TarvexErrorExit();
}

// The /d3 column definitions: param(col), low(col), init(col), high(col)
// and map(name = key) statements. A statement that cannot be read would
// drop the overrides it and those after it give: it ends the run, naming it
// and its line. So do statements without param(), whose records no key ties
// to a fixed effect (the pair would set nothing). A later statement of one
// of the four kinds replaces an earlier one, as stored pairs may rely on:
// said, with the column no longer read; the same statement again is read
// once, and said too.
void ReadD3Statements(const std::string& text, const std::string& path,
                      const std::string& dataPath, std::vector<std::string>& columns,
                      std::vector<MapStatement>& maps) {
  static const char* const kColumnWords[4] = {"param", "low", "init", "high"};
  static const char* const kTakes[4] = {"the keys of its records", "its lower bounds",
                                        "its initial values", "its upper bounds"};
  const std::string shownPath = VisibleText(path);
  const std::string where = "/d3 column definition file '" + shownPath + "', line ";
  columns.assign(4, "");
  int lineOf[4] = {0, 0, 0, 0};  // of the statement in force
  const char* p = text.c_str();
  for (;;) {
    ScanWhite(p);
    if (*p == '\0') break;
    const char* statement = p;
    const int line = ColumnDefinitionLine(text, (size_t)(statement - text.c_str()));
    bool matched = false;
    for (int k = 0; k < 4 && !matched; ++k) {
      p = statement;
      std::string col;
      if (!(SeeWord(p, kColumnWords[k]) && SeeChar(p, '(') && SeeId(p, col, 1) &&
            SeeChar(p, ')')))
        continue;
      matched = true;
      const std::string shown = std::string(kColumnWords[k]) + "(" + VisibleText(col) + ")";
      // The first process of a job warns.
      if (lineOf[k] > 0 && col != columns[k] && IsFirstProcess()) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "Warning: %s%d: %s is a second %s() statement: the pair takes %s from one "
                     "column, and this one replaces the one before it (line %d: %s(%s)), whose "
                     "column is not read.\n",
                     where.c_str(), line, shown.c_str(), kColumnWords[k], kTakes[k], lineOf[k],
                     kColumnWords[k], VisibleText(columns[k]).c_str());
      } else if (lineOf[k] > 0 && IsFirstProcess()) {
        std::fflush(stdout);
        std::fprintf(stderr, "Warning: %s%d: %s repeats the %s() statement of line %d; it is "
                             "read once.\n",
                     where.c_str(), line, shown.c_str(), kColumnWords[k], lineOf[k]);
      }
      columns[k] = col;
      lineOf[k] = line;
    }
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
    EndRun(where + std::to_string(line) + ": '" + VisibleText(shown) +
           "' cannot be read as one of its statements, param(column), low(column), "
           "init(column), high(column) and map(fixed effect = key).");
  }
  if (columns[0].empty())
    EndRun("/d3 column definition file '" + shownPath +
           "' has no param() statement: no record of data file '" + VisibleText(dataPath) +
           "' can be tied to a fixed effect, and the pair would set nothing; write "
           "param(<the column of the keys>).");
}

// "map(name = key)", shown as its writer wrote it (but for the arrow).
std::string MapText(const MapStatement& m) {
  return "map(" + VisibleText(m.name) + " = " + VisibleText(m.key) + ")";
}

// The first map() of each key ties its records to a fixed effect; a later
// one of the same key sets nothing. Returns the index of the map() a key
// goes to, -1 when none has it.
int MapOfKey(const std::vector<MapStatement>& maps, const std::string& key) {
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i].key == key) return static_cast<int>(i);
  return -1;
}

}  // namespace

void CTarvex::ProcessFixefOverridesNew() {
  const std::string coldefsShown = VisibleText(sColdefsFile3);
  const std::string dataShown = VisibleText(sDataFile3);
  FILE* coldefs = sColdefsFile3.empty() ? nullptr : std::fopen(sColdefsFile3.c_str(), "r");
  if (!coldefs) EndRun("Cannot open column definition file '" + coldefsShown + "'.");
  std::string text = ReadWholeFile(coldefs);
  std::fclose(coldefs);
  // Read as the dataset's column definitions are: a CR alone ends a line
  // (and a comment) there too; a NUL byte would end the statements early.
  PrepareColumnDefinitionText(text, sColdefsFile3);

  std::vector<std::string> columns;
  std::vector<MapStatement> maps;
  ReadD3Statements(text, sColdefsFile3, sDataFile3, columns, maps);
  const std::string mapsAt = "/d3 column definition file '" + coldefsShown + "', line ";
  const bool warns = IsFirstProcess();  // the first process of a job warns
  // The records of a pair whose name no fixed effect of the model has set
  // nothing, nor do those of a key that an earlier pair has: said once per
  // pair.
  for (size_t i = 0; i < maps.size() && warns; ++i) {
    const MapStatement& m = maps[i];
    const MapStatement& first = maps[MapOfKey(maps, m.key)];
    std::fflush(stdout);
    if (&first != &m) {
      if (first.name == m.name)
        std::fprintf(stderr, "Warning: %s%d: %s repeats the map() of line %d; it is read once.\n",
                     mapsAt.c_str(), m.line, MapText(m).c_str(), first.line);
      else
        std::fprintf(stderr,
                     "Warning: %s%d: %s repeats the key '%s' of %s on line %d, and the records "
                     "of a key go to the first map() of it: they set %s, not %s.\n",
                     mapsAt.c_str(), m.line, MapText(m).c_str(), VisibleText(m.key).c_str(),
                     MapText(first).c_str(), first.line, VisibleText(first.name).c_str(),
                     VisibleText(m.name).c_str());
      continue;
    }
    if (IsFixedEffect(m.name)) continue;
    std::fprintf(stderr,
                 "Warning: %s%d: %s: %s; the records of data file '%s' with the key '%s' are "
                 "ignored.\n",
                 mapsAt.c_str(), m.line, MapText(m).c_str(),
                 NotAFixedEffect(m.name, "/d3").c_str(), dataShown.c_str(),
                 VisibleText(m.key).c_str());
  }

  std::unique_ptr<FILE, int (*)(FILE*)> data(
      sDataFile3.empty() ? nullptr : std::fopen(sDataFile3.c_str(), "r"), std::fclose);
  if (!data) EndRun("Cannot open data file '" + dataShown + "'.");
  const std::string where = "/d3 data file '" + dataShown + "'";
  OverrideTable table(columns, where);
  OverrideRepeats repeats(where);
  table.Read(data.get(), [&](const std::string& key, const ValueCells& cells, int line) {
    const int index = MapOfKey(maps, key);
    if (index < 0) {
      // A key written as a map() key with a stray character: its values
      // would be lost.
      for (const MapStatement& m : maps)
        if (DifferOnlyByEdgeMarks(key, m.key))
          RefuseOverrideLine(where, line,
                             "no map() of column definition file '" + coldefsShown +
                                 "' has the key '" + VisibleText(key) + "'; " + MapText(m) +
                                 " (line " + std::to_string(m.line) + ") has '" +
                                 VisibleText(m.key) + "', which differs from it only by " +
                                 EdgeMarksWords(key, m.key) + ", so the line would set nothing");
      // A record no map() ties to a fixed effect sets nothing; a key that is
      // itself a fixed effect's name reads as if it set it.
      if (!warns) return;
      const std::string hint =
          IsFixedEffect(key) ? "; a key that names a fixed effect sets it only through a "
                               "map() such as map(" + VisibleText(key) + " = " +
                                   VisibleText(key) + ")"
                             : "";
      std::fflush(stdout);
      std::fprintf(stderr,
                   "Warning: %s, line %d: no map() of column definition file '%s' has the key "
                   "'%s', so the line is ignored%s.\n",
                   where.c_str(), line, coldefsShown.c_str(), VisibleText(key).c_str(),
                   hint.c_str());
      return;
    }
    MapStatement& m = maps[index];
    m.used = true;
    if (!IsFixedEffect(m.name)) return;  // said with its map()
    WarnOfValueCells(where, line, m.name, cells);
    repeats.Note(m.name, VisibleText(m.name) + " (key '" + VisibleText(key) + "')", line, cells);
    ApplyOverride(m.name, cells, where + ", line " + std::to_string(line));
  });
  data.reset();
  // A column a statement names that the file lacks would set none of its
  // values (none at all without the keys) in silence.
  static const char* const kWhat[4] = {
      "The fixed effects' keys (param) are", "The lower bounds (low) are",
      "The initial values (init) are", "The upper bounds (high) are"};
  static const char* const kRole[4] = {" (its keys)", " (its lower bounds)",
                                       " (its initial values)", " (its upper bounds)"};
  for (size_t k = 0; k < 4; ++k)
    if (!columns[k].empty())
      RefuseIfNoColumn(sDataFile3, table.Position(k), columns[k], kWhat[k], kRole[k],
                       table.MissingColumnNote(columns[k]));
  // A pair whose key no record carries sets nothing: its fixed effect keeps
  // the values it had.
  for (const MapStatement& m : maps) {
    if (m.used || !warns || &maps[MapOfKey(maps, m.key)] != &m || !IsFixedEffect(m.name))
      continue;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %s%d: %s: no record of data file '%s' has the key '%s', so %s keeps "
                 "its initial value and bounds.\n",
                 mapsAt.c_str(), m.line, MapText(m).c_str(), dataShown.c_str(),
                 VisibleText(m.key).c_str(), VisibleText(m.name).c_str());
  }
}

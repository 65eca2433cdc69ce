// Checks of a column-definition statement once it has been read whole: a
// second statement of a kind a dataset reads once, and a carry() row filter,
// which nothing applies.
#include <cstdio>
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/ColumnMapping.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace coldef {

namespace {

// A kind a dataset reads from its first statement alone: the keyword, what
// the dataset takes from it, and a key that holds everything the statement
// says (two statements with equal keys say the same).
struct OnceKind {
  const char* keyword;
  const char* takes;
  std::string key;
};

std::string PairsKey(const NameNumberPairs& pairs) {
  std::string key;
  char number[40];
  for (const auto& p : pairs) {
    std::snprintf(number, sizeof number, "%.17g", p->dNumber);
    key += '\x1f' + p->sName + '=' + number;
  }
  return key;
}

bool KindReadOnce(const CColumnMapping& m, OnceKind& kind) {
  char range[80];
  if (const auto* id = MappingAs<CColumnMappingId>(&m)) {
    kind = {"id", "its subject ids", ""};
    for (const std::string& name : id->colNames) kind.key += name + '\x1f';
  } else if (const auto* d = MappingAs<CColumnMappingDate>(&m)) {
    kind = {"date", "its dates", d->sColName + '\x1f' + d->sFormat + '\x1f' +
                                     std::to_string(d->iBaseYear)};
  } else if (const auto* t = MappingAs<CColumnMappingTime>(&m)) {
    kind = {"time", "its times", t->sColName};
  } else if (const auto* mdv = MappingAs<CColumnMappingMDV>(&m)) {
    kind = {"mdv", "its MDV flags", mdv->sColName + PairsKey(mdv->pairs)};
  } else if (const auto* r = MappingAs<CColumnMappingReset>(&m)) {
    std::snprintf(range, sizeof range, "\x1f%.17g\x1f%.17g", r->dLow, r->dHigh);
    kind = {"reset", "its resets", r->sColName + range};
  } else if (const auto* ss = MappingAs<CColumnMappingSSCol>(&m)) {
    kind = {"sscol", "its steady-state flags", ss->sColName};
  } else if (const auto* off = MappingAs<CColumnMappingSSOffCol>(&m)) {
    kind = {"ssoffcol", "its steady-state offsets", off->sColName};
  } else if (const auto* ii = MappingAs<CColumnMappingIICol>(&m)) {
    kind = {"iicol", "its interdose intervals", ii->sColName};
  } else {
    return false;
  }
  return true;
}

// The statement as written, its blanks and line ends each run made one
// blank, control characters shown as escapes, shortened when long.
std::string Shown(const std::string& text, size_t start, size_t end) {
  std::string shown;
  for (size_t i = start; i < end && i < text.size(); ++i) {
    const char c = text[i];
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) shown += c;
    else if (!shown.empty() && shown.back() != ' ') shown += ' ';
  }
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  return VisibleText(shown);
}

// A dataset reads its id columns, time, date, MDV flags, resets and
// steady-state columns from the first statement of each kind: a second one
// that says something else would be dropped, and the run would read other
// subjects, times or observations than written (an error); one that says
// the same changes nothing, and is warned.
bool CheckReadOnce(CReadData& rd, const std::string& text, size_t start, size_t end,
                   const CColumnMapping& m, FirstStatements& first) {
  OnceKind kind;
  if (!KindReadOnce(m, kind)) return true;
  const std::string shown = Shown(text, start, end);
  const auto seen = first.find(m.GetType());
  if (seen == first.end()) {
    first.emplace(m.GetType(), FirstStatement{start, shown, kind.key});
    return true;
  }
  const int firstLine = ColumnDefinitionLine(text, seen->second.offset);
  if (seen->second.key != kind.key) {
    rd.SetErrAt(text.c_str() + start,
                shown + " is a second " + kind.keyword + "() statement: a dataset takes " +
                    kind.takes + " from one statement, and the first (line " +
                    std::to_string(firstLine) + ": " + seen->second.shown +
                    ") would be read in its place; keep the one meant");
    return false;
  }
  if (IsFirstProcess())  // the first process of a job warns
    std::fprintf(stderr,
                 "Warning: column definition file '%s', line %d: %s repeats the %s() "
                 "statement of line %d; it is read once.\n",
                 VisibleText(rd.sColDefFileName).c_str(), ColumnDefinitionLine(text, start),
                 shown.c_str(),
                 kind.keyword, firstLine);
  return true;
}

// The row filter a carry() item may be written with is read, but the values
// carried are each subject's first, from whichever row holds one: said, so
// that IdCarry.csv is not taken for the filtered values.
void WarnOfCarryFilter(const CReadData& rd, const std::string& text, size_t start,
                       const CColumnMapping& m) {
  const auto* c = MappingAs<CColumnMappingCarry>(&m);
  if (!c || c->filter.sColName.empty() || !IsFirstProcess()) return;
  const std::string column = VisibleText(c->sColName);
  const std::string filterColumn = VisibleText(c->filter.sColName);
  std::fprintf(stderr,
               "Warning: column definition file '%s', line %d: carry(%s (%s = \"%s\")) has a "
               "row filter, which carry() does not use: IdCarry.csv and IniCarry.txt take each "
               "subject's first value of %s, whatever its %s.\n",
               VisibleText(rd.sColDefFileName).c_str(), ColumnDefinitionLine(text, start),
               column.c_str(),
               filterColumn.c_str(), VisibleText(c->filter.sValue).c_str(), column.c_str(),
               filterColumn.c_str());
}

}  // namespace

bool CheckStatementRead(CReadData& rd, const std::string& text, size_t start, size_t end,
                        size_t firstMapping, FirstStatements& first) {
  // A statement that stored an error is reported as such, and alone.
  if (rd.IsErrSet()) return true;
  for (size_t k = firstMapping; k < rd.colmaps.size(); ++k) {
    if (!CheckReadOnce(rd, text, start, end, *rd.colmaps[k], first)) return false;
    WarnOfCarryFilter(rd, text, start, *rd.colmaps[k]);
    if (auto* o = MappingAs<CColumnMappingObservation>(rd.colmaps[k].get()))
      o->sStatement = Shown(text, start, end) + " in column definition file '" +
                      VisibleText(rd.sColDefFileName) + "', line " +
                      std::to_string(ColumnDefinitionLine(text, start));
  }
  return true;
}

}  // namespace coldef

// Mapped columns the data file lacks, the missing id column, and a model
// with dose points whose data give no dose.
#include "data/InputChecks.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ModelAPI.h"
#include "data/DataBuffer.h"
#include "data/ReadData.h"
#include "data/SeparatorNotes.h"
#include "data/StatementText.h"
#include "data/TimeCells.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "eval/EventStream.h"
#include "mutil/MissingValue.h"

namespace {

// "  data file 'x' has no column 'C'" and the note, then the end of the run.
[[noreturn]] void NoColumnInFile(const std::string& dataFile, const std::string& column,
                                 const char* role, const std::string& note) {
  std::fprintf(stderr, "  data file '%s' has no column '%s'%s%s\n", VisibleText(dataFile).c_str(),
               VisibleText(column).c_str(), role, note.c_str());
  TarvexErrorExit();
}

// "  data file 'x' has no column 'C'" (with the note when the file has no
// names line), then the end of the run. When the names line shows a
// separator the reader does not know, that is said instead: the column is
// there, only not read as one.
[[noreturn]] void NoColumn(const CReadData& rd, const std::string& column,
                           const char* role) {
  const std::string separator = UnknownSeparatorNote(rd);
  if (!separator.empty()) {
    std::fprintf(stderr, "%s\n", separator.c_str());
    TarvexErrorExit();
  }
  const std::string names = MissingColumnNote(rd, column);
  NoColumnInFile(rd.sFileName, column, role,
                 NoNamesLineNote(rd) + (names.empty() ? "" : "\n" + names));
}

}  // namespace

void RefuseIfNoColumn(const CReadData& rd, int col, const std::string& column,
                      const char* what, const char* role) {
  if (col >= 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s not mapped to an existing column.\n", what);
  NoColumn(rd, column, role);
}

void RefuseIfNoColumn(const std::string& dataFile, int col, const std::string& column,
                      const char* what, const char* role, const std::string& note) {
  if (col >= 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s not mapped to an existing column.\n", what);
  NoColumnInFile(dataFile, column, role, note.empty() ? "" : "\n" + note);
}

void NoteRowsOutOfOrder(const CTarvex& run, const CReadData* rd, int row,
                        const CReadData* otherRd, int otherRow) {
  // A time or date cell read otherwise than written is the likelier cause,
  // and sorting would not mend it.
  bool cellNamed = false;
  for (const auto& [d, r] : {std::make_pair(rd, row), std::make_pair(otherRd, otherRow)}) {
    if (!d) continue;
    const std::string cell = RowTimeCellDeparture(*d, r);
    if (cell.empty()) continue;
    std::fprintf(stderr, "  (not rows out of order: data file '%s', %s)\n",
                 VisibleText(d->sFileName).c_str(), cell.c_str());
    cellNamed = true;
  }
  if (!cellNamed && !run.bSortInput)
    std::fputs(
        "  (rows out of time order within a subject: /sort sorts each subject's rows by time)\n",
        stderr);
}

RowPlace CurrentRowPlace(const CTarvex& run) {
  const CReadData* rd = run.getRD();
  return RowPlace{rd, rd ? rd->iCurRow : -1};
}

void NoteRowPlace(const RowPlace& place) {
  if (!place.rd || place.row < 0 || place.row >= place.rd->nRow) return;
  std::fprintf(stderr, "  in data file '%s', line %d\n", VisibleText(place.rd->sFileName).c_str(),
               place.rd->RowLine(place.row));
}

std::string RowTimeWords(const CReadData& rd, int r, double hours) {
  int timeCol = -1, dateCol = -1;
  for (const auto& m : rd.colmaps) {
    if (const auto* t = MappingAs<CColumnMappingTime>(m.get())) timeCol = t->iCol;
    if (const auto* d = MappingAs<CColumnMappingDate>(m.get())) dateCol = d->iCol;
  }
  auto cell = [&](int col) {
    if (r < 0 || r >= rd.nRow || col < 0 || col >= rd.nCol) return std::string();
    const std::string text(rd.cellText[(size_t)r * rd.nCol + col]);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  const std::string date = cell(dateCol), time = cell(timeCol);
  char number[32];
  std::snprintf(number, sizeof number, "%g", hours);
  char* end = nullptr;
  const bool plain = !time.empty() && (std::strtod(time.c_str(), &end), *end == '\0');
  if (date.empty() && (time.empty() || plain)) return number;
  return VisibleText(date.empty() ? time : time.empty() ? date : date + " " + time);
}

std::string NoNamesLineNote(const CReadData& rd) {
  if (!rd.sHeaderLine.empty()) return "";
  std::string first = rd.sFirstRowText;
  if (first.size() > 120) first = first.substr(0, 120) + "...";
  const std::string line = rd.rowLine.empty() ? "" : std::to_string(rd.rowLine[0]);
  return "\n  data file '" + VisibleText(rd.sFileName) +
         "' has no names line (a line that begins with \"##\"), so its columns "
         "have no names;\n  its first data row, line " + line + ", is: " + first +
         "\n  (write \"##\" before the column names to make that line the names line)";
}

namespace {

// A statement of one column whose values give doses, observations or new
// starts (and, for ss() and addl(), the columns its block reads): a column
// the data lack is refused, naming what the statement maps. Nothing for a
// mapping of another kind.
template <class M>
void RefuseColumnOf(const CReadData& rd, const CColumnMapping* m, const char* what,
                    const char* role) {
  const M* s = MappingAs<M>(m);
  if (!s) return;
  RefuseIfNoColumn(rd, s->iCol, s->sColName, what, role);
  if constexpr (std::is_same_v<M, CColumnMappingSteadyState> ||
                std::is_same_v<M, CColumnMappingADDL>)
    for (const std::string& name : statementtext::ColumnsRead(rd, s->sOpText))
      RefuseIfNoColumn(rd, rd.ColNameIndex(name.c_str(), 1), name, what,
                       " (read by its block)");
}

// The statements of one column whose values give doses, observations or new
// starts, each with what its refusal calls what it maps and its column.
struct SingleColumnStatement {
  void (*refuse)(const CReadData&, const CColumnMapping*, const char*, const char*);
  const char* what;
  const char* role;
};
const SingleColumnStatement kSingleColumnStatements[] = {
    // Without its column every row with an observation cell would be taken
    // as an observation, those the flags leave out included.
    {RefuseColumnOf<CColumnMappingMDV>, "The MDV flags (mdv) are", " (its MDV flags)"},
    // Without its column no row would start its subject afresh.
    {RefuseColumnOf<CColumnMappingReset>, "The resets (reset) are", " (its reset values)"},
    // Without these the steady states, additional doses, intervals and
    // offsets they give would be left out, or (a column of a block) every
    // value read as the missing-value marker: a fit of other doses.
    {RefuseColumnOf<CColumnMappingSteadyState>, "The steady-state doses (ss) are",
     " (its steady-state flags)"},
    {RefuseColumnOf<CColumnMappingADDL>, "The additional doses (addl) are",
     " (its counts of additional doses)"},
    {RefuseColumnOf<CColumnMappingSSCol>, "The steady-state flags (sscol) are",
     " (its steady-state flags)"},
    {RefuseColumnOf<CColumnMappingSSOffCol>, "The steady-state offsets (ssoffcol) are",
     " (its steady-state offsets)"},
    {RefuseColumnOf<CColumnMappingIICol>, "The interdose intervals (iicol) are",
     " (its interdose intervals)"},
    {RefuseColumnOf<CColumnMappingADDLCol>, "The additional-dose counts (addlcol) are",
     " (its counts of additional doses)"},
};

}  // namespace

void RefuseMappingsWithoutColumns(const CReadData& rd, bool mainDataset) {
  // A row filter whose column is missing passes every row: the statement
  // would then take the values of rows it was written to leave out.
  auto noFilterColumn = [](const CFilter& f) {
    return !f.sColName.empty() && f.iCol < 0;
  };
  for (const auto& m : rd.colmaps) {
    for (const SingleColumnStatement& statement : kSingleColumnStatements)
      statement.refuse(rd, m.get(), statement.what, statement.role);
    if (const auto* c = MappingAs<CColumnMappingCovariate>(m.get())) {
      if (c->iCol >= 0 && !noFilterColumn(c->filter)) continue;
      std::fprintf(stderr, "Error: Covariate %s is not mapped to an existing column.\n",
                   VisibleText(c->sCovName).c_str());
      if (c->iCol < 0) NoColumn(rd, c->sColName, "");
      NoColumn(rd, c->filter.sColName, " (its row filter)");
    } else if (const auto* o = MappingAs<CColumnMappingObservation>(m.get())) {
      // Without its BQL column every censored value would be taken for a
      // measured one.
      const bool noBql = !o->sBQLColName.empty() && o->iBQLCol < 0;
      if (o->iCol >= 0 && !noBql && !noFilterColumn(o->filter)) continue;
      std::fprintf(stderr, "Error: Observation %s is not mapped to an existing column.\n",
                   VisibleText(o->sObsName).c_str());
      if (o->iCol < 0) NoColumn(rd, o->sColName, "");
      if (noBql) NoColumn(rd, o->sBQLColName, " (its BQL flags)");
      NoColumn(rd, o->filter.sColName, " (its row filter)");
    } else if (const auto* e = MappingAs<CColumnMappingEvent>(m.get())) {
      // An event column the data lack would give none of its rows: a fit
      // of the other rows alone, as for an observation column.
      for (size_t i = 0; i < e->iCols.size() && i < e->eventNames.size(); ++i) {
        if (e->iCols[i] >= 0) continue;
        std::fprintf(stderr, "Error: Event %s is not mapped to an existing column.\n",
                     VisibleText(e->eventNames[i]).c_str());
        NoColumn(rd, e->colNames[i], "");
      }
      if (!noFilterColumn(e->filter)) continue;
      std::fprintf(stderr, "Error: Event %s is not mapped to an existing column.\n",
                   e->eventNames.empty() ? "" : VisibleText(e->eventNames[0]).c_str());
      NoColumn(rd, e->filter.sColName, " (its row filter)");
    } else if (const auto* id = MappingAs<CColumnMappingId>(m.get())) {
      // Without an id column the rows of subjects it tells apart would be
      // read as one subject's, and the rows of a dosing or parameters
      // dataset as every subject's. The main dataset without its innermost
      // id column is refused on its own (RefuseMissingIdColumn).
      if (mainDataset && rd.iIdCol[4] < 0) continue;
      for (size_t i = 0; i < id->colNames.size(); ++i)
        RefuseIfNoColumn(rd, i < id->iCols.size() ? id->iCols[i] : -1, id->colNames[i],
                         "The subject ids (id) are", " (its ids)");
    } else if (const auto* d = MappingAs<CColumnMappingDosepoint>(m.get())) {
      // Without its amount column a dose statement gives no dose, and
      // without its rate or duration column an infusion becomes a bolus.
      const bool noAmount = d->iAmountCol < 0;
      const bool noRate = !d->sRateColName.empty() && d->iRateCol < 0;
      if (!noAmount && !noRate && !noFilterColumn(d->filter)) continue;
      std::fprintf(stderr, "Error: Dose point %s is not mapped to an existing column.\n",
                   VisibleText(d->sDoseName).c_str());
      if (noAmount) NoColumn(rd, d->sAmountColName, " (its amounts)");
      if (noRate)
        NoColumn(rd, d->sRateColName, d->bDuration ? " (its durations)" : " (its rates)");
      NoColumn(rd, d->filter.sColName, " (its row filter)");
    }
  }
}

void WarnOfCarriedColumnsMissing(const CReadData& rd) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (const auto& m : rd.colmaps) {
    const auto* c = MappingAs<CColumnMappingCarry>(m.get());
    if (!c || c->iCol >= 0) continue;
    std::fprintf(stderr,
                 "Warning: carry(%s): data file '%s' has no column '%s', so no value of it is "
                 "carried to IdCarry.csv and IniCarry.txt.\n",
                 VisibleText(c->sColName).c_str(), VisibleText(rd.sFileName).c_str(),
                 VisibleText(c->sColName).c_str());
  }
}

void WarnNegativeDoseAmounts(const CReadData& rd) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (const auto& m : rd.colmaps) {
    const auto* d = MappingAs<CColumnMappingDosepoint>(m.get());
    if (!d || d->iAmountCol < 0 || d->iAmountCol >= rd.nCol) continue;
    const CFilter& f = d->filter;
    const bool filtered = f.iCol >= 0 && f.iCol < rd.nCol && !f.sValue.empty();
    int first = -1, count = 0;
    for (int r = 0; r < rd.nRow; ++r) {
      const size_t base = (size_t)r * rd.nCol;
      if (filtered && rd.cellText[base + f.iCol] != f.sValue) continue;
      const double amount = rd.data[base + d->iAmountCol];
      if (amount == MISSING_VALUE || !(amount < 0)) continue;
      if (first < 0) first = r;
      ++count;
    }
    if (first < 0) continue;
    const size_t cell = (size_t)first * rd.nCol + d->iAmountCol;
    std::string later;
    if (count > 1)
      later = " (" + std::to_string(count - 1) + " later " + (count > 2 ? "rows" : "row") +
              " of the column also " + (count > 2 ? "hold" : "holds") +
              " a negative amount for it)";
    std::fprintf(stderr,
                 "Warning: Data file '%s', line %d, column %s: the dose amount '%s' "
                 "into %s is negative; the run uses it as it stands, a dose that "
                 "takes drug out of %s%s.\n",
                 VisibleText(rd.sFileName).c_str(), rd.RowLine(first),
                 VisibleText(d->sAmountColName).c_str(),
                 VisibleText(rd.cellText[cell]).c_str(), VisibleText(d->sDoseName).c_str(),
                 VisibleText(d->sDoseName).c_str(),
                 later.c_str());
  }
}

bool IsCaseOnlyMappingDeferred(const CReadData& rd, const CColumnMappingCovariate& c) {
  if (c.sCaseOnlyProblem.empty()) return false;
  for (const auto& m : rd.colmaps) {
    const auto* other = MappingAs<CColumnMappingCovariate>(m.get());
    if (other && other->sCaseOnlyProblem.empty() &&
        strcasecmp(other->sCovName.c_str(), c.sCovName.c_str()) == 0 &&
        GetCovariateNumber(other->sCovName.c_str()) >= 0)
      return false;
  }
  return true;
}

void RefuseCaseOnlyCovariates(const CTarvex& run, const std::vector<std::string>& covNames,
                              const std::vector<unsigned short>& covCounts) {
  for (const CReadData* rd : {&run.rd1, &run.rd2, &run.rd4})
    for (const auto& m : rd->colmaps) {
      const auto* c = MappingAs<CColumnMappingCovariate>(m.get());
      if (!c || !IsCaseOnlyMappingDeferred(*rd, *c)) continue;
      for (size_t k = 0; k < covNames.size(); ++k) {
        if (strcasecmp(covNames[k].c_str(), c->sCovName.c_str()) != 0) continue;
        if (k < covCounts.size() && covCounts[k] > 0) {
          if (IsFirstProcess())
            std::fprintf(stderr, "Warning: covariate '%s' undefined\n",
                         VisibleText(c->sCovName).c_str());
        } else {
          std::fflush(stdout);
          std::fprintf(stderr, "Error: %s\n", c->sCaseOnlyProblem.c_str());
          TarvexErrorExit();
        }
        break;
      }
    }
}

void RefuseTimeWithoutColumn(const CReadData& rd) {
  if (rd.nRow == 0) return;
  for (const auto& m : rd.colmaps) {
    // Without its column every row would be at time 0 (or on day 0).
    if (const auto* t = MappingAs<CColumnMappingTime>(m.get()))
      RefuseIfNoColumn(rd, t->iCol, t->sColName, "The time is", " (its times)");
    else if (const auto* d = MappingAs<CColumnMappingDate>(m.get()))
      RefuseIfNoColumn(rd, d->iCol, d->sColName, "The date is", " (its dates)");
  }
}

namespace {

const char kNoIdColumn[] = "Error: Must have an ID column in primary dataset\n";

// The file's first bytes (enough to tell what it holds); empty when it
// cannot be read.
std::string FileStart(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[8192];
    size_t n;
    while (text.size() < (1u << 20) && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

void RefuseColumnDefinitionsWithoutId(const CReadData& rd, const std::string& dataFile) {
  for (const auto& m : rd.colmaps)
    if (MappingAs<CColumnMappingId>(m.get())) return;
  std::fputs(kNoIdColumn, stderr);
  const std::string& coldefs = rd.sColDefFileName;
  const bool empty =
      FileStart(coldefs).find_first_not_of(" \t\r\n\f\v") == std::string::npos;
  std::fprintf(stderr, "  column definition file '%s' %s\n", VisibleText(coldefs).c_str(),
               empty ? "is empty" : "has no id(...) statement");
  if (CReadData::TextMapsAnId(FileStart(dataFile)))
    std::fprintf(stderr,
                 "  data file '%s' holds column definitions: the two files look swapped (the "
                 "column-definition file comes first: ... %s %s)\n",
                 VisibleText(dataFile).c_str(), VisibleText(dataFile).c_str(),
                 VisibleText(coldefs).c_str());
  TarvexErrorExit();
}

void RefuseMissingIdColumn(const CReadData& rd) {
  std::fputs(kNoIdColumn, stderr);
  for (const auto& m : rd.colmaps) {
    const auto* id = MappingAs<CColumnMappingId>(m.get());
    if (!id) continue;
    for (size_t i = 0; i < id->colNames.size(); ++i)
      if (i >= id->iCols.size() || id->iCols[i] < 0) NoColumn(rd, id->colNames[i], "");
  }
  TarvexErrorExit();
}

namespace {

// The ids of the subjects of stream 1 that hold observations but no dose,
// in stream order, each once (a subject whose rows come back after other
// subjects' is read as two, both of which may lack a dose); `anyDose` tells
// whether any subject is dosed.
std::vector<std::array<int, 5>> UndosedSubjects(const DataBuffer& stream, bool& anySubject,
                                                bool& anyDose) {
  std::vector<std::array<int, 5>> undosed;
  std::set<std::array<int, 5>> named;
  anySubject = anyDose = false;
  std::array<int, 5> ids = {-1, -1, -1, -1, -1};
  bool dosed = false, observed = false;
  auto endSubject = [&]() {
    if (anySubject && observed && !dosed && named.insert(ids).second) undosed.push_back(ids);
    dosed = observed = false;
  };
  const unsigned char* p = stream.byteBuf;
  const unsigned char* const end = p + stream.nBytes;
  while (p < end && *p != OP_END) {
    const int op = *p++;
    if (op >= BOLUS1 && op <= INF2) dosed = anyDose = true;
    if (op == OBS || op == OBS_BQL || op == EVENT) observed = true;
    if (OpIsIdRecord(op)) {
      if (op == ID5) endSubject();
      ids[op - ID1] = StreamReadInt(p);
      if (op == ID5) anySubject = true;
    }
    p = StreamSkipOperands(op, p);
  }
  endSubject();
  return undosed;
}

// Subjects named one by one before the rest are only counted.
const size_t kUndosedNamed = 10;

}  // namespace

void WarnWhenDosesAreMissing(const CTarvex& run) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  const int nDosePoints = GetNumCompartments();
  if (nDosePoints <= 0 || !run.stream1.byteBuf) return;
  bool anySubject = false, anyDose = false;
  const std::vector<std::array<int, 5>> undosed =
      UndosedSubjects(run.stream1, anySubject, anyDose);
  if (!anySubject) return;
  if (anyDose) {
    // Where other subjects are dosed, an undosed subject with observations
    // is usually a dose row lost from the data: its predictions stay at
    // the model's baseline (for many models 0), which can make its
    // likelihood unusable.
    for (size_t i = 0; i < undosed.size() && i < kUndosedNamed; ++i)
      std::fprintf(stderr,
                   "Warning: %s has observations but no dose, while other "
                   "subjects have doses; check its dose rows in data file "
                   "'%s'.\n",
                   SubjectWords(undosed[i].data()).c_str(), VisibleText(run.sDataFile1).c_str());
    if (undosed.size() > kUndosedNamed)
      std::fprintf(stderr,
                   "Warning: %zu more subjects have observations but no dose.\n",
                   undosed.size() - kUndosedNamed);
    return;
  }
  std::string names;
  std::vector<char> name(4097);
  for (int i = 0; i < nDosePoints && i < 5; ++i) {
    name[0] = '\0';
    GetCompartmentName(&i, name.data());
    name.back() = '\0';
    names += (i ? ", " : "") + std::string(name.data());
  }
  if (nDosePoints > 5) names += ", ...";
  std::string files = "data file '" + VisibleText(run.sDataFile1) + "' gives";
  if (run.rd2.nRow > 0)
    files = "data files '" + VisibleText(run.sDataFile1) + "' and '" +
            VisibleText(run.sDataFile2) + "' give";
  std::fprintf(stderr,
               "Warning: the model has dose points (%s) but %s no dose at "
               "all; check the dose statements of the column definitions and "
               "the amount column.\n",
               names.c_str(), files.c_str());
}

std::string SubjectWords(const int ids[5]) {
  std::string words;
  for (int k = 0; k < 5; ++k) {
    if (ids[k] < 0) continue;
    words += std::string(words.empty() ? "subject \"" : ", \"") +
             VisibleText(tarvex.IdText(ids[k])) + "\"";
  }
  return words.empty() ? "subject \"\"" : words;
}

// Names that a data file's names line gives to more than one column.
#include "data/RepeatedColumns.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/ReadData.h"
#include "data/StatementText.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

// What the column definitions read from each column name, in statement
// order ("the observations of CObs (obs)"); a name may be read by several.
std::map<std::string, std::vector<std::string>> ColumnsReadByStatements(const CReadData& rd) {
  // Keyed by the exact spelling: "Wt" and "WT" are two entries here.
  std::map<std::string, std::vector<std::string>> read;
  // A column that a statement leaves out has an empty name; it is dropped here, so the branches
  // below can pass optional columns unchecked.
  auto add = [&](const std::string& column, const std::string& what) {
    if (!column.empty()) read[column].push_back(what);
  };
  // A filter reads its column as much as a value does, so a repeated filter column has to count as
  // read too.
  auto filter = [&](const CFilter& f, const std::string& of) {
    add(f.sColName, "the row filter of " + of);
  };
  // Each mapping takes the first branch whose type fits; one that fits none adds nothing, and a
  // repeat of its column would then only be warned about. A new kind of mapping that reads a
  // column needs a branch here.
  for (const auto& cm : rd.colmaps) {
    const CColumnMapping* m = cm.get();
    if (const auto* id = MappingAs<CColumnMappingId>(m)) {
      for (const std::string& c : id->colNames) add(c, "the subject ids (id)");
    } else if (const auto* d = MappingAs<CColumnMappingDate>(m)) {
      add(d->sColName, "the dates (date)");
    } else if (const auto* t = MappingAs<CColumnMappingTime>(m)) {
      add(t->sColName, "the times (time)");
    } else if (const auto* mdv = MappingAs<CColumnMappingMDV>(m)) {
      add(mdv->sColName, "the MDV flags (mdv)");
    } else if (const auto* c = MappingAs<CColumnMappingCovariate>(m)) {
      add(c->sColName, "the values of covariate " + c->sCovName + " (covr)");
      filter(c->filter, "covariate " + c->sCovName);
    } else if (const auto* carry = MappingAs<CColumnMappingCarry>(m)) {
      add(carry->sColName, "the values carried to the result files (carry)");
      filter(carry->filter, "carry(" + carry->sColName + ")");
    } else if (const auto* e = MappingAs<CColumnMappingEvent>(m)) {
      // The event names may be fewer than the columns; a column beyond them is still listed, with
      // an empty event name.
      for (size_t i = 0; i < e->colNames.size(); ++i)
        add(e->colNames[i], "the values of event " +
                                (i < e->eventNames.size() ? e->eventNames[i] : "") + " (event)");
      // One filter serves the whole event mapping, so it is described by the first event's name
      // alone.
      filter(e->filter, "event " + (e->eventNames.empty() ? "" : e->eventNames[0]));
    } else if (const auto* o = MappingAs<CColumnMappingObservation>(m)) {
      add(o->sColName, "the observations of " + o->sObsName + " (obs)");
      add(o->sBQLColName, "the BQL flags of " + o->sObsName + " (obs)");
      filter(o->filter, "observation " + o->sObsName);
    } else if (const auto* dose = MappingAs<CColumnMappingDosepoint>(m)) {
      // Both dose point types share one class, so only the type number tells which keyword the
      // message should show.
      const std::string keyword = m->GetType() == CMT_Dosepoint2 ? " (dose2)" : " (dose)";
      add(dose->sAmountColName, "the amounts of dose point " + dose->sDoseName + keyword);
      add(dose->sRateColName, std::string(dose->bDuration ? "the durations" : "the rates") +
                                  " of dose point " + dose->sDoseName + keyword);
      filter(dose->filter, "dose point " + dose->sDoseName);
    } else if (const auto* r = MappingAs<CColumnMappingReset>(m)) {
      add(r->sColName, "the resets (reset)");
    } else if (const auto* ss = MappingAs<CColumnMappingSteadyState>(m)) {
      add(ss->sColName, "the steady-state flags (ss)");
      // The statement's own block can read columns besides the flag column; they are taken from
      // its text.
      for (const std::string& c : statementtext::ColumnsRead(rd, ss->sOpText))
        add(c, "a value of the block of ss()");
    } else if (const auto* addl = MappingAs<CColumnMappingADDL>(m)) {
      add(addl->sColName, "the counts of additional doses (addl)");
      for (const std::string& c : statementtext::ColumnsRead(rd, addl->sOpText))
        add(c, "a value of the block of addl()");
    } else if (const auto* s = MappingAs<CColumnMappingSSCol>(m)) {
      add(s->sColName, "the steady-state flags (sscol)");
    } else if (const auto* off = MappingAs<CColumnMappingSSOffCol>(m)) {
      add(off->sColName, "the steady-state offsets (ssoffcol)");
    } else if (const auto* ii = MappingAs<CColumnMappingIICol>(m)) {
      add(ii->sColName, "the interdose intervals (iicol)");
    } else if (const auto* n = MappingAs<CColumnMappingADDLCol>(m)) {
      add(n->sColName, "the additional-dose counts (addlcol)");
    }
  }
  return read;
}

// The positions of a name, from 1: "columns 5 and 6".
std::string Positions(const std::vector<int>& columns) {
  std::vector<std::string> numbers;
  for (int c : columns) numbers.push_back(std::to_string(c + 1));
  return "columns " + ListedInWords(numbers);
}

// Both callers skip names with fewer than two columns, so n starts at 2: "twice", then "3 times".
std::string Times(size_t n) { return n == 2 ? "twice" : std::to_string(n) + " times"; }

}  // namespace

// Works in two passes over the repeated names: those that a statement reads are errors and end the
// run, the rest only give a warning. It needs the names line and the column mappings to be in
// place already.
void CheckRepeatedColumnNames(const CReadData& rd) {
  if (rd.sHeaderLine.empty()) return;  // no names: nothing can repeat
  // Every name with its columns, in the order of first appearance. A column
  // without a name (",," in the names line) is found by no statement.
  std::map<std::string, std::vector<int>> columnsOf;
  std::vector<std::string> order;
  for (int c = 0; c < rd.nCol && c < (int)rd.colNames.size(); ++c) {
    const std::string& name = rd.colNames[c];
    if (name.empty()) continue;
    // The lookup creates an empty list at a name's first appearance, which is how the next line
    // knows to add it to the order. Names A, B, A give the order A, B and the columns 0 and 2 for
    // A.
    std::vector<int>& columns = columnsOf[name];
    if (columns.empty()) order.push_back(name);
    // Columns are added in rising order, so the last entry is the rightmost column, the one the
    // error message names as read.
    columns.push_back(c);
  }
  const std::map<std::string, std::vector<std::string>> read = ColumnsReadByStatements(rd);
  bool refused = false;
  for (const std::string& name : order) {
    const std::vector<int>& columns = columnsOf[name];
    if (columns.size() < 2) continue;
    const auto it = read.find(name);
    // Repeated but read by no statement: left for the warnings below.
    if (it == read.end()) continue;
    // Which column the user meant cannot be told: the statements would read
    // the last one alone, and the other cells would be lost in silence.
    std::vector<std::string> what;
    // Several mappings can give the same description, as when id lists one column twice; each is
    // kept once, in statement order.
    for (const std::string& w : it->second)
      if (std::find(what.begin(), what.end(), w) == what.end()) what.push_back(w);
    // Pushes out pending normal output first, so that the message does not appear ahead of it
    // where both streams share a terminal or log.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Data file '%s' names column '%s' %s in its names line (line %d), as "
                 "%s; the column definitions read %s from it, which would come from column "
                 "%d alone. Rename or remove %s.\n",
                 VisibleText(rd.sFileName).c_str(), VisibleText(name).c_str(),
                 Times(columns.size()).c_str(),
                 rd.iHeaderLine, Positions(columns).c_str(), ListedInWords(what).c_str(),
                 columns.back() + 1,
                 columns.size() == 2 ? "one of the two" : "all but one of them");
    // The exit waits until the loop is done, so one run reports every repeated name that has to be
    // changed.
    refused = true;
  }
  // Past this point no repeated name is read by a statement, which is what lets the warning below
  // say so without looking again.
  if (refused) TarvexErrorExit();
  // Only the warnings are limited to one process; the errors above are printed by whichever
  // process finds them, before it exits.
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (const std::string& name : order) {
    const std::vector<int>& columns = columnsOf[name];
    if (columns.size() < 2) continue;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: Data file '%s' names column '%s' %s in its names line (line %d), as "
                 "%s; no statement of the column definitions reads it, so %s read.\n",
                 VisibleText(rd.sFileName).c_str(), VisibleText(name).c_str(),
                 Times(columns.size()).c_str(),
                 rd.iHeaderLine, Positions(columns).c_str(),
                 columns.size() == 2 ? "neither is" : "none of them is");
  }
}

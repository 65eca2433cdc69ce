// The user-table runs: opening and closing the tables' files and writing
// every table after an estimation, each subject run once, or twice for a
// table with population predictions (first with its random effects at zero
// while the model's predictions are gathered, then to write the rows).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"
#include "eval/ODEErrorReporter.h"
#include "output/OutputRoutines.h"
#include "output/TableCallbacks.h"
#include "output/UserTables.h"

TableCallbackTable cbTbl;

namespace {

template <typename F>
void ForEachTable(const CReadData& rd, F f) {
  for (const auto& m : rd.colmaps)
    if (m && m->GetType() == CMT_Table)
      f(static_cast<CColumnMappingTable&>(*m));
}

// The gathering run of one subject: its random effects at zero and the
// model's predictions diverted to the store. The random effects and the
// gathering switch are put back also when the run raises.
class GatheringScope {
 public:
  GatheringScope(double* row, int n) : row_(row), saved_(row, row + n) {
    std::fill(row_, row_ + n, 0.0);
    StartPredGathering();
  }
  ~GatheringScope() {
    StopPredGathering();
    std::copy(saved_.begin(), saved_.end(), row_);
  }
  GatheringScope(const GatheringScope&) = delete;
  GatheringScope& operator=(const GatheringScope&) = delete;

 private:
  double* row_;
  std::vector<double> saved_;
};

// Runs subject i for the table; when its run fails, failure (empty until
// then) becomes the subject's failure text.
void RunTableSubject(int i, std::string& failure) {
  int current = i;
  setisub_(&current);
  RUNSUBJTBLS();
  if (!IsOK() && failure.empty()) failure = SubjectFailureText(subjects[i].id.data[4]);
}

// The tables in which subjects failed, in the order written: the table's
// file and the number of its subjects that failed.
struct FailedTable {
  std::string file;
  int failed;
};
std::vector<FailedTable> failedTables;
int tableSubjects = 0;

// A table of model variables alone: in a time-based model its rows come
// only from its time(...), covr(...), dose(...) and obs(...) items, or from
// every data row in mode keep.
template <class Table>
bool CanWriteNoRow(const Table& t) {
  return t.iMode != TBL_MODE_KEEP && t.times.empty() && t.covrNames.empty() &&
         t.doseNames.empty() && t.obsTblNames.empty();
}

}  // namespace

void EndRunIfTableSubjectsFailed() {
  if (failedTables.empty()) return;
  std::string text;
  for (const FailedTable& t : failedTables) {
    text += text.empty() ? "" : ", ";
    text += std::to_string(t.failed) + " of " + std::to_string(tableSubjects) +
            " subjects failed in the table '" + VisibleText(t.file) + "'";
  }
  failedTables.clear();
  ThrowModelException(text + "; their rows end where their run failed");
}

void RefuseTablesWithoutRows(const CTarvex& run, bool simulationTables) {
  if (!TrulyTimeBased()) return;
  for (const auto& m : run.rd1.colmaps) {
    if (!m) continue;
    std::string file;
    if (!simulationTables && m->GetType() == CMT_Table) {
      const auto& t = static_cast<const CColumnMappingTable&>(*m);
      if (CanWriteNoRow(t)) file = t.sFileName;
    } else if (simulationTables && m->GetType() == CMT_SimTbl) {
      const auto& t = static_cast<const CColumnMappingSimTbl&>(*m);
      if (CanWriteNoRow(t)) file = t.sFileName;
    }
    if (file.empty()) continue;
    std::fprintf(stderr,
                 "Error: the %stable '%s' has no row to write: in a time-based model a "
                 "table's rows are those of its time(...), covr(...), dose(...) and obs(...) "
                 "items, or, with mode = keep, one per data row.\n",
                 simulationTables ? "simulation " : "", VisibleText(file).c_str());
    TarvexErrorExit();
  }
}

void CTarvex::OpenTables() const {
  // Every process would empty the same files, and a late one could empty a
  // table the first process already wrote: only the first process opens
  // (and so writes) them.
  if (!IsFirstProcess()) return;
  ForEachTable(rd1, [](CColumnMappingTable& t) { t.OpenFile(); });
}

void CTarvex::CloseTables() const {
  // Every table complete before any replaces its file: a table that cannot
  // be written leaves the others' files as they were too.
  ForEachTable(rd1, [](CColumnMappingTable& t) { t.file.Finish(); });
  ForEachTable(rd1, [](CColumnMappingTable& t) { t.CloseFile(); });
}

void CTarvex::CloseTable(CColumnMappingTable& table) const {
  table.CloseFile();
}

void CTarvex::OutputTables(int replicate, int writeHeader) const {
  failedTables.clear();
  starthandlingodeerrors_();
  ForEachTable(rd1, [&](CColumnMappingTable& t) {
    reporter.SetODEErrorLocation("generation of Table '" + t.sFileName +
                                 "'.");
    OutputTable(t, replicate, writeHeader);
  });
  stophandlingodeerrors_();
  reporter.SetODEErrorLocation("");
}

void CTarvex::OutputTable(CColumnMappingTable& table, int replicate,
                          int writeHeader) const {
  const double savedMaxTime = GetMaxTime();
  if (!table.times.empty() && table.times.back() >= 0)
    SetMaxTime(table.times.back());
  SetCallbacks(&cbTbl);
  rd1.InitTbl(table, replicate, writeHeader != 0, true);
  tableLinesWritten = 0;
  const int n = std::min(nid5, nSubjectRecords);
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    int off = 0;
    SetEnableLogTransform(&off);
    // The subject's own random-effect rows (level 5: its row of the
    // parameter vector).
    for (int k = 0; k < 5; ++k) args[k + 1] = subjects[i].rows[k];
    std::string failure;
    if (!table.predNames.empty()) {
      GatheringScope gathering(args[5], args[5] ? nEta5 : 0);
      RunTableSubject(i, failure);
    }
    predGatheringFailed = !failure.empty();
    RunTableSubject(i, failure);
    predGatheringFailed = false;
    int logTran = iLogTran;
    SetEnableLogTransform(&logTran);
    // A subject whose run failed (past its last data row too, where listed
    // times lie) has no row for a time its run did not reach; the table is
    // written for the others, and the run ends with status 1 once every
    // result is written (EndRunIfTableSubjectsFailed).
    if (!failure.empty()) {
      std::fprintf(stderr, "Warning: %s\n",
                   FailedSubjectWarning(failure, "rows",
                                        "the table '" + VisibleText(table.sFileName) + "'")
                       .c_str());
      std::fflush(stderr);
      ++failed;
    }
  }
  if (failed > 0) {
    failedTables.push_back({table.sFileName, failed});
    // Said on the standard error stream subject by subject, and at the end
    // of the run; the report and the engine log say it too.
    RecordRunWarning(std::to_string(failed) + " of " + std::to_string(n) +
                     " subjects failed in the table '" + VisibleText(table.sFileName) +
                     "'; their rows end where their run failed");
  } else if (n > 0 && tableLinesWritten == 0) {
    const std::string text = EmptyTableWarning("table", table.sFileName);
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s.\n", text.c_str());
    std::fflush(stderr);
    RecordRunWarning(text);
  }
  tableSubjects = n;
  rd1.FinishTbl();
  SetCallbacks(nullptr);
  SetMaxTime(savedMaxTime);
}

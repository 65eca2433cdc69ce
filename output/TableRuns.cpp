// The user-table runs: opening and closing the tables' files and writing
// every table after an estimation, each subject run once, or twice for a
// table with population predictions (first with its random effects at zero
// while the model's predictions are gathered, then to write the rows).
#include <algorithm>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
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

void RunTableSubject(int i) {
  int current = i;
  setisub_(&current);
  RUNSUBJTBLS();
}

}  // namespace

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
  const int n = std::min(nid5, nSubjectRecords);
  for (int i = 0; i < n; ++i) {
    int off = 0;
    SetEnableLogTransform(&off);
    // The subject's own random-effect rows (level 5: its row of the
    // parameter vector).
    for (int k = 0; k < 5; ++k) args[k + 1] = subjects[i].rows[k];
    if (!table.predNames.empty()) {
      GatheringScope gathering(args[5], args[5] ? nEta5 : 0);
      RunTableSubject(i);
    }
    RunTableSubject(i);
    int logTran = iLogTran;
    SetEnableLogTransform(&logTran);
  }
  rd1.FinishTbl();
  SetCallbacks(nullptr);
  SetMaxTime(savedMaxTime);
}

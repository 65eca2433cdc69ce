// The simulation-table runs: opening and closing the tables' files and
// writing one replicate of every table, each subject simulated once with
// residual errors drawn.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "output/SimTables.h"

namespace {

template <typename F>
void ForEachSimTable(const CReadData& rd, F f) {
  for (const auto& m : rd.colmaps)
    if (m && m->GetType() == CMT_SimTbl)
      f(static_cast<CColumnMappingSimTbl&>(*m));
}

}  // namespace

void CTarvex::OpenSimTables() const {
  // Every process of a job would empty and write the same files: only the
  // first one opens (and so writes) them.
  if (!IsFirstProcess()) return;
  ForEachSimTable(rd1, [](CColumnMappingSimTbl& t) { t.OpenFile(); });
}

void CTarvex::CloseSimTables() const {
  // Every table complete before any replaces its file (driver/ResultFile.h).
  ForEachSimTable(rd1, [](CColumnMappingSimTbl& t) { t.file.Finish(); });
  ForEachSimTable(rd1, [](CColumnMappingSimTbl& t) { t.CloseFile(); });
}

void CTarvex::CloseSimTbl(CColumnMappingSimTbl& table) const { table.CloseFile(); }

void CTarvex::OutputSimTables(int replicate, int writeHeader) const {
  if (!IsFirstProcess()) return;
  ForEachSimTable(rd1, [&](CColumnMappingSimTbl& t) {
    const double maxTime = t.times.empty() ? -1.0 : t.times.back();
    OutputSimTbl(t, replicate, writeHeader, maxTime);
  });
}

void CTarvex::OutputSimTbl(CColumnMappingSimTbl& table, int replicate,
                           int writeHeader, double maxTime) const {
  SetCallbacks(&cbSimTbl);
  rd1.InitSimTbl(table, replicate, writeHeader != 0, true);
  tableLinesWritten = 0;
  const int n = std::min(nid5, nSubjectRecords);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 5; ++k) args[k + 1] = subjects[i].rows[k];
    int current = i;
    setisub_(&current);
    double limit = maxTime;
    int sampleFlag = 1, predCheckFlag = 0;
    try {
      SIMSUBJ(&limit, &sampleFlag, &predCheckFlag);
    } catch (CModelException* e) {
      // The run ends here, and the message says which table the subject
      // failed in.
      const std::string text = e->GetErrorMessage();
      delete e;
      ThrowModelException(text + " (in the simulation table '" + VisibleText(table.sFileName) +
                          "'; no file of the run replaces an earlier one)");
    }
  }
  rd1.FinishSimTbl();
  SetCallbacks(nullptr);
  // Replicates follow one another under the first one's header: the first
  // tells whether the table can have lines.
  if (replicate == 0 && n > 0 && tableLinesWritten == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s.\n",
                 EmptyTableWarning("simulation table", table.sFileName).c_str());
    std::fflush(stderr);
  }
}

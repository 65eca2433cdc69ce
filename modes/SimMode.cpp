// The simulation mode: every subject run once at the model's initial fixed
// effects with its random effects at zero, the requested variables written
// over a grid of the independent variable (and at the observations when
// asked), then the simulation tables and the variance-inflation files.
#include <cmath>
#include <cstdio>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"
#include "eval/ODEErrorReporter.h"
#include "modes/SimMode.h"
#include "modes/RunModeWalk.h"
#include "modes/TarvexModelSim.h"
#include "output/OutputRoutines.h"

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

void CheckSimulationGrid() {
  // Without /simvar the output has no row whatever the grid: /simn alone
  // then only selects the mode, for the simulation tables.
  if (saSimVarY.empty()) return;
  const bool intervals = nSimPoints > 0, last = dSimMax != 0;
  // Half a grid is no grid: the run would write no grid row at all (a model
  // that is not time based, a row at 0 only).
  if (intervals != last)
    ThrowModelException("the simulation grid needs both /simn (its number of intervals) and "
                        "/simmax (its last value): /simn is " + std::to_string(nSimPoints) +
                        " and /simmax " + Number(dSimMax) + ", so there is no grid");
  if (!TrulyTimeBased()) return;
  // Grid times run from 0 to /simmax; a subject's clock never goes back.
  if (dSimMax < 0)
    ThrowModelException("the simulation grid of a time-based model runs from time 0 to "
                        "/simmax, which is " + Number(dSimMax) + ": give a positive /simmax");
  if (!intervals && !bSimObs)
    std::fprintf(stderr,
                 "Warning: /simvar names variables but gives them no time: without a grid "
                 "(/simn and /simmax) or /simobs, '%s' holds its header line only.\n",
                 VisibleText(tarvex.sSimOutFile).c_str());
}

int SimTheta(int* ok) {
  const bool timeBased = TrulyTimeBased() != 0;
  return WalkRunModeSubjectsWarning(
      tarvex, ok,
      [&] {
        FlushHeldSimRows();
        if (!timeBased) SimGridPass();
      },
      "rows", tarvex.sSimOutFile);
}

void TarvexModelSim::RunModelSim() const {
  // The mode runs in every process of a job started with several: only the
  // first writes the files.
  if (!IsFirstProcess()) return;
  if (!std::isfinite(dSimMax))
    ThrowModelException("The largest simulation value (/simmax) must be a "
                        "finite number");
  CheckSimulationGrid();
  RefuseTablesWithoutRows(*m_tarvex, true);
  InitFixefErrorEstimate();
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);

  const int nFixef = GetNFixef();
  const int nRanef5 = GetNRanef5();
  const int nError = GetNError();
  // The standard deviations, one per error term, fill the error terms'
  // slots behind the fixed effects.
  const int nSigma = GetNSigma();
  if (nSigma > 0 && nSigma <= nError && args[0])
    GetInitialStdev(args[0] + nFixef + nError - nSigma);
  RefuseUnknownOutputNames(*m_tarvex, OutputNamesOf::SimulationMode);

  // The output, the simulation tables and the variance-inflation files
  // replace those of an earlier run together, once all are complete.
  ResultSet results;
  SetCallbacks(&cbSim);
  fsim.Open(m_tarvex->sSimOutFile, ResultFile::Staged);
  m_tarvex->OpenSimTables();
  StartSimOutputFile();

  int ok = 1;
  starthandlingodeerrors_();
  reporter.SetODEErrorLocation("generation of Simulation worksheet.");
  const int failed = SimTheta(&ok);
  const int nSubjects = iSubj;
  SetCallbacks(nullptr);
  stophandlingodeerrors_();
  // An output of no subject replaces nothing.
  if (EverySubjectFailed(failed, nSubjects)) {
    fsim.Abandon();
    ThrowFailedSubjects(failed, nSubjects, "simulation", "rows", m_tarvex->sSimOutFile);
  }
  fsim.Close();

  starthandlingodeerrors_();
  reporter.SetODEErrorLocation("generation of Simulation Table worksheet(s).");
  m_tarvex->OutputSimTables(0, 1);
  m_tarvex->CloseSimTables();
  stophandlingodeerrors_();

  reporter.SetODEErrorLocation("");
  m_tarvex->OutputVarianceInflationFactors(nFixef, nRanef5, nError);
  results.Commit();

  if (!ok) ThrowFailedSubjects(failed, nSubjects, "simulation", "rows", m_tarvex->sSimOutFile);
}

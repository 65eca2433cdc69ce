// Engine bridge: the theta-to-eta maps of the stochastic approximation
// engine, the enabled optional fixed effects, the run's start and the
// engine's fatal exit.
#include <vector>

#include "ModelAPI.h"
#include "driver/EarlyStop.h"
#include "driver/ModelException.h"
#include "driver/RunStart.h"
#include "driver/Tarvex.h"
#include "engine/EngineFatal.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineStartFiles.h"

void getsaemcmatrix_(int* iSub, double* daCMat) {
  static std::vector<int> theta2eta;
  if (theta2eta.empty()) theta2eta.assign(GetNTheta() > 0 ? GetNTheta() : 1, -1);
  InitSubjectCovariates(*iSub);
  GetSaemCMatrix(daCMat, theta2eta.data());
}

int getmuthetatoomegaindex_(int* i) {
  static std::vector<int> map;
  static bool built = false;
  const int nTheta = GetNTheta();
  if (!built) {
    built = true;
    int nBaseEta = 0, nExtraEta = 0, nThetaC = 0;
    GetSaemCMatrixSize(&nBaseEta, &nExtraEta, &nThetaC);
    long size = static_cast<long>(nBaseEta + nExtraEta) * nThetaC;
    std::vector<double> cMatrix(size > 0 ? size : 1, -1.0);
    map.assign(nTheta > 0 ? nTheta : 1, -1);
    GetSaemCMatrix(cMatrix.data(), map.data());
  }
  if (*i < 0 || *i >= nTheta) return -1;
  return map[*i];
}

bool _ISENABLED(int i) { return tarvex.IsEnabled(i); }

int runaccepted_() { return RunAccepted() ? 1 : 0; }

void acceptrun_() { AcceptRun(); }

void mpijobstarted_() {
  WarnOfLeftoverStopFilesInJob();
  if (EngineMpiRank() > 0) LeaveResultsToFirstProcess();
}

void throwmodelexception_() {
  // Every engine routine that ends the run so says why in the engine log of
  // the job's first process (engine/EngineFatal.h): the message sends the
  // user there, and the log then takes its name even when the engine stops
  // at its start. A process without a log (a solver that fails in a run
  // with no engine started, a simulation) has said why on its console.
  if (EngineLogBegun() || EngineMpiRank() > 0) {
    PlaceHeldEngineLog();
    ThrowModelException("The numerical engine cannot go on (see the engine log for details)");
  }
  ThrowModelException("The numerical engine cannot go on (see the messages above)");
}

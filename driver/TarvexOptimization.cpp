// The estimation driver: initial values, counts, engine sizing, the engine
// of the chosen method (or the built-in sampler, or nothing), the results
// read back from the framework, and the result writers in their fixed order.
#include "driver/TarvexOptimization.h"
#include "driver/Progress.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/BootstrapReplicate.h"
#include "driver/CensoredWarning.h"
#include "driver/ConvergenceWarning.h"
#include "driver/EarlyStop.h"
#include "driver/Mcmc.h"
#include "driver/ModelException.h"
#include "driver/OptionsNotUsed.h"
#include "driver/ProgramListing.h"
#include "driver/RecordLock.h"
#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "driver/RunOptions.h"
#include "driver/RunStart.h"
#include "driver/SamplingLayout.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "engine/MinimiserStall.h"
#include "output/OutputRoutines.h"

// The theta vector handed to the engines, kept for the whole process.
std::vector<double> atheta;

namespace {

const char kMultiLevel[] =
    "Model has multi-level random effects. Requires MCMC method.";

using EngineRoutine = void (*)(int*, double*, int*, double*, int*, int*,
                               double*, double*);

EngineRoutine EngineOfMethod(int method) {
  switch (method) {
    case 1: return engine7twostage;
    case 2: return engine7em;
    case 3: return engine7foce;
    case 4: return engine7fo;
    case 5: return engine7lagl;
    case 6: return engine7laglnp;
    case 7: case 8: case 9: return engine7fonm;
    default: return nullptr;
  }
}

// Subjects and observations that the engines see: the stream's, or, for a
// bootstrap replicate, those of the resampled subject records.
void CountForEngines(int& nSubj, int& nObs) {
  double maxTime = -1.0;
  if (iBootSeed >= 0)
    CountRecordSubjObs(nSubj, nObs, maxTime);
  else
    CountSubjObs(nSubj, nObs, maxTime);
}

enum class FitRun { Nothing, Engine, Sampler };

// What the fit runs: an engine, the built-in sampler, or nothing (no theta,
// or an engine's method without random effects). A fit that cannot run is
// refused here, before anything is written; every process has the same
// counts and ends alike.
FitRun WhatTheFitRuns(int nSubj, int nObs, int nTheta, int nRanef5, bool multiLevel) {
  if (nObs < 1) {
    // Nothing to fit: data without rows, or whose rows hold no
    // observation, must not end as a completed run.
    std::fprintf(stderr,
                 "Error: No observation to fit in data file '%s' (%d "
                 "subjects).\n",
                 VisibleText(tarvex.sDataFile1).c_str(), nSubj);
    TarvexErrorExit();
  }
  if (nTheta < 1) return FitRun::Nothing;
  if (iMethod == 6 || (nRanef5 >= 1 && EngineOfMethod(iMethod))) {
    if (multiLevel) ThrowModelException(kMultiLevel);
    // The sampling engines read the model's C matrix in a layout of their
    // own; one that breaks it is refused rather than misread in silence.
    const EngineRoutine engine = EngineOfMethod(iMethod);
    if (engine == engine7twostage || engine == engine7fonm)
      RefuseMisorderedCMatrix(engine == engine7twostage ? "ZUDOD" : "SAEM", nSubj);
    return FitRun::Engine;
  }
  if (nRanef5 < 1) return FitRun::Nothing;
  if (iMethod != 100)
    ThrowModelException("Unimplemented Modeling Algorithm: /m " + std::to_string(iMethod) +
                        " names no method; /m takes " + MethodChoices());
  return FitRun::Sampler;
}

}  // namespace

void TarvexOptimization::RunOptimization() {
  RefuseTablesWithoutRows(*state, false);
  // Every result of the run, from the start-up records and the engine's
  // files to the report, the tables and a bootstrap replicate's rows, takes
  // its name at the end, together with the others: a run that fails or is
  // stopped before leaves every result of the run before as it was, never a
  // mix of two runs. Only the first process moves it into place. It stands
  // for every result of a fit under a fixed name: one the fit does not
  // write (a method without standard errors, say) is removed then, so that
  // no earlier run's file stays beside this run's report.
  ResultSet results;
  results.Replaces(FitResultNames());
  const bool multiLevel = MultiLevelRanef() != 0;
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);

  int nFixef = GetNFixef(), nError = GetNError();
  int nTheta = GetNTheta(), nRanef5 = GetNRanef5();
  if (atheta.empty()) atheta.assign(nTheta > 10 ? nTheta : 10, 0.0);
  if (static_cast<int>(atheta.size()) < nTheta) atheta.resize(nTheta, 0.0);

  // Initial values: the thetas from the model's fixed effects and error
  // parameters, the residual-error thetas from its initial deviations.
  GetFixefErrorInitial(args[0]);
  for (int k = 0; k < nTheta; ++k) atheta[k] = args[0][iaTheta2FixefErr[k]];
  const int nSigma = GetNSigma();
  if (nSigma > 0 && nSigma <= nTheta)
    GetInitialStdev(atheta.data() + (nTheta - nSigma));
  if (nRanef5 > 0) GetInitialOmega5(omega5);
  // A table name the model does not have is refused before the fit, not
  // found as an empty column after it.
  RefuseUnknownOutputNames(*state, OutputNamesOf::UserTables);
  state->OpenTables();

  int nSubj = 0, nObs = 0;
  CountForEngines(nSubj, nObs);
  const FitRun what = WhatTheFitRuns(nSubj, nObs, nTheta, nRanef5, multiLevel);
  const bool runEngine = what == FitRun::Engine;
  int method = iMethod, nFixefErr = nFixef + nError, unused = 0, workSize = 0;
  getworkingstoragesizes(&method, &nFixefErr, &nRanef5, &nSubj, &nObs, &unused,
                         &workSize);
  // The sizing has read the engine flag files (when it reads them at all).
  WarnOfOptionsNotUsed();
  WarnIfNonparametricStepNotRun();
  std::vector<double> work(workSize > 0 ? workSize : 0, 0.0);
  double* workData = work.empty() ? nullptr : work.data();

  // An engine accepts the run once it has evaluated its start
  // (driver/RunStart.h); without one, the run is accepted here.
  if (!runEngine) AcceptRun();
  // Without an engine every process would run on and write the same result
  // files; only the first one goes on.
  if (nTheta < 1) {
    if (IsFirstProcess()) WriteProgressCounts(nSubj, nObs);
  } else if (runEngine) {
    WarnOfCensoredObservations(iMethod);
    EngineOfMethod(iMethod)(&nMaxIterations, atheta.data(), &nTheta, omega5,
                            &nEta5, &nid5, eta, workData);
  } else if (what == FitRun::Sampler) {
    if (IsFirstProcess()) RunBuiltInSampler();
  }
  if (!runEngine && !IsFirstProcess()) {
    cleanmemory();
    return;
  }
  AcceptRun();

  if (what == FitRun::Sampler) {
    SamplerResults();
  } else {
    getomega(&nEta5, omega5, omega5inv, &detOmega5);
    getomegachol(&nEta5, omega5cholUL);
    getlaplaceengine(&dLLLaplace);
    geteps_shrink(&dEpsShrinkage);
    if (dEpsShrinkage == -1e6)
      dEpsShrinkage = std::numeric_limits<double>::quiet_NaN();
  }
  getreturncode(&iEngineReturnCode);
  // A fit that ended without converging must not pass for one that did.
  if (runEngine) {
    IterationLimitEnd limitEnd;
    getmajorcap(&limitEnd.majorCap, &limitEnd.iterations);
    limitEnd.solverTolerances = SolverTolerancesApply();
    WarnIfNotConverged(iEngineReturnCode, nMaxIterations, limitEnd);
  }
  getwhichstderr(&mutableState->iStderrMethod);

  state->OutputTables(0, 1);
  state->CloseTables();

  // The counts of the fitted data: a bootstrap replicate's are those of the
  // subjects drawn.
  mutableState->nSubjCounted = 0;
  mutableState->nObsCounted = 0;
  CountForEngines(mutableState->nSubjCounted, mutableState->nObsCounted);

  nFixef = GetNFixef();
  nRanef5 = GetNRanef5();
  nError = GetNError();
  // The report and the dump show one residual table: its prediction runs
  // are made once.
  ResidualTableScope residuals;
  OutputEstimates(nFixef, nRanef5, nError, work);
  OutputEstimatesSplusDumpFormat(nFixef, nRanef5, nError, work);
  OutputVarCovarCSV(nFixef, nRanef5, nError, work);
  OutputEtaEtaTable();
  OutputEtaCovariateTable();
  OutputIdCarryTable();
  OutputStrCovAndDoseFile();
  OutputIniEstFile();
  OutputPartialDerivatives(nFixef, nRanef5, nError);
  // The variance inflation factors are each subject's inverse information
  // of the fixed effects, a standard error of sorts: a fit stopped on
  // request (ReturnCode 6) computes no standard errors, and on a large study
  // these runs of every subject at shifted fixed effects were most of what
  // the stop cost. A stop during the standard errors leaves none either.
  if (iMethod == 6 && iEngineReturnCode != 6 && StopSeen().first.empty())
    state->OutputVarianceInflationFactors(nFixef, nRanef5, nError);
  OutputEtaBySubject();
  if (iBootSeed >= 0) {
    // Replicates run at once in one folder extend BootSubj.csv and the
    // bootstrap records in turn, from the copies to the renames: every row
    // is kept, in one order in all.
    RecordLock lock(BootstrapExtendedFiles(state->sOutFile));
    OutputEstimatesBootstrap(nFixef, nRanef5, nError);
    CommitReplicateResults(results);
  } else {
    results.Commit();
  }

  cleanmemory();
  work.clear();
  // The fit's results are all written; a table that holds no rows for a
  // time some subject's run did not reach still makes the run a failure.
  EndRunIfTableSubjectsFailed();
}

#include "driver/JobSequence.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ProcessInputData.h"
#include "driver/CommandLine.h"
#include "driver/EarlyStop.h"
#include "driver/KilledRuns.h"
#include "driver/ModelException.h"
#include "driver/Random.h"
#include "driver/RunModes.h"
#include "driver/RunOptions.h"
#include "driver/RunJournal.h"
#include "driver/RunStart.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"

void (*jobAfterSeedingHook)() = nullptr;

namespace {

// The parameter vector (entry 0 of args) and the ODE integration state that
// the model keeps next to the run's OK flag (bOK, run state).
std::vector<double>* parameters = nullptr;
int State = 1;

}  // namespace

int ChooseGaussianFlag(const CTarvex& state) {
  if (state.iMode != 0) return -1;
  RestoreFixefLowInitHighFromModel();
  // The method asked, when another runs in its place: the engine's start
  // says which method it fits by instead.
  int asked = 0;
  setmethodasked(&asked);
  if (AllowGaussianFit()) {
    return (iMethod == 3 || iMethod == 4 || iMethod == 8 || iMethod == 9) ? 1
                                                                           : 0;
  }
  // The methods of the Gaussian likelihood fit such a model by method 5,
  // which says so at its start; 9 as 8, rather than its sampler on a
  // likelihood the model does not have.
  if (iMethod == 3 || iMethod == 4 || iMethod == 8 || iMethod == 9) {
    setmethodasked(&iMethod);
    iMethod = 5;
  }
  return 0;
}

int doit(int argc, char** argv) {
  // A file-size limit makes a write fail (reported by the result file's
  // checks, driver/ResultFile.h) instead of killing the process unreported.
  std::signal(SIGXFSZ, SIG_IGN);
  // A run that ends early, or is interrupted, leaves no half-written file
  // behind (its earlier results stay whole, driver/ResultFile.h).
  RemoveTemporaryFilesAtEveryEnd();
  // The processes of an MPI job ended together by their launcher each
  // remove their files before any of them ends.
  if (EngineMpiLaunched()) WaitForTheJobBeforeEndingBySignal();
  if (argc <= 1) {
    PrintUsage();
    return 0;
  }
  if (!tarvex.ProcessCommandLineArgs(argc, argv))
    return LastCommandLineOutcome() == CommandLineOutcome::Help ? 0 : 1;
  // A process of an MPI job whose MPI layer cannot be loaded ends here,
  // before the start-up record files of the input replace earlier ones.
  EngineMpiLoad();
  // The run keeps a journal of its hidden files and of each set of results
  // as it moves into place, and first puts in order what runs killed
  // outright in this folder left: a set part moved, hidden files.
  KeepRunJournal();
  FinishKilledRuns();
  // Until the run is accepted it replaces nothing of the run before: a run
  // refused at start-up leaves every file as it was.
  BeginRunStart();
  if (tarvex.iMode == 0) WarnOfLeftoverStopFile();
  tarvex.SetStderrProperties();
  SetEnableLogTransform(&tarvex.iLogTran);
  if (tarvex.iMode != 1) {
    // Checks the run's file names once the tables are read.
    tarvex.ProcessInputData();
    RefuseTimeBasedDataWithoutTime(tarvex);
    ClearUnits();
    CollectVariableUnits(tarvex);
  } else {
    tarvex.CheckRunFiles();
  }
  tarvex.CalcParamCount();
  if (!parameters) {
    parameters = new std::vector<double>(tarvex.GetParamCount(), 0.0);
    args[0] = parameters->empty() ? nullptr : parameters->data();
    SetArgsOK(args, &bOK, &State);
  }
  SetAsideEarlierSolverFiles();

  try {
    SetRandomSeed(iPCSeed);
    if (jobAfterSeedingHook) jobAfterSeedingHook();
    const int gaussianFlag = ChooseGaussianFlag(tarvex);
    tarvex.InitOptimization(iEnable, gaussianFlag);
    RunMode(tarvex);
  } catch (const CModelException* e) {
    if (IsStopOn()) StopOff();
    // The processes of a job read the same input, evaluate the same
    // objective and are ended alike by the engines: the first one says why.
    if (!IsFirstProcess()) AwaitEndOfFirstProcess();
    std::fprintf(stderr, "Error: Model Exception: %s\n", e->GetErrorMessage());
    TarvexErrorExit();
  }
  // A run that ends well and replaced no result (a test run) is accepted
  // here.
  AcceptRun();
  return 0;
}

void FinalizeMpiIfActive() {
  EngineMpiFinalize();
}

int RunProcess(int argc, char** argv) {
  const char* what = "something went wrong";
  try {
    return doit(argc, argv);
  } catch (const std::bad_alloc&) {
    // The allocations that a setting sizes name themselves and the setting
    // (engine/SizingNote.h); one that reaches this far is sized by the data
    // and the model.
    what = "Error: out of memory: an allocation the run needs could not be made "
           "(the data and the model ask for more memory than the machine can give)\n";
  } catch (const std::length_error&) {
    what = "Error: out of memory: the run asked for an array longer than any this "
           "machine can hold\n";
  } catch (...) {
  }
  std::fflush(stdout);
  std::fputs(what, stderr);
  std::fflush(stderr);
  FinalizeMpiIfActive();
  return 1;
}

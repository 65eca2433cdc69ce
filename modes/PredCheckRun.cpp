// The predictive-check run mode: the model's initial parameters and omega,
// the per-observable options, the eight output files, every observable in
// every stratum, then the simulation tables, one per replicate; all of them
// replace an earlier run's files together at the end.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "modes/PredCheckOptions.h"
#include "modes/PredCheckRun.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"
#include "modes/TarvexModelPredCk.h"
#include "output/OutputRoutines.h"

namespace {

// The random effects are drawn per subject from the subject-level omega;
// the walk gives every record of an outer level rows of its own, which the
// draws would not fill.
void RefuseNestedRandomEffects() {
  if (nEta1 == 0 && nEta2 == 0 && nEta3 == 0 && nEta4 == 0) return;
  ThrowModelException(
      "The predictive check draws random effects only for the subjects; the "
      "model has random effects above the subject level (nesting levels 1 to "
      "4), which it cannot draw");
}

// The model's initial fixed effects and residual-error terms in the
// parameter vector, and its ODE solver level.
void SetUpParameters() {
  InitFixefErrorEstimate();
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);
  const int nFixef = GetNFixef(), nError = GetNError();
  if (!args[0]) return;
  // One standard deviation per error term, into the error terms' slots.
  const int nSigma = GetNSigma();
  if (nSigma > 0 && nSigma <= nError) GetInitialStdev(args[0] + nFixef + nError - nSigma);
  GetFixefErrorInitial(args[0]);
}

// The lower Cholesky factor of the model's initial omega (all zero for an
// all-zero omega, whose random effects are all drawn as 0).
std::vector<double> InitialOmegaFactor() {
  const size_t n = nEta5 > 0 ? static_cast<size_t>(nEta5) : 0;
  std::vector<double> omega(n * n, 0.0), L(n * n, 0.0);
  if (n == 0) return L;
  GetInitialOmega5(omega.data());
  bool allZero = true;
  for (double v : omega) allZero = allZero && v == 0;
  if (!allZero && !ltcholCol(nEta5, omega.data(), L.data()))
    ThrowModelException("Initial omega is not positive-definite");
  return L;
}

// The random-effect table: one row of nEta5 values per subject behind the
// fixed effects and error terms.
double* RandomEffectTable(const CTarvex& state) {
  const long long start = GetNFixef() + GetNError();
  const long long rows = static_cast<long long>(nid5) * (nEta5 > 0 ? nEta5 : 0);
  if (!args[0]) return nullptr;
  if (start + rows > state.GetParamCount())
    ThrowModelException(
        "The random effects of the data do not fit in the parameter vector");
  return args[0] + start;
}

// The /bql switches one char each: ElementForObservable points at an
// element, which a std::vector<bool> does not hold.
std::vector<char> BqlSwitches() {
  const std::vector<bool> on = ReadBqlSwitches(predBql);
  return std::vector<char>(on.begin(), on.end());
}

// The option lists of the run, split once.
struct OptionLists {
  std::vector<char> bql = BqlSwitches();
  std::vector<std::vector<double>> PI = ReadInternalPercents(sPredPI);
  std::vector<std::vector<double>> PE = ReadExternalPercents(sPredPE);
  std::vector<std::string> xVars = ReadObservableNames(sPCVarX);
  std::vector<std::string> bins = str_to_array(predBin);
  std::vector<std::string> categories = str_to_array(yCat);
  std::vector<std::string> names = ReadObservableNames(predName);
};

// The per-observation file and the seven result files, with their headers.
// A file that cannot be opened or written ends the run naming it.
struct OutputFiles {
  ResultFile files[8];  // the per-observation file, then kPredCkFileNames

  explicit OutputFiles(const std::string& predOut) {
    files[0].Open(predOut, ResultFile::Staged);
    for (int k = 0; k < 7; ++k) {
      files[k + 1].Open(kPredCkFileNames[k], ResultFile::Staged);
      std::fputs(kPredCkHeaders[k], files[k + 1].fp());
    }
  }
  PredCkFiles For(bool continuous) const {
    const int first = continuous ? 1 : 4;
    PredCkFiles f;
    f.data = files[first].fp();
    f.oneLevel = files[first + 1].fp();
    f.twoLevel = files[first + 2].fp();
    f.bql = files[7].fp();
    return f;
  }
  // After a stratum: its rows and lines are in the files.
  void Flush() {
    for (ResultFile& f : files) f.Flush();
  }
  // All complete; they replace the files of an earlier run with the
  // simulation tables (the run's ResultSet).
  void Close() {
    for (ResultFile& f : files) f.Finish();
    for (ResultFile& f : files) f.Commit();
  }
};

// pGetBinCollector points at the run's collector while the observables are
// checked, and is null again however the run ends.
class CollectorInUse {
 public:
  explicit CollectorInUse(CGetBinDataCollector& c) { pGetBinCollector = &c; }
  ~CollectorInUse() { pGetBinCollector = nullptr; }
  CollectorInUse(const CollectorInUse&) = delete;
  CollectorInUse& operator=(const CollectorInUse&) = delete;
};

// predout writes the per-observation file while the observables are
// checked, and holds no file again however the run ends (the file is closed
// behind it when the run fails).
class PredoutFileInUse {
 public:
  explicit PredoutFileInUse(std::FILE* file) { predout.InitPredCk(file); }
  ~PredoutFileInUse() { predout.InitPredCk(nullptr); }
  PredoutFileInUse(const PredoutFileInUse&) = delete;
  PredoutFileInUse& operator=(const PredoutFileInUse&) = delete;
};

void ClearStratumLists() {
  daPredCheckPredObs.clear();
  PREDs.clear();
  daBinPopPredMedian.clear();
  daPredCheckObsCorrection.clear();
  daPredCheckObsVCorrection.clear();
  daPredCheckPredObsAllReps.clear();
}

// Everything the observables share.
struct RunContext {
  const OptionLists& lists;
  OutputFiles& files;
  CGetBinDataCollector& collector;
  const CRandomState& start;
  const PredCkStreams& streams;
  double* etaTable;
  const double* L;
  int nModelObs;
};

// The options of the observable at position pos of the name list.
PredCkObservable ObservableOptions(const RunContext& run, size_t pos,
                                   int number, ObsType kind) {
  const OptionLists& lists = run.lists;
  PredCkObservable o;
  o.observationNumber = number;
  o.input.kind = kind & ~4;
  const char* bql = ElementForObservable(lists.bql, pos, run.nModelObs);
  o.input.bql = bql && *bql;
  if (const std::string* x = ElementForObservable(lists.xVars, pos, run.nModelObs))
    run.collector.SetXVarName(*x);
  if (const auto* pi = ElementForObservable(lists.PI, pos, run.nModelObs))
    o.input.PI = *pi;
  if (const auto* pe = ElementForObservable(lists.PE, pos, run.nModelObs))
    o.input.PE = *pe;
  if (const std::string* c = ElementForObservable(lists.categories, pos, run.nModelObs))
    yCatBoundaries = *c;
  if (const std::string* b = ElementForObservable(lists.bins, pos, run.nModelObs))
    ApplyBinningSetting(*b);
  int n = number;
  o.input.lloq = 0;
  GetObservationBqlLimit(&n, &o.input.lloq);
  o.files = run.files.For(o.input.continuous());
  o.etaTable = run.etaTable;
  o.L = run.L;
  return o;
}

// Every stratum of the observable at position pos, each from the saved
// generator state and with the same draws.
void CheckObservable(const RunContext& run, size_t pos) {
  const std::string& name = run.lists.names[pos];
  int number = GetObservationNumber(name.c_str());
  const ObsType kind = GetObservationType(&number);
  if (kind == Unknown) return;
  run.collector.SetObsName(name);
  PredCkObservable observable = ObservableOptions(run, pos, number, kind);

  const auto individual = individualStrats.find(name);
  const std::vector<std::string>& strata =
      individual != individualStrats.end() ? individual->second : commonStrats;
  std::vector<int> odometer(strata.size(), 0);
  bool first = true;
  while (init_strats(strata, odometer, first, run.collector)) {
    run.collector.InitForNextObservable();
    RestoreRandomState(run.start);
    observable.first = first;
    RunModelPredCkOneVarOneStratum(observable, run.collector, run.streams);
    predout.DumpPredCk(PREDs, daPredCheckObsCorrection,
                       daPredCheckPredObsAllReps);
    run.files.Flush();
    ClearStratumLists();
    first = false;
  }
}

// One simulated copy of the data per replicate in every simulation table,
// with the replicates' random effects and residual draws laid out as in the
// strata.
void WriteSimulationTables(const CTarvex& state, PredCkStreams streams,
                           double* etaTable, const double* L) {
  starthandlingodeerrors_();
  reporter.SetODEErrorLocation("generation of Simulation Table worksheet(s).");
  reporter.WriteRepNumber();
  for (int r = 0; r < nReplicates; ++r) {
    sample_etas(streams, L, etaTable);
    reporter.SetReplicate(r);
    streams.BeginResiduals();
    state.OutputSimTables(r, r == 0 ? 1 : 0);
    streams.EndResiduals();
  }
  stophandlingodeerrors_();
  reporter.IgnoreRepNumber();
}

bool sim_tables_requested(const CReadData& data) {
  for (const auto& m : data.colmaps)
    if (m && m->GetType() == CMT_SimTbl) return true;
  return false;
}

// A check of names the model does not have would write files with nothing
// in them (or one stratum with no subject): the run stops before any file
// is written, naming the value and what would have matched (a control
// character in the value shown as an escape).
void RefuseProblem(const std::string& problem) {
  if (problem.empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", VisibleText(problem).c_str());
  TarvexErrorExit();
}

void CheckRequestedNames(const PredCkModelNames& model) {
  std::string problem = PredNameProblem(predName, model);
  if (problem.empty())
    problem = PredStratProblem(commonStrats, individualStrats, model);
  if (problem.empty()) problem = PerVariableListProblem(model, GetNumObservations());
  // The form of the /predx list here; its names once the model can run.
  if (problem.empty())
    problem = PredXProblem(sPCVarX, model, [](const std::string&) { return true; });
  RefuseProblem(problem);
}

// An x axis the model does not know would put every observation at x = 0:
// refused before any file is opened, once the parameters are set up.
void CheckXAxisNames(const CTarvex& state, const PredCkModelNames& model) {
  const std::set<std::string> known =
      XAxisModelVariables(state, ReadObservableNames(sPCVarX));
  RefuseProblem(PredXProblem(sPCVarX, model, [&known](const std::string& name) {
    return known.count(name) > 0;
  }));
}

// A check asked for no observed variable writes only header lines; unless
// simulation tables are wanted, that is rarely what was meant.
void WarnWhenNothingIsChecked(const OptionLists& lists, const PredCkModelNames& model,
                              const CReadData& data) {
  if (!lists.names.empty() || sim_tables_requested(data) || model.observed.empty())
    return;
  std::string observed;
  for (const std::string& name : model.observed) observed += name + ";";
  std::fprintf(stderr,
               "Warning: /predname names no observed variable, so the "
               "predictive-check files hold only their header lines (to check "
               "every observed variable of the model: /predname \"%s\")\n",
               observed.c_str());
}

// Option values the check reads by their grammar but maybe not as meant (a
// decimal comma or a letter among the numbers of /ycat, /pcpi and /pcpe)
// are said once, before the check starts; the check runs on.
void WarnOfOptionValuesNotRead() {
  std::fflush(stdout);
  for (const std::string& line : PredCkOptionWarnings())
    std::fprintf(stderr, "Warning: %s.\n", VisibleText(line).c_str());
  std::fflush(stderr);
}

}  // namespace

void TarvexModelPredCk::RunModelPredCk() {
  const PredCkModelNames model = ModelNamesForPredCk();
  CheckRequestedNames(model);
  // Every process of a job started with several runs the mode: only the
  // first writes the files.
  if (!IsFirstProcess()) return;
  RefuseNestedRandomEffects();
  RefuseTablesWithoutRows(*m_tarvex, true);
  // The eight files and the simulation tables replace those of an earlier
  // run together, once all are complete: a run that fails or is killed on
  // the way leaves no mix of two runs.
  ResultSet results;
  const OptionLists lists;
  WarnWhenNothingIsChecked(lists, model, m_tarvex->rd1);
  WarnOfOptionValuesNotRead();
  SetUpParameters();
  const std::vector<double> L = InitialOmegaFactor();
  double* const etaTable = RandomEffectTable(*m_tarvex);
  CheckXAxisNames(*m_tarvex, model);
  RefuseUnknownOutputNames(*m_tarvex, OutputNamesOf::SimulationTables);
  m_tarvex->OpenSimTables();
  PrepareStratValues();
  OutputFiles files(m_tarvex->sPredOutFile);

  CGetBinDataCollector collector;
  collector.Init();
  const CRandomState start = SaveRandomState();
  const PredCkStreams streams(start, nReplicates,
                              static_cast<long long>(nid5) * nEta5);
  {
    CollectorInUse inUse(collector);
    PredoutFileInUse writing(files.files[0].fp());
    const RunContext run{lists,    files,     collector,
                         start,    streams,   etaTable,
                         L.empty() ? nullptr : L.data(), GetNumObservations()};
    for (size_t pos = 0; pos < lists.names.size(); ++pos)
      CheckObservable(run, pos);
  }
  files.Close();

  if (sim_tables_requested(m_tarvex->rd1))
    WriteSimulationTables(*m_tarvex, streams, etaTable,
                          L.empty() ? nullptr : L.data());
  m_tarvex->CloseSimTables();
  results.Commit();
}

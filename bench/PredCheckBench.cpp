// A 1000-replicate predictive check of a data set (theoph: /predn 1000
// /predname "CObs;" /pcpi "5-50-95;" /pcpe "5-95;"): the wall time of the
// whole check as the executable runs it, then its parts: one simulation of
// one subject (every subject run once with residual draws, divided by the
// subjects), one replicate-subject (the replicates' loop: random effects,
// simulation, the rows kept, divided by replicates times subjects), the
// binning run with its bins, the statistics and result lines (quantiles and
// their sorting), and the per-observation file. Prints the times and the
// overhead of binning, sorting and quantiles in per cent of the
// simulation time (target: under 20 %). Besides the readable lines, three
// figures are printed once each as a line
//   row|figure, unit|TARVEX7|peer|peer's figure|ratio|goal
// which bench/readme_table.sh gathers into the README's table: the whole
// check, the share of binning, sorting and quantiles against its target, and
// the per-observation file against the replicates' loop.
// Usage: predcheck_bench_<model> cols.txt data.csv [observable [replicates]].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchDataSet.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckRun.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"
#include "modes/RunModeWalk.h"
#include "modes/TarvexModelPredCk.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s cols.txt data.csv [observable [replicates]]\n", argv[0]);
    return 2;
  }
  const std::string observable = argc > 3 ? argv[3] : "CObs";
  const int R = argc > 4 ? std::atoi(argv[4]) : 1000;
  benchdata::Load(argv[1], argv[2], 3);
  nReplicates = R;
  predName = observable + ";";
  sPredPI = "5-50-95;";
  sPredPE = "5-95;";
  SetRandomSeed(1);

  // The whole check, files written into the scratch directory.
  Clock::time_point t0 = Clock::now();
  TarvexModelPredCk(&tarvex).RunModelPredCk();
  const double whole = Since(t0);

  // Its parts, with the parameters the run set.
  const int nFixef = GetNFixef(), nError = GetNError();
  double* etaTable = args[0] + nFixef + nError;
  std::vector<double> omega(nEta5 * nEta5), L(nEta5 * nEta5, 0.0);
  GetInitialOmega5(omega.data());
  ltcholCol(nEta5, omega.data(), L.data());
  CGetBinDataCollector collector;
  collector.Init();
  collector.SetObsName(observable);
  collector.strata.assign(3, Stratum());
  pGetBinCollector = &collector;
  std::FILE* devnull = std::fopen("/dev/null", "w");

  const int binRuns = 100;
  BinSet bins;
  t0 = Clock::now();
  for (int k = 0; k < binRuns; ++k) {
    collector.InitForNextObservable();
    bins = BinSet();
    tarvex.GetBinInfo(bins.centres, bins.lowerBounds, bins.upperBounds, bins.binIndices,
                      collector);
  }
  const double binning = Since(t0) / binRuns;
  const size_t nObs = collector.Size();

  predout.InitPredCk(nullptr);
  predout.InitPredCkStratum();
  t0 = Clock::now();
  for (int r = 0; r < R; ++r) {
    ScopedCallbacks installed(&cbPredCk);
    daPredCheckPredObs.clear();
    PredCkTheta(true);
  }
  const double perSubject = Since(t0) / (double(R) * nid5);

  predout.InitPredCk(devnull);
  predout.InitPredCkStratum();
  predout.IncReplicate();
  predout.SetRecording(true);
  daPredCheckPredObsAllReps.clear();
  PredCkStreams streams(SaveRandomState(), R, static_cast<long long>(nid5) * nEta5);
  t0 = Clock::now();
  for (int r = 0; r < R; ++r)
    RunModelPredCkOneVarOneStratumRunOneReplicate(streams, etaTable, L.data(), nObs, r);
  const double replicates = Since(t0);

  PredCkStratumInput input;
  input.PI = {5, 50, 95};
  input.PE = {5, 95};
  const PredCkFiles files{devnull, devnull, devnull, devnull};
  t0 = Clock::now();
  AfterPCStuff(collector, input, files, bins, PredCkCategories());
  const double statistics = Since(t0);
  const size_t dat2Rows = predout.Rows().size();
  t0 = Clock::now();
  predout.DumpPredCk(PREDs, daPredCheckObsCorrection, daPredCheckPredObsAllReps);
  const double dat2 = Since(t0);
  pGetBinCollector = nullptr;

  const double perReplicateSubject = replicates / (double(R) * nid5);
  std::printf("%d replicates of %d subjects, %zu observations, %zu bins\n", R, nid5, nObs,
              bins.centres.size());
  std::printf("whole check (files included)      %10.3f s\n", whole);
  std::printf("one subject simulation            %10.3f us\n", perSubject * 1e6);
  std::printf("one replicate-subject             %10.3f us  (%.2f x the simulation)\n",
              perReplicateSubject * 1e6, perReplicateSubject / perSubject);
  std::printf("replicates' loop                  %10.3f s\n", replicates);
  std::printf("binning run and bins              %10.3f ms\n", binning * 1e3);
  std::printf("statistics, sorting and quantiles %10.3f ms\n", statistics * 1e3);
  std::printf("per-observation file (%zu rows) %10.3f ms\n", dat2Rows,
              dat2 * 1e3);
  const double share = 100 * (binning + statistics) / replicates;
  std::printf("binning, sorting and quantiles: %.2f %% of the simulation time (target < 20 %%)\n",
              share);
  std::printf("row|predictive check, %d replicates of %d subjects (whole run), s|%.3f|-|-|-|-\n",
              R, nid5, whole);
  std::printf("row|binning, sorting and quantiles, %% of the simulation time|%.1f|target|20|%.2f|"
              "ratio <= 1\n",
              share, share / 20);
  std::printf("row|writing dat2.txt (%zu rows), s|%.3f|the replicates' loop, s|%.3f|%.2f|-\n",
              dat2Rows, dat2, replicates, dat2 / replicates);
  std::fclose(devnull);
  return 0;
}

#pragma once
// One observable in one stratum of the predictive check: the binning run,
// the population-prediction run with the random effects at zero, the
// replicates (random effects drawn from the initial omega, residual errors
// drawn), the categories or corrections, and the result lines. The run
// (TarvexModelPredCk::RunModelPredCk, modes/PredCheckRun.cpp) calls it once
// per stratum of every observable.
#include <vector>

#include "MUtil.h"
#include "modes/PredCheckResults.h"
#include "modes/PredCheckStreams.h"
#include "output/DrawingCallbackTable.h"

class CGetBinDataCollector;

// The callbacks of the predictive check's subject runs: every simulated
// observation of the collector's observable in its stratum goes to the
// per-observation file (predout) and to daPredCheckPredObs, and, while
// collect_preds is set, to PREDs. Draws come from the run's generator.
class PredCkCallbackTable : public DrawingCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  void OnEndId() override;
  void OnReset() override;
};
extern PredCkCallbackTable cbPredCk;
extern bool collect_preds;
// The simulated values of the replicate being run.
extern std::vector<double> daPredCheckPredObs;

// Runs every subject once in simulation mode (residual errors drawn when
// sampleResiduals is set) with the random effects held in the random-effect
// table; a subject whose run fails ends the run with its model exception.
// The caller installs the callbacks.
void PredCkTheta(bool sampleResiduals);

// Draws the random effects of all nid5 subjects, eta = L z with z standard
// normals, into rows of nEta5 values of etaTable, from the random-effect
// part of streams; nothing (and no draw) without random effects. L is the
// lower Cholesky factor of omega, nEta5 x nEta5 column by column.
void sample_etas(PredCkStreams& streams, const double* L, double* etaTable);

// One replicate: its random effects, then the simulated run with residual
// errors from the residual part of streams, whatever the observable's kind;
// the replicate's values are appended to daPredCheckPredObsAllReps. A
// replicate that simulates another number of observations than the binning
// run collected ends the run.
void RunModelPredCkOneVarOneStratumRunOneReplicate(
    PredCkStreams& streams, double* etaTable, const double* L, size_t nObs,
    int replicate);

// What the stratum run needs besides the collector.
struct PredCkObservable {
  bool first = true;         // the observable's first stratum
  int observationNumber = 0; // the model's number of the observable
  PredCkStratumInput input;  // kind, switches, percents (no candidates)
  PredCkFiles files;
  double* etaTable = nullptr;  // nid5 rows of nEta5 random effects
  const double* L = nullptr;   // Cholesky factor of the initial omega
};

// The predictive check of one observable in the collector's stratum, the
// replicates drawing from streams (a copy of the run's layout, so that
// every stratum replays the same draws).
void RunModelPredCkOneVarOneStratum(const PredCkObservable& observable,
                                    CGetBinDataCollector& collector,
                                    PredCkStreams streams);

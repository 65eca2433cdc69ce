// One observable in one stratum of the predictive check.
#include <algorithm>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckCategories.h"
#include "modes/PredCheckRun.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"
#include "modes/RunModeWalk.h"

PredCkCallbackTable cbPredCk;
bool collect_preds = false;
std::vector<double> daPredCheckPredObs;

// While a collector is in use, an observation counts only if it has the name of the collector's
// observable and lies in the active stratum; without a collector, all are taken. The values are
// pushed in the order of the walk, and the lists built here are later read by position.
void PredCkCallbackTable::OnObserve(double t, double, const char* name,
                                    int category, double, double simulated,
                                    double, double, double, int) {
  const CGetBinDataCollector* c = pGetBinCollector;
  if (c && (!name || c->obsName != name || !IsActiveStratum(*c))) return;
  // A time of -1 is passed on as 0.
  if (t == -1) t = 0;
  predout.OnPredCkObserve(t, name, category, simulated);
  daPredCheckPredObs.push_back(simulated);
  if (collect_preds) PREDs.push_back(simulated);
}

void PredCkCallbackTable::OnId(const SubjectId& id) { predout.OnPredCkId(id); }
void PredCkCallbackTable::OnEndId() { predout.DumpNewRowPredCk(); }
void PredCkCallbackTable::OnReset() { predout.OnPredCkReset(); }

void PredCkTheta(bool sampleResiduals) {
  WalkRunModeSubjects(tarvex, sampleResiduals ? 1 : 0,
                      [](const SubjectId& id, int subjectOK) {
                        if (!subjectOK)
                          ThrowWalkSubjectFailure(id, "predictive check");
                        return true;
                      });
}

void sample_etas(PredCkStreams& streams, const double* L, double* etaTable) {
  // Leaves before the streams are touched, which agrees with the constructor of PredCkStreams:
  // zero normals per replicate reserve no draws.
  if (nEta5 <= 0) return;
  streams.BeginRandomEffects();
  // Reused from call to call: a replicate allocates nothing.
  static std::vector<double> z, etaRow;
  z.resize(nEta5);
  etaRow.resize(nEta5);
  for (int i = 0; i < nid5; ++i) {
    for (int k = 0; k < nEta5; ++k) z[k] = GetNormal();
    MatMulTo(nEta5, nEta5, const_cast<double*>(L), 1, z.data(), etaRow.data());
    // Subject i's row starts at i * nEta5: with nEta5 = 2, subject 3 fills elements 6 and 7.
    std::copy(etaRow.begin(), etaRow.end(),
              etaTable + static_cast<std::ptrdiff_t>(i) * nEta5);
  }
  streams.EndRandomEffects();
}

// The random effects must be in etaTable before the walk reads them, and the residual stream is
// opened only after the random-effect stream has been saved, since both run on the one generator.
void RunModelPredCkOneVarOneStratumRunOneReplicate(
    PredCkStreams& streams, double* etaTable, const double* L, size_t nObs,
    int replicate) {
  daPredCheckPredObs.clear();
  sample_etas(streams, L, etaTable);
  streams.BeginResiduals();
  {
    ScopedCallbacks installed(&cbPredCk);
    PredCkTheta(true);
  }
  streams.EndResiduals();
  predout.DumpNewRowPredCk();
  predout.IncReplicate();
  // Checked before the append because observation k of replicate r is later found at r * nObs + k.
  // With nObs = 40, observation 5 of replicate 2 is at 85; one value too few or too many would
  // shift all that follow.
  if (daPredCheckPredObs.size() != nObs)
    ThrowModelException(
        "Predictive check: replicate " + std::to_string(replicate) + " of '" +
        (pGetBinCollector ? pGetBinCollector->obsName : std::string()) +
        "' simulated " + std::to_string(daPredCheckPredObs.size()) +
        " observations where the data have " + std::to_string(nObs) +
        " in the stratum; a stratification variable must not depend on the "
        "random effects");
  daPredCheckPredObsAllReps.insert(daPredCheckPredObsAllReps.end(),
                                   daPredCheckPredObs.begin(),
                                   daPredCheckPredObs.end());
}

namespace {

// The random effects of every subject at zero: the binning run and the
// population-prediction run see the population (the x axis PRED is the
// population prediction in every stratum, not the last replicate's).
void ZeroRandomEffects(double* etaTable) {
  if (etaTable && nEta5 > 0)
    std::fill(etaTable, etaTable + static_cast<std::ptrdiff_t>(nid5) * nEta5,
              0.0);
}

// Switches ODE error reporting on for a phase of the run when `on`.
class OdeReporting {
 public:
  OdeReporting(bool on, const char* location, bool replicates) : on_(on) {
    if (!on_) return;
    starthandlingodeerrors_();
    reporter.SetODEErrorLocation(location);
    if (replicates) reporter.WriteRepNumber();
  }
  // Runs also when a model exception leaves the phase, so reporting does not stay on after a
  // failed walk.
  ~OdeReporting() {
    if (!on_) return;
    stophandlingodeerrors_();
    reporter.SetODEErrorLocation("");
    reporter.IgnoreRepNumber();
  }
  OdeReporting(const OdeReporting&) = delete;
  OdeReporting& operator=(const OdeReporting&) = delete;

 private:
  bool on_;
};

// Step 6: the population predictions of the observations (random effects
// zero, no residual draws) and, with prediction correction, the bin medians
// and the correction factors.
void PopulationPredictions(double* etaTable, const BinSet& bins) {
  PREDs.clear();
  collect_preds = true;
  ZeroRandomEffects(etaTable);
  {
    ScopedCallbacks installed(&cbPredCk);
    PredCkTheta(false);
  }
  // Off again before the replicates, whose simulated values would otherwise be appended to PREDs.
  collect_preds = false;
  predout.InitPredCkStratum();
  // A run that needs just PREDs (pcPredOut without correction) stops here; the factor list stays
  // empty, which later also rules out the variance factors.
  if (iPCpc <= 0) return;
  daBinPopPredMedian.clear();
  GetBinPopPredMedians(bins.binIndices, static_cast<int>(bins.centres.size()));
  GetPredCorrectionFactors(bins.binIndices);
}

}  // namespace

// The binning run comes first: it fills the bins and the collector, whose size then sets the
// number of values each replicate must give. Replicates follow, then the factors, and the
// corrections last.
void RunModelPredCkOneVarOneStratum(const PredCkObservable& observable,
                                    CGetBinDataCollector& collector,
                                    PredCkStreams streams) {
  const int k = observable.input.kind;
  // ODE errors are reported for a single stratum, the first one of observable number 0.
  const bool reporting = observable.first && observable.observationNumber == 0;
  BinSet bins;
  {
    OdeReporting report(reporting, "preliminary run with zeroed etas.", false);
    // The table still holds the last replicate's draws of the stratum before.
    ZeroRandomEffects(observable.etaTable);
    tarvex.GetBinInfo(bins.centres, bins.lowerBounds, bins.upperBounds,
                      bins.binIndices, collector);
  }
  predout.InitPredCkStratum();
  if (k == 0 && (iPCpc > 0 || pcPredOut))
    PopulationPredictions(observable.etaTable, bins);

  predout.IncReplicate();
  predout.SetRecording(true);
  // A negative count cast to size_t would ask for an enormous reserve.
  if (nReplicates > 0) {
    const size_t all = collector.Size() * static_cast<size_t>(nReplicates);
    daPredCheckPredObsAllReps.reserve(all);
    predout.Reserve(all);
  }
  {
    OdeReporting report(reporting, "generation of PredCheckAll worksheet.",
                        true);
    for (int r = 0; r < nReplicates; ++r) {
      reporter.SetReplicate(r);
      RunModelPredCkOneVarOneStratumRunOneReplicate(
          streams, observable.etaTable, observable.L, collector.Size(), r);
    }
  }

  PredCkCategories categories;
  if (observable.input.categorical())
    CalculateYCategoriesForOrdinalData(collector, categories.valueToCategory,
                                       categories.labels);
  const int nBins = static_cast<int>(bins.centres.size());
  // The standard deviations come from the uncorrected simulated values, so this must precede the
  // corrections below, which change them in place. Two replicates are the least that the divisor
  // count - 1 allows.
  if (k == 0 && iPCpc > 1 && !daPredCheckObsCorrection.empty() &&
      nReplicates >= 2)
    RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins.binIndices, nBins);

  // A copy, because the caller reuses the observable for its next stratum and the candidates must
  // not pile up from one stratum to the next.
  PredCkStratumInput input = observable.input;
  // Collected before dvValues is corrected, so the candidates are the limits as observed.
  for (size_t i = 0; i < collector.Size(); ++i)
    if (collector.bqlFlags[i]) input.lloqCandidates.push_back(collector.dvValues[i]);
  if (k == 0) {
    // Prediction correction goes first, as the variance step spreads the already corrected values
    // about the bin median. For example, with median 10, prediction 8 and a proportional factor of
    // 1.25, a value of 4 becomes 5; a variance factor of 2 then gives (5 - 10) * 2 + 10 = 0.
    RunModelPredCkOneVarOneStratumApplyPCCorrection(collector);
    RunModelPredCkOneVarOneStratumApplyVPCCorrection(collector, bins.binIndices);
  }
  AfterPCStuff(collector, input, observable.files, bins, categories);
}

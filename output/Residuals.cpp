// The residual table of an estimation run: for each subject a prediction run
// with its random effects at zero (PRED) and one with its estimates (IPRED),
// joined with the residuals the estimation framework computed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/KeptPredictions.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "output/TextReportParts.h"

namespace {

// Per-observation arrays of the prediction runs, kept for the process and
// grown when a later call's data hold more observations.
struct PredictionArrays {
  std::vector<double> x, tLastDose, predPop, predInd, obs, varFunc;
  std::vector<int> whichDose, whichReset, whichObs;

  void Reserve(size_t n) {
    if (x.size() >= n) return;
    for (auto* v : {&x, &tLastDose, &predPop, &predInd, &obs, &varFunc})
      v->assign(n, 0.0);
    for (auto* v : {&whichDose, &whichReset, &whichObs}) v->assign(n, 0);
  }
};

PredictionArrays arrays;
bool bObsVectorsAllocated = false;
std::vector<double> etaSave;

// Room for the observation records of the data, with a margin.
void AllocateArrays() {
  int nSubj = 0, nObs = 0;
  double maxTime = -1.0;
  CountSubjObs(nSubj, nObs, maxTime);
  arrays.Reserve(static_cast<size_t>(nObs > 0 ? nObs : 0) + 1000);
  bObsVectorsAllocated = true;
}

// One prediction run of subject i into the arrays, predictions into pred:
// the engine's final pass made the same run where it kept one with the same
// inputs.
int PredictionRun(int i, std::vector<double>& pred) {
  setisub_(&i);
  int count = 0;
  if (TakeKeptPrediction(i, arrays.x.data(), arrays.tLastDose.data(), arrays.whichDose.data(),
                         arrays.whichReset.data(), pred.data(), arrays.obs.data(),
                         arrays.varFunc.data(), arrays.whichObs.data(),
                         static_cast<int>(std::min(arrays.x.size(), pred.size())), &count))
    return count;
  getpred_(arrays.x.data(), arrays.tLastDose.data(), arrays.whichDose.data(),
           arrays.whichReset.data(), pred.data(), arrays.obs.data(),
           arrays.varFunc.data(), arrays.whichObs.data(), &count);
  return count;
}

// "name(unit)" for an observed variable with a unit, else the bare name.
std::string ObservationName(int w) {
  char name[256] = "";
  GetObsName(&w, name);
  const std::string units = text_report::SimplifiedUnits(name);
  return units.empty() ? name : std::string(name) + "(" + units + ")";
}

// The names of the observed variables met in one table, each worked out
// (its unit simplified) once rather than for every row.
class ObservationNames {
 public:
  const std::string& operator()(int w) {
    if (w < 0 || w >= GetNumObservations()) return Fresh(w);
    const size_t k = static_cast<size_t>(w);
    if (k >= names_.size()) names_.resize(k + 1);
    if (!names_[k].first) names_[k] = {true, ObservationName(w)};
    return names_[k].second;
  }

 private:
  const std::string& Fresh(int w) {
    other_ = ObservationName(w);
    return other_;
  }
  std::vector<std::pair<bool, std::string>> names_;
  std::string other_;
};

void SubjectMismatch(int i, int nPop, int nInd) {
  const int id5 = i < nSubjectRecords && subjects ? subjects[i].id.data[4] : -1;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: subject \"%s\": the population and individual "
               "prediction runs give %d and %d observations; its residual "
               "rows are left out.\n",
               tarvex.IdText(id5), nPop, nInd);
  std::fflush(stderr);
}

}  // namespace

namespace {

// The table of the results being written, kept while a ResidualTableScope
// lives: the report and the dump both show it, and its prediction runs
// (two per subject) are then made once.
struct KeptTable {
  int scopes = 0;
  bool filled = false;
  int nFixef = 0, nError = 0;
  ResidualTable table;
} kept;
ResidualTable fresh;  // the table of a call outside any scope

void ComputeResiduals(int nFixef, int nError, ResidualTable& t) {
  std::vector<int>& counts = t.counts;
  std::vector<double>& ivar = t.ivar;
  std::vector<double>& tad = t.tad;
  std::vector<double>& pred = t.pred;
  std::vector<double>& ipred = t.ipred;
  std::vector<double>& dv = t.dv;
  std::vector<double>& ires = t.ires;
  std::vector<double>& predse = t.predse;
  std::vector<double>& weight = t.weight;
  std::vector<double>& iwres = t.iwres;
  std::vector<double>& wres = t.wres;
  std::vector<double>& cwres = t.cwres;
  std::vector<double>& pcwres = t.pcwres;
  std::vector<double>& cdfpcwres = t.cdfpcwres;
  std::vector<double>& cdfdv = t.cdfdv;
  std::vector<std::string>& obsNames = t.obsNames;
  std::vector<int>& whichDose = t.whichDose;
  std::vector<int>& whichReset = t.whichReset;
  AllocateArrays();
  for (std::vector<double>* v : {&ivar, &tad, &pred, &ipred, &dv, &ires, &predse, &weight, &iwres,
                                 &wres, &cwres, &pcwres, &cdfpcwres, &cdfdv})
    v->reserve(arrays.x.size());
  if (etaSave.empty()) etaSave.assign(nEta5 > 10 ? nEta5 : 10, 0.0);
  if (nEta5 > static_cast<int>(etaSave.size()))
    etaSave.assign(nEta5 + nEta5 / 2, 0.0);

  ObservationNames names;
  for (int i = 0; i < nid5; ++i) {
    // The row the prediction runs read: the subject's level-5 random effects.
    double* row = args[0] + nFixef + nError + static_cast<size_t>(i) * nEta5;
    if (eta) row = eta + static_cast<size_t>(i) * nEta5;
    args[5] = row;
    std::copy(row, row + nEta5, etaSave.begin());
    std::fill(row, row + nEta5, 0.0);
    const int nPop = PredictionRun(i, arrays.predPop);
    std::copy(etaSave.begin(), etaSave.begin() + nEta5, row);
    const int nInd = PredictionRun(i, arrays.predInd);
    // The two runs of one subject report the same observations; if they do
    // not, joining them would misalign every column.
    if (nPop != nInd) {
      SubjectMismatch(i, nPop, nInd);
      counts.push_back(0);
      continue;
    }
    counts.push_back(nPop);

    int k = i + 1, nFramework = 0;
    getnobs(&k, &nFramework);
    const int m = std::max(nFramework, nInd);
    if (m <= 0) continue;
    enum { kPredse, kIwres, kWres, kCwres, kPcwres, kCdfPcwres, kCdfDv, kCols };
    std::vector<std::vector<double>> f(kCols, std::vector<double>(m, MISSING_VALUE));
    getpredse(&k, f[kPredse].data());
    for (double& v : f[kPredse])
      if (!(std::fabs(v) <= std::numeric_limits<double>::max())) v = MISSING_VALUE;
    getwires(&k, f[kIwres].data());
    getwres(&k, f[kWres].data());
    getcwres(&k, f[kCwres].data());
    getpcwres(&k, f[kPcwres].data());
    getcdfpcwres(&k, f[kCdfPcwres].data());
    getcdfyobs(&k, f[kCdfDv].data());

    for (int j = 0; j < nInd; ++j) {
      ivar.push_back(arrays.x[j]);
      tad.push_back(arrays.x[j] - arrays.tLastDose[j]);
      pred.push_back(arrays.predPop[j]);
      ipred.push_back(arrays.predInd[j]);
      dv.push_back(arrays.obs[j]);
      ires.push_back(arrays.obs[j] - arrays.predInd[j]);
      predse.push_back(f[kPredse][j]);
      const int w = arrays.whichObs[j];
      const double c = GetPredVFCorrectionFactor(GetPredObsError(w));
      weight.push_back((1 / c) * (1 / c) * (1 / arrays.varFunc[j]));
      iwres.push_back(f[kIwres][j]);
      wres.push_back(f[kWres][j]);
      cwres.push_back(f[kCwres][j]);
      pcwres.push_back(f[kPcwres][j]);
      cdfpcwres.push_back(f[kCdfPcwres][j]);
      cdfdv.push_back(f[kCdfDv][j]);
      obsNames.push_back(names(w));
      whichDose.push_back(arrays.whichDose[j]);
      whichReset.push_back(arrays.whichReset[j]);
    }
  }
  // The final pass's runs served this table; a later table (of another fit
  // in the process, whose subjects may differ) makes its own.
  clearkeptpredictions_();
}

}  // namespace

ResidualTableScope::ResidualTableScope() { ++kept.scopes; }

ResidualTableScope::~ResidualTableScope() {
  if (--kept.scopes > 0) return;
  kept.filled = false;
  kept.table = ResidualTable();
}

const ResidualTable& CTarvex::Residuals(int nFixef, int nError) const {
  static const ResidualTable none;
  if (iBootSeed >= 0) return none;
  if (kept.scopes == 0) {
    fresh = ResidualTable();
    ComputeResiduals(nFixef, nError, fresh);
    return fresh;
  }
  if (!kept.filled || kept.nFixef != nFixef || kept.nError != nError) {
    kept.table = ResidualTable();
    ComputeResiduals(nFixef, nError, kept.table);
    kept.filled = true;
    kept.nFixef = nFixef;
    kept.nError = nError;
  }
  return kept.table;
}

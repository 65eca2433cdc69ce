// The prediction and variance corrections of the predictive check: the
// medians per bin, the factors per observation and their application to the
// observed and simulated values.
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckStats.h"
#include "mutil/MissingValue.h"

std::vector<double> PREDs;
std::vector<double> daBinPopPredMedian;
std::vector<double> daPredCheckObsCorrection;
std::vector<double> daPredCheckObsVCorrection;
std::vector<double> daPredCheckPredObsAllReps;
bool bWarnedZeroPred = false;
bool bWarnedZeroSd = false;

namespace {

bool IsMissing(double v) { return v == MISSING_VALUE; }

// Raises a clear error when a per-observation list does not have one entry
// per observation: the runs of a stratum then saw different observations
// (a stratification variable that changes between the runs), and no value
// could be paired with its observation.
void CheckPerObservation(size_t have, size_t nObs, const char* what) {
  if (have == nObs) return;
  ThrowModelException("Predictive check: " + std::to_string(have) + " " +
                      what + " for " + std::to_string(nObs) +
                      " observations; the runs of the stratum saw different "
                      "observations");
}

// The number of replicates in daPredCheckPredObsAllReps for nObs
// observations, after the same check.
size_t ReplicateCount(size_t nObs) {
  const size_t all = daPredCheckPredObsAllReps.size();
  if (nObs == 0) return 0;
  if (all % nObs != 0)
    ThrowModelException(
        "Predictive check: " + std::to_string(all) +
        " simulated values do not make whole replicates of " +
        std::to_string(nObs) +
        " observations; the runs of the stratum saw different observations");
  return all / nObs;
}

// The values of each bin 0 .. nBins - 1 of a per-observation list;
// observations without a bin are left out.
std::vector<std::vector<double>> ByBin(const std::vector<double>& values,
                                       const std::vector<int>& binIndices,
                                       int nBins) {
  std::vector<std::vector<double>> bins(nBins > 0 ? nBins : 0);
  for (size_t k = 0; k < values.size() && k < binIndices.size(); ++k)
    if (binIndices[k] >= 0 && binIndices[k] < nBins)
      bins[binIndices[k]].push_back(values[k]);
  return bins;
}

// The per-bin value of an observation's bin; false when it has none.
bool OfBin(const std::vector<double>& perBin,
           const std::vector<int>& binIndices, size_t k, double& value) {
  if (k >= binIndices.size()) return false;
  const int j = binIndices[k];
  if (j < 0 || j >= static_cast<int>(perBin.size())) return false;
  value = perBin[j];
  return true;
}

// The ratio rule of both corrections: numerator / denominator, 1 when both
// are 0, MISSING_VALUE with the one-time warning when only the denominator
// is 0.
double RatioFactor(double numerator, double denominator, bool& warned,
                   const char* warning) {
  if (denominator != 0) return numerator / denominator;
  if (numerator == 0) return 1.0;
  if (!warned) {
    warned = true;
    std::fputs(warning, stderr);
  }
  return MISSING_VALUE;
}

// Every value of observation k, observed and simulated, becomes missing.
void MakeMissing(CGetBinDataCollector& c, size_t k, size_t nObs, size_t R) {
  c.dvValues[k] = MISSING_VALUE;
  for (size_t r = 0; r < R; ++r)
    daPredCheckPredObsAllReps[r * nObs + k] = MISSING_VALUE;
}

// Applies f to every value of observation k that is not missing.
template <class F>
void ForPresentValues(CGetBinDataCollector& c, size_t k, size_t nObs,
                      size_t R, F f) {
  if (!IsMissing(c.dvValues[k])) c.dvValues[k] = f(c.dvValues[k]);
  for (size_t r = 0; r < R; ++r) {
    double& v = daPredCheckPredObsAllReps[r * nObs + k];
    if (!IsMissing(v)) v = f(v);
  }
}

double PredCorrected(double value, double factor) {
  return bPCpcAdd ? value + factor : value * factor;
}

// Standard deviation of observation k's prediction-corrected simulated
// values; missing simulated values are left out, and fewer than two present
// values give 0.
double CorrectedSd(size_t k, size_t nObs, size_t R, double factor) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t r = 0; r < R; ++r) {
    const double v = daPredCheckPredObsAllReps[r * nObs + k];
    if (IsMissing(v)) continue;
    sum += PredCorrected(v, factor);
    ++n;
  }
  if (n < 2) return 0.0;
  const double mean = sum / n;
  double squares = 0.0;
  for (size_t r = 0; r < R; ++r) {
    const double v = daPredCheckPredObsAllReps[r * nObs + k];
    if (IsMissing(v)) continue;
    const double d = PredCorrected(v, factor) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / (n - 1));
}

}  // namespace

void GetBinPopPredMedians(const std::vector<int>& binIndices, int nBins) {
  if (iPCpc <= 0) return;
  CheckPerObservation(PREDs.size(), binIndices.size(),
                      "population predictions");
  for (const std::vector<double>& bin : ByBin(PREDs, binIndices, nBins))
    daBinPopPredMedian.push_back(PredCheckMedian(bin));
}

void GetPredCorrectionFactors(const std::vector<int>& binIndices) {
  if (iPCpc <= 0) return;
  CheckPerObservation(PREDs.size(), binIndices.size(),
                      "population predictions");
  daPredCheckObsCorrection.clear();
  for (size_t k = 0; k < PREDs.size(); ++k) {
    double m = 0.0;
    if (!OfBin(daBinPopPredMedian, binIndices, k, m)) {
      daPredCheckObsCorrection.push_back(MISSING_VALUE);
      continue;
    }
    const double p = PREDs[k];
    daPredCheckObsCorrection.push_back(
        bPCpcAdd ? m - p
                 : RatioFactor(m, p, bWarnedZeroPred,
                               "Warning: for some observations PRED=0, "
                               "proportional pred correction won't be done "
                               "for those.\n"));
  }
}

void RunModelPredCkOneVarOneStratumGetVarianceCorrection(
    const std::vector<int>& binIndices, int nBins) {
  const std::vector<double>& f = daPredCheckObsCorrection;
  const size_t nObs = f.size();
  if (iPCpc <= 1 || nObs == 0) return;
  CheckPerObservation(binIndices.size(), nObs, "bin numbers");
  const size_t R = ReplicateCount(nObs);
  if (R < 2) return;
  std::vector<double> s(nObs, 0.0);
  for (size_t k = 0; k < nObs; ++k)
    if (!IsMissing(f[k])) s[k] = CorrectedSd(k, nObs, R, f[k]);
  std::vector<double> binMedian;
  for (const std::vector<double>& bin : ByBin(s, binIndices, nBins))
    binMedian.push_back(PredCheckMedian(bin));
  daPredCheckObsVCorrection.clear();
  for (size_t k = 0; k < nObs; ++k) {
    double M = 0.0;
    daPredCheckObsVCorrection.push_back(
        OfBin(binMedian, binIndices, k, M)
            ? RatioFactor(M, s[k], bWarnedZeroSd,
                          "Warning: for some observations standard deviation "
                          "of prediction corrected values is 0, prediction "
                          "variance correction won't be done for those.\n")
            : MISSING_VALUE);
  }
}

void RunModelPredCkOneVarOneStratumApplyPCCorrection(
    CGetBinDataCollector& c) {
  const std::vector<double>& f = daPredCheckObsCorrection;
  const size_t nObs = c.dvValues.size();
  if (iPCpc <= 0 || f.empty() || nObs == 0) return;
  CheckPerObservation(f.size(), nObs, "prediction-correction factors");
  const size_t R = ReplicateCount(nObs);
  for (size_t k = 0; k < nObs; ++k) {
    if (IsMissing(f[k])) {
      MakeMissing(c, k, nObs, R);
      continue;
    }
    const double factor = f[k];
    ForPresentValues(c, k, nObs, R,
                     [factor](double v) { return PredCorrected(v, factor); });
  }
}

void RunModelPredCkOneVarOneStratumApplyVPCCorrection(
    CGetBinDataCollector& c, const std::vector<int>& binIndices) {
  const std::vector<double>& a = daPredCheckObsVCorrection;
  const size_t nObs = c.dvValues.size();
  if (iPCpc <= 1 || daBinPopPredMedian.empty() || a.empty() || nObs == 0)
    return;
  CheckPerObservation(a.size(), nObs, "variance-correction factors");
  const size_t R = ReplicateCount(nObs);
  for (size_t k = 0; k < nObs; ++k) {
    double b = 0.0;
    if (IsMissing(a[k]) || !OfBin(daBinPopPredMedian, binIndices, k, b)) {
      MakeMissing(c, k, nObs, R);
      continue;
    }
    const double factor = a[k];
    ForPresentValues(c, k, nObs, R, [factor, b](double v) {
      return (v - b) * factor + b;
    });
  }
}

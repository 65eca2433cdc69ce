#pragma once
// The arithmetic of the predictive check: the quantile rule of every
// observed and simulated quantile, the median, and the prediction and
// variance corrections (/predpc, /predpcadd, /predvpc: iPCpc and bPCpcAdd of
// driver/RunOptions.h) of the observed values and the simulated values of
// all replicates. The corrections are meant for continuous observables only;
// the caller makes that choice.
//
// A value equal to MISSING_VALUE is missing: no correction turns it into a
// number, and the quantiles leave it out.
#include <vector>

class CGetBinDataCollector;

// Lists of the current stratum (emptied by the predictive check after every
// stratum). Observations are numbered in the order of the collector's
// xValues; nObs is their number and R the number of replicates.
// Population prediction of each observation.
extern std::vector<double> PREDs;
// Per bin, the median of the population predictions of its observations.
extern std::vector<double> daBinPopPredMedian;
// Per observation, the prediction-correction factor (MISSING_VALUE: none).
extern std::vector<double> daPredCheckObsCorrection;
// Per observation, the variance-correction factor (MISSING_VALUE: none).
extern std::vector<double> daPredCheckObsVCorrection;
// The simulated values of all replicates: replicate r's value of
// observation k at r * nObs + k.
extern std::vector<double> daPredCheckPredObsAllReps;

// Set once the warning about a zero population prediction, or about a zero
// standard deviation of corrected values, has been printed; each is printed
// at most once per process.
extern bool bWarnedZeroPred;
extern bool bWarnedZeroSd;

// Appends one quantile of values per entry of percents (percent numbers
// such as 5, 50, 95): the values that are finite and not MISSING_VALUE,
// sorted; position a = p * 0.01 * (n + 1) - 1 kept within 0 .. n - 1; the
// value at a, interpolated linearly between its neighbours. Without such
// values (or for a not-a-number percent), a not-a-number.
void GetQuantiles(const std::vector<double>& values,
                  const std::vector<double>& percents,
                  std::vector<double>& out);

// The median (the mean of the two middle values for an even count); 0 for
// no values.
double PredCheckMedian(std::vector<double> values);

// Appends to daBinPopPredMedian, for each bin 0 .. nBins - 1, the median of
// PREDs over the observations of the bin (0 for an empty bin). Only when
// prediction correction is on.
void GetBinPopPredMedians(const std::vector<int>& binIndices, int nBins);

// Fills daPredCheckObsCorrection (when prediction correction is on): with m
// the bin median of the observation's bin and p its PRED, m - p (additive)
// or m / p (proportional; 1 when both are 0; MISSING_VALUE with a one-time
// warning when only p is 0). An observation without a bin gets
// MISSING_VALUE.
void GetPredCorrectionFactors(const std::vector<int>& binIndices);

// Fills daPredCheckObsVCorrection (variance correction on, prediction
// factors present, at least 2 replicates): s[k] is the standard deviation
// (divisor count - 1) of observation k's prediction-corrected simulated
// values, 0 for a missing factor; M the median of s over the bin; the factor
// is M / s[k] (1 when both are 0; MISSING_VALUE with a one-time warning when
// only s[k] is 0). The simulated values are those before any correction.
void RunModelPredCkOneVarOneStratumGetVarianceCorrection(
    const std::vector<int>& binIndices, int nBins);

// Prediction correction, in place, of the collector's dvValues and of
// daPredCheckPredObsAllReps (prediction correction on, factors present):
// values of an observation whose factor is missing become missing; other
// values are increased by (additive) or multiplied by the factor.
void RunModelPredCkOneVarOneStratumApplyPCCorrection(
    CGetBinDataCollector& collector);

// Variance correction, in place, after the prediction correction (variance
// correction on, bin medians and variance factors present): with a the
// observation's factor and b the median population prediction of its bin,
// each value becomes (value - b) * a + b; all values of an observation
// whose factor is missing (or that has no bin) become missing.
void RunModelPredCkOneVarOneStratumApplyVPCCorrection(
    CGetBinDataCollector& collector, const std::vector<int>& binIndices);

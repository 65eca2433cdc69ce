// The run preparation after the data are encoded: the model's bounds and
// initial values with the fixed-effect overrides, the enabled optional fixed
// effects, the Gaussian switch, the random-effect counts, the subject
// records, the covariate centring values and the fixed-effect/theta maps.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/OverridePlaces.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "eval/Interp.h"
#include "mutil/MissingValue.h"

namespace {

constexpr int kNameSize = 1024;

// The values of one centred covariate over the subject records, in record
// order; a value counts when it is finite and not missing.
std::vector<double> CovariateValues(const char* name, bool median) {
  std::vector<double> values;
  InitHist();
  for (int i = 0; i < iSubj && subjects; ++i) {
    const unsigned char* p = subjects[i].pos1;
    double v = MISSING_VALUE;
    if (median)
      ScanOneSubjectGetCovariateMedian(&p, name, &v);
    else
      ScanOneSubjectGetCovariateMean(&p, name, &v);
    if (std::fabs(v) <= std::numeric_limits<double>::max() &&
        v != MISSING_VALUE)
      values.push_back(v);
  }
  return values;
}

}  // namespace

void CTarvex::InitOptimization(int /*enable*/, int gaussianFlag) {
  RestoreFixefLowInitHighFromModel();
  ClearOverridePlaces();
  if (!sDataFile3.empty()) ProcessFixefOverridesNew();
  if (!sFixefFile.empty()) ApplyFixefFile();
  InitEnable();
  if (gaussianFlag >= 0) SetUsingGaussianAlgorithm(&gaussianFlag);
  nThetaMinusSigma = GetNTheta() - GetNSigma();
  nEta1 = GetNRanef1();
  nEta2 = GetNRanef2();
  nEta3 = GetNRanef3();
  nEta4 = GetNRanef4();
  nEta5 = GetNRanef5();
  GetSubjectSpecificArrays();
  InitCovariateMeans();
  InitCovariateMedians();

  const int n = GetNFixef() + GetNError();
  iaFixefErr2Theta.assign(n, 0);
  iaTheta2FixefErr.assign(n, 0);
  int count = 0;
  if (n > 0) GetFixefErrToThetaMap(iaFixefErr2Theta.data(), &count);
  for (int i = 0; i < n; ++i) {
    const int theta = iaFixefErr2Theta[i];
    if (theta >= 0 && theta < n) iaTheta2FixefErr[theta] = i;
  }
}

void CTarvex::InitCovariateMeans() {
  int n = 0;
  GetNumCVMean(&n);
  for (int c = 0; c < n; ++c) {
    char name[kNameSize] = {0};
    GetCVMeanName(&c, name);
    std::vector<double> values = CovariateValues(name, false);
    if (values.empty()) continue;
    double sum = 0.0;
    for (double v : values) sum += v;
    double mean = sum / static_cast<double>(values.size());
    SetCVMean(&c, &mean);
    cvMeanNames.push_back(name);
    cvMeans.push_back(mean);
  }
}

void CTarvex::InitCovariateMedians() {
  int n = 0;
  GetNumCVMedian(&n);
  for (int c = 0; c < n; ++c) {
    char name[kNameSize] = {0};
    GetCVMedianName(&c, name);
    std::vector<double> values = CovariateValues(name, true);
    if (values.empty()) continue;
    double median = GetMedian(values.data(), static_cast<int>(values.size()));
    SetCVMedian(&c, &median);
    cvMedianNames.push_back(name);
    cvMedians.push_back(median);
  }
}

bool CTarvex::IsEnabled(int k) const {
  if (iaEnableDefined) {
    for (int e : iaEnable)
      if (e == k) return true;
    return false;
  }
  if (iEnable < 0) return true;
  if (k < 0 || k >= 32) return false;
  return (static_cast<unsigned>(iEnable) >> k) & 1u;
}

// The test mode: from the model's initial values, 1000 normalised
// steepest-descent steps of length 0.02 on the thetas that are not residual
// standard deviations, with forward-difference gradients; nothing is
// written. The driver reads no data in this mode.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "modes/TarvexModelTest.h"
#include "modes/TestMode.h"

namespace {

constexpr double kStep = 0.02;
constexpr int kIterations = 1000;

// Per-subject outputs of getpred_, sized for the largest subject.
struct PredictionBuffers {
  bool allocated = false;
  std::vector<double> xPred, lastDose, yPred, yObs, vf;
  std::vector<int> whichDose, whichReset, whichObs;
  void Allocate() {
    if (allocated) return;
    // At least nid5 + 1000 entries, and never fewer than all observations
    // of the data, so no subject can overrun them.
    int nSubj = 0, nObs = 0;
    double maxTime = -1.0;
    CountSubjObs(nSubj, nObs, maxTime);
    const size_t n = static_cast<size_t>(std::max(nid5 + 1000, nObs + 1));
    for (auto* v : {&xPred, &lastDose, &yPred, &yObs, &vf}) v->assign(n, 0.0);
    for (auto* v : {&whichDose, &whichReset, &whichObs}) v->assign(n, 0);
    allocated = true;
  }
};
PredictionBuffers buffers;

}  // namespace

void PREDTHETA(double* theta, double* value) {
  buffers.Allocate();
  const int nMoved = nThetaMinusSigma;
  for (int j = 0; j < nMoved; ++j) {
    if (!std::isfinite(theta[j])) {
      char name[1024] = {0};
      int index = j;
      GetFixefName(&index, name);
      ThrowModelException(std::string("error estimating theta: infinite ") +
                          name);
    }
  }
  double* params = args[0];
  std::vector<double> saved(nMoved);
  for (int j = 0; j < nMoved; ++j) {
    double& slot = params[iaTheta2FixefErr[j]];
    saved[j] = slot;
    slot = theta[j];
  }
  double sum = 0.0;
  for (iSubj = 0; iSubj < nid5; ++iSubj) {
    int count = 0;
    getpred_(buffers.xPred.data(), buffers.lastDose.data(),
             buffers.whichDose.data(), buffers.whichReset.data(),
             buffers.yPred.data(), buffers.yObs.data(), buffers.vf.data(),
             buffers.whichObs.data(), &count);
    for (int k = 0; k < count; ++k)
      sum += lnorm(buffers.yObs[k] - buffers.yPred[k], buffers.vf[k]);
  }
  *value = -sum;
  for (int j = 0; j < nMoved; ++j) params[iaTheta2FixefErr[j]] = saved[j];
}

void SteepestDescent(std::vector<double>& theta, int nMoved,
                     const std::function<void(double*)>& objective,
                     int iterations) {
  std::vector<double> grad(theta.size(), 0.0);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    std::fill(grad.begin(), grad.end(), 0.0);
    double f0 = 0.0;
    objective(&f0);
    double norm2 = 0.0;
    for (int i = 0; i < nMoved; ++i) {
      theta[i] += kStep;
      double fi = 0.0;
      objective(&fi);
      theta[i] -= kStep;
      grad[i] = (fi - f0) / kStep;
      norm2 += grad[i] * grad[i];
    }
    const double norm = std::sqrt(norm2);
    // A flat objective (no subjects, or a stationary point) gives no
    // direction: no step is taken rather than dividing by a zero norm.
    if (nMoved == 0 || norm == 0.0) continue;
    for (int i = 0; i < nMoved; ++i) theta[i] -= grad[i] / norm * kStep;
  }
}

void TarvexModelTest::RunModelTest() const {
  (void)m_tarvex;
  InitFixefErrorEstimate();
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);

  const int nTheta = GetNTheta();
  const int nSigma = GetNSigma();
  std::vector<double> theta(nTheta + 10, 0.0);
  for (int i = 0; i < nTheta; ++i) theta[i] = args[0][iaTheta2FixefErr[i]];
  if (nSigma > 0) GetInitialStdev(theta.data() + nTheta - nSigma);

  const bool gaussian = AllowGaussianFit() != 0;
  int nMoved = nThetaMinusSigma;
  auto objective = [&](double* f) {
    if (gaussian)
      PREDTHETA(theta.data(), f);
    else
      FCNTHETA(&nMoved, theta.data(), f);
  };

  SteepestDescent(theta, nMoved, objective, kIterations);
}

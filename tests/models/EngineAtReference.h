#pragma once
// The engine state of a reference-model test at the reference fit's
// estimates: sized once per process for the Laplacian method, then set to
// the reference thetas and omega with the chosen eta Hessian and quadrature.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "driver/RunOptions.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/OmegaHelpers.h"
#include "tests/models/ModelTestSupport.h"

namespace refmodel {

inline void SizeEngine() {
  LoadedData::Get();
  if (global_variables.etatable.created()) return;
  SizeEngineForData();
}

// Thetas and omega of reference.txt ("omega_diag", or "omega" with the
// diagonal or the whole matrix), the engine, the Hessian kind and the
// quadrature order; one process, the eta tables zero.
inline void PrepareEngine(const Reference& ref, int engine, int focehess, int norder) {
  GlobalVariables& g = global_variables;
  const std::vector<double>& theta = ref["theta"];
  ASSERT_EQ(static_cast<int>(theta.size()), g.ntheta);
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = theta[i - 1];
  // No bounds, stored as the engine start-up stores absent ones.
  for (int i = 1; i <= g.ntheta; ++i) {
    g.thetalo(i) = -1e100;
    g.thetahi(i) = 1e100;
  }
  const int ne = g.leneta;
  const std::vector<double>& om = ref.Has("omega_diag") ? ref["omega_diag"] : ref["omega"];
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i)
      g.omega(i, j) = static_cast<int>(om.size()) == ne * ne ? om[(i - 1) + (j - 1) * ne]
                      : i == j                                ? om[i - 1]
                                                              : 0.0;
  g.idengine = engine;
  updatedecomp();
  g.numprocs = 1;
  g.isinglesub = 0;
  g.iflaginvhblup = 0;
  g.iflaganagrad = 0;
  g.izudod = 0;
  g.ndigitblup = 13;
  g.tolmodlinz = 0.0020000000949949026;
  g.lensigma = allowgaussianfit_() == 1 ? 1 : 0;
  g.iflagfocehess = focehess;
  g.norderagq = norder;
  saveearlyvars.globalstop = 0;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  for (long long k = 1; k <= estblupsvariables.hwrkblup.size(); ++k)
    estblupsvariables.hwrkblup(k) = 0.0;
}

// Tight integration for the difference Hessians (an ODE model runs on the
// Runge-Kutta-Verner solver), and the Laplacian method's eta objective.
class TightModelRuns {
 public:
  TightModelRuns()
      : rtol_(dOdeRTol), atol_(dOdeATol), level_(iODELevel), method_(iMethod) {
    dOdeRTol = dOdeATol = 1e-12;
    int level = 3;
    SetODELevel(&level);
    iMethod = 5;
  }
  ~TightModelRuns() {
    dOdeRTol = rtol_;
    dOdeATol = atol_;
    iODELevel = level_;
    iMethod = method_;
  }

 private:
  double rtol_, atol_;
  int level_, method_;
};

// Engine subject number of the reference subject id.
inline int EngineSubject(double id) {
  const int index = LoadedData::Get().SubjectIndex(std::to_string(static_cast<int>(id)));
  EXPECT_GE(index, 0) << id;
  return index + 1;
}

// A test of a Gaussian model's engine routines at the reference estimates:
// the engine sized once, each test prepared as the Laplacian engine (method
// 5, the finite-difference eta Hessian, no quadrature) with tight
// integration and the residual variance set from the last theta.
class GaussianEngineAtReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override {
    runs = std::make_unique<TightModelRuns>();
    PrepareEngine(ref, 5, 0, 1);
    GlobalVariables& g = global_variables;
    g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
    g.sigmalchol = std::fabs(g.theta(g.ntheta));
  }
  void TearDown() override { runs.reset(); }
  Reference ref;
  std::unique_ptr<TightModelRuns> runs;
};

// The same, with the reference point packed as the Laplacian engine's
// minimiser sees it (x, n values) and an empty best-point store.
class PackedEngineAtReference : public GaussianEngineAtReference {
 protected:
  void SetUp() override {
    GaussianEngineAtReference::SetUp();
    GlobalVariables& g = global_variables;
    int ld = g.leneta;
    x.assign(g.hessiandimension + 1, 0.0);
    packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &n);
    laglenginevariables.laglbestll = 1e100;
    g.ibluphess = 0;
  }
  void TearDown() override {
    GaussianEngineAtReference::TearDown();
    global_variables.ibluphess = 0;
  }
  std::vector<double> x;
  int n = 0;
};

}  // namespace refmodel

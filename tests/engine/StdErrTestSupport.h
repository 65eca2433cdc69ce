#pragma once
// Objectives of known Hessian for the standard-error tests, put in place of
// the engines' objectives, and the engine state they run in.
//
// The Gaussian model: subject s has observations y_si ~ N(mu, sigma^2) and a
// pair d_s ~ N(0, Omega) with Omega = L L'. Its packed vector is
// (mu, sigma, L11, L21, L22) internally and (mu, sigma, O11, O21, O22)
// externally. At the maximum-likelihood estimates the inverse Hessian of -LL
// is known in closed form: var mu = sigma^2 / M, var sigma = sigma^2 / (2 M)
// (M observations), cov(O_ij, O_kl) = (O_ik O_jl + O_il O_jk) / N
// (N subjects), and no covariance between the three groups.
#include <array>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

using Matrix = std::vector<std::vector<double>>;

struct GaussianData {
  std::vector<std::vector<double>> y;
  std::vector<std::array<double, 2>> d;
};
extern GaussianData gaussianData;

// Every evaluation of the population objectives: the point and the value.
struct Evaluations {
  std::vector<std::vector<double>> points;
  long long stopAfter = -1;  // raise globalstop at this evaluation count
  // Subject terms evaluated, and the count at which this process's stop
  // request is raised (as the stop-file watcher would).
  long long subjectTerms = 0;
  long long requestStopAfter = -1;
};
extern Evaluations evaluations;

// The maximum-likelihood estimates of gaussianData, internal packing.
std::vector<double> GaussianEstimates();
// The closed-form external covariance of the estimates.
Matrix GaussianCovariance();
// Analytic per-subject gradients of -LL (internal) at x.
std::vector<std::vector<double>> GaussianScores(const std::vector<double>& x);
// The Jacobian d external / d internal in closed form (2 x 2 omega block).
Matrix GaussianJacobian(const std::vector<double>& x);

// Quadratic objective 0.5 sum_s (x - m_s)' A (x - m_s) with subject terms.
struct QuadraticModel {
  Matrix a;
  std::vector<std::vector<double>> centres;
  bool nanValues = false;
};
extern QuadraticModel quadraticModel;

// Installs the objectives (Gaussian or quadratic) as the engines'.
void UseGaussianObjectives();
void UseQuadraticObjectives();

Matrix Inverse(Matrix a);
Matrix Product(const Matrix& a, const Matrix& b);
Matrix Transpose(const Matrix& a);

// Engine state for np packed parameters over nt thetas and ne random
// effects, ns subjects: arrays made, parameter names and table formats,
// bounds absent, first-order engine, central differences, step 0.01.
void AllocateStdErrState(int nt, int ne, int np, int ns);
// The state at the Gaussian estimates (thetas, omega, factor, best vector).
void PlaceGaussianEstimates();
// The Gaussian model of six subjects at its estimates, its objectives in
// place, no engine log or std_errors.asc left from before.
void SetUpGaussianModel();

#include <string>

#include "engine/EngineArray.h"
#include "engine/StandardErrors.h"

// A test of the standard-error step: the engines' objectives are restored
// afterwards; Run calls stderrhess and keeps the console output.
class StdErrTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The Gaussian model of six subjects at its estimates.
  void GaussianModel();
  // The quadratic model over three thetas (no random effects), its centres
  // spread around the origin, at the point x.
  // With ne > 3 random effects (none of them estimated) the work matrices
  // are larger than the packed vector.
  void QuadraticModelAt(const Matrix& a, const std::vector<double>& x, int ne = 0);
  void Run(int kind, std::vector<double> x);
  // Element (i, j) of block b of the table (all from 1).
  double Table(int b, int i, int j) const;
  std::string Log() const;

  std::vector<double> m_table;
  std::string m_console;
  StdErrObjectives m_saved;
};

// The external covariance of a kind as the state holds it.
Matrix External(const EngineArray<double>& c, int n);

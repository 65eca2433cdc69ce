/*
 * Supplies the standard-error tests with two models whose answers can be computed independently, a
 * Gaussian one and a quadratic one. A set-up function fills the stub model, allocates the engine
 * state, places the estimates and installs objective functions in stderrobjectives. Run then calls
 * stderrhess, which reaches the model through those pointers, while the objectives move the shared
 * state to each trial point and record it in evaluations. The closed-form functions work from the
 * same data, so they need the model set up first. The fixture puts the objectives and stop flags
 * back after each test.
 */
#include "tests/engine/StdErrTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "driver/EarlyStop.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/StandardErrors.h"

GaussianData gaussianData;
Evaluations evaluations;
QuadraticModel quadraticModel;

namespace {

GlobalVariables& g = global_variables;

// The point is copied, because the caller may reuse its buffer. A negative stopAfter disables the
// stop; otherwise the flag goes up at that evaluation, which still completes.
void Count(int n, const double* x) {
  evaluations.points.emplace_back(x, x + n);
  if (evaluations.stopAfter >= 0 && (long long)evaluations.points.size() >= evaluations.stopAfter)
    saveearlyvars.globalstop = 1;
}

// Subject s's -LL at the state's parameters.
double GaussianTerm(int s) {
  // The term depends on the state alone, so the parameters must be unpacked before it is called.
  const double mu = g.theta(1), sigma = g.sigmalchol;
  double f = 0;
  for (double y : gaussianData.y[(std::size_t)s - 1]) {
    const double r = (y - mu) / sigma;
    f += HALF_LN_2PI + std::log(sigma) + 0.5 * r * r;
  }
  const auto& d = gaussianData.d[(std::size_t)s - 1];
  // Forward substitution solves L z = d, so z'z equals d' Omega^-1 d, and the logs of L's diagonal
  // add up to half the log determinant of omega. The constant is a whole LN_2PI because d has two
  // elements.
  const double l11 = g.omegalchol(1, 1), l21 = g.omegalchol(2, 1), l22 = g.omegalchol(2, 2);
  const double z1 = d[0] / l11, z2 = (d[1] - l21 * z1) / l22;
  return f + LN_2PI + std::log(l11) + std::log(l22) + 0.5 * (z1 * z1 + z2 * z2);
}

// Puts the state at the packed vector x, as the engines' objectives do.
void Unpack(int* n, double* x) {
  int ld = g.leneta;
  unpackparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x, &ld);
  int ne = g.leneta;
  // The full omega and sigmasq are derived from the factor values, so they are refreshed at every
  // point. Without random effects there is no omega to rebuild.
  if (ne > 0) choltofull(g.omegalchol.data(), &ne, g.omega.data(), &ne, &ne);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  (void)n;
}

// The state is left at x afterwards, so the last point evaluated decides which parameters the
// engine holds.
void GaussianPopulation(int* n, double* x, double* f) {
  Count(*n, x);
  Unpack(n, x);
  double sum = 0;
  for (int s = 1; s <= (int)gaussianData.y.size(); ++s) sum += GaussianTerm(s);
  *f = sum;
}

// Subject terms have their own counter and do not enter evaluations.points. The equality test
// requests the stop at exactly one term.
void GaussianSubject(int* isub, double* f) {
  g.izub = *isub;
  if (++evaluations.subjectTerms == evaluations.requestStopAfter) earlystop_detail::stop.store(true);
  *f = GaussianTerm(*isub);
}

// The quadratic model reads the current packed vector from the state.
double QuadraticTerm(const std::vector<double>& x, int s) {
  if (quadraticModel.nanValues) return std::nan("");
  const auto& m = quadraticModel.centres[(std::size_t)s - 1];
  const std::size_t n = x.size();
  double f = 0;
  // Half of (x - m)' A (x - m): with a symmetric A the gradient is A (x - m), and the Hessian
  // summed over five subjects is 5 A wherever x lies.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) f += 0.5 * (x[i] - m[i]) * quadraticModel.a[i][j] * (x[j] - m[j]);
  return f;
}

// The subject objective receives no parameter vector, so this packs the state back into one, the
// reverse of Unpack.
std::vector<double> CurrentPacked() {
  std::vector<double> x((std::size_t)g.npackglobal);
  int ld = g.leneta, np = g.npackglobal;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &np);
  return x;
}

void QuadraticPopulation(int* n, double* x, double* f) {
  Count(*n, x);
  Unpack(n, x);
  const std::vector<double> v(x, x + *n);
  double sum = 0;
  for (int s = 1; s <= (int)quadraticModel.centres.size(); ++s) sum += QuadraticTerm(v, s);
  *f = sum;
}

void QuadraticSubject(int* isub, double* f) { *f = QuadraticTerm(CurrentPacked(), *isub); }

void NoReset() {}

}  // namespace

// All three population slots get the same function, so the result does not depend on which of them
// the engine setting selects.
void UseGaussianObjectives() {
  stderrobjectives.firstorder = GaussianPopulation;
  stderrobjectives.conditionalhessian = GaussianPopulation;
  stderrobjectives.laplacian = GaussianPopulation;
  stderrobjectives.firstordersubject = GaussianSubject;
  stderrobjectives.reseteta = NoReset;
}

void UseQuadraticObjectives() {
  stderrobjectives.firstorder = QuadraticPopulation;
  stderrobjectives.conditionalhessian = QuadraticPopulation;
  stderrobjectives.laplacian = QuadraticPopulation;
  stderrobjectives.firstordersubject = QuadraticSubject;
  stderrobjectives.reseteta = NoReset;
}

// Maximum-likelihood estimates in packed order: mu, sigma, L11, L21, L22. Sums of squares are
// divided by the full count, not count minus one, and the random effects' moments are taken about
// zero. With the data below, mu is 25.5 / 18 = 1.4167.
std::vector<double> GaussianEstimates() {
  double sum = 0, m = 0;
  for (const auto& ys : gaussianData.y)
    for (double y : ys) {
      sum += y;
      ++m;
    }
  const double mu = sum / m;
  double ss = 0;
  for (const auto& ys : gaussianData.y)
    for (double y : ys) ss += (y - mu) * (y - mu);
  const double n = (double)gaussianData.d.size();
  double o11 = 0, o21 = 0, o22 = 0;
  for (const auto& d : gaussianData.d) {
    o11 += d[0] * d[0] / n;
    o21 += d[1] * d[0] / n;
    o22 += d[1] * d[1] / n;
  }
  // Cholesky factor of the 2x2 moment matrix: o11 = 1.84 / 6 gives L11 = 0.5538, and o21 = 0.83 /
  // 6 gives L21 = 0.2498.
  const double l11 = std::sqrt(o11), l21 = o21 / l11, l22 = std::sqrt(o22 - l21 * l21);
  return {mu, std::sqrt(ss / m), l11, l21, l22};
}

// Covariance in external coordinates, with omega's elements in place of its factor's. Mu, sigma
// and omega are uncorrelated at the estimates, so entries between them stay 0.
Matrix GaussianCovariance() {
  const std::vector<double> x = GaussianEstimates();
  double m = 0;
  for (const auto& ys : gaussianData.y) m += (double)ys.size();
  const double n = (double)gaussianData.d.size();
  const double o[2][2] = {{x[2] * x[2], x[2] * x[3]}, {x[2] * x[3], x[3] * x[3] + x[4] * x[4]}};
  Matrix c(5, std::vector<double>(5, 0.0));
  c[0][0] = x[1] * x[1] / m;
  c[1][1] = x[1] * x[1] / (2 * m);
  const int idx[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const int i = idx[a][0], j = idx[a][1], k = idx[b][0], l = idx[b][1];
      // Covariance of two elements of a sample covariance matrix with known mean. For omega(1,1)
      // with itself it is 2 * o11² / n, here 2 * 0.3067² / 6 = 0.0313.
      c[(std::size_t)a + 2][(std::size_t)b + 2] = (o[i][k] * o[j][l] + o[i][l] * o[j][k]) / n;
    }
  return c;
}

// Gradients of each subject's -LL by the packed parameters, the derivatives of GaussianTerm. At
// the estimates they sum to zero over the subjects.
std::vector<std::vector<double>> GaussianScores(const std::vector<double>& x) {
  const double mu = x[0], sigma = x[1], l11 = x[2], l21 = x[3], l22 = x[4];
  std::vector<std::vector<double>> scores;
  for (std::size_t s = 0; s < gaussianData.y.size(); ++s) {
    std::vector<double> gs(5, 0.0);
    for (double y : gaussianData.y[s]) {
      const double r = y - mu;
      gs[0] += -r / (sigma * sigma);
      gs[1] += 1 / sigma - r * r / (sigma * sigma * sigma);
    }
    const auto& d = gaussianData.d[s];
    const double z1 = d[0] / l11, z2 = (d[1] - l21 * z1) / l22;
    const double dz1 = -d[0] / (l11 * l11);     // d z1 / d L11
    const double dz2_11 = -l21 * dz1 / l22;      // d z2 / d L11
    // L11 enters through its log, through z1, and through z2, which itself contains z1.
    gs[2] = 1 / l11 + z1 * dz1 + z2 * dz2_11;
    gs[3] = z2 * (-z1 / l22);
    gs[4] = 1 / l22 - z2 * z2 / l22;
    scores.push_back(gs);
  }
  return scores;
}

// Derivatives of o11 = L11², o21 = L11 L21 and o22 = L21² + L22², rows being external and columns
// internal. Mu and sigma are the same in both coordinates.
Matrix GaussianJacobian(const std::vector<double>& x) {
  Matrix j(5, std::vector<double>(5, 0.0));
  j[0][0] = j[1][1] = 1;
  j[2][2] = 2 * x[2];
  j[3][2] = x[3];
  j[3][3] = x[2];
  j[4][3] = 2 * x[3];
  j[4][4] = 2 * x[4];
  return j;
}

// Gauss-Jordan elimination with row pivoting on a private copy. The matrix must be square and
// nonsingular, since the pivot is divided by untested.
Matrix Inverse(Matrix a) {
  const std::size_t n = a.size();
  Matrix inv(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[p], a[c]);
    std::swap(inv[p], inv[c]);
    // The pivot is copied first because the loop overwrites a[c][c] with 1; the factor f below is
    // copied for the same reason.
    const double d = a[c][c];
    for (std::size_t k = 0; k < n; ++k) {
      a[c][k] /= d;
      inv[c][k] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (std::size_t k = 0; k < n; ++k) {
        a[r][k] -= f * a[c][k];
        inv[r][k] -= f * inv[c][k];
      }
    }
  }
  return inv;
}

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix c(a.size(), std::vector<double>(b[0].size(), 0.0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t j = 0; j < b[0].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Matrix Transpose(const Matrix& a) {
  Matrix t(a[0].size(), std::vector<double>(a.size(), 0.0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
  return t;
}

// Call this after the stub model is filled and before parameters are placed. The engine,
// difference and step settings are defaults that a test may change before Run.
void AllocateStdErrState(int nt, int ne, int np, int ns) {
  int H = np > ne ? np : ne;
  g.totalobsnumber = 0;
  allocateglobalarrays(&H, &ne, &nt, &ns);
  g.modeljacob.create("modeljacob", 0);
  g.npackglobal = np;
  if (g.numprocs < 1) g.numprocs = 1;
  g.idengine = 4;
  g.iflagstderr = 1;
  g.tolstderr = 0.01;
  for (int i = 1; i <= nt; ++i) {
    // Bounds of this size count as absent, so no theta is held or at a bound unless a test sets
    // its own.
    g.thetalo(i) = -1e100;
    g.thetahi(i) = 1e100;
    g.typxtheta(i) = 1;
  }
  CreateBlankTexts(g.parametersnames, "parametersnames", np);
  // Warnings refer to parameters by these names, p1 onwards.
  for (int i = 1; i <= np; ++i) SetText(g.parametersnames(i), ("p" + std::to_string(i)).c_str());
  StartupStdErrFormats();
}

void PlaceGaussianEstimates() {
  std::vector<double> x = GaussianEstimates();
  g.theta(1) = x[0];
  g.theta(2) = x[1];
  // Sigma is stored both as the second theta and as sigmalchol, and the two must agree.
  g.sigmalchol = x[1];
  g.sigmasq = x[1] * x[1];
  g.omegalchol(1, 1) = x[2];
  g.omegalchol(2, 1) = x[3];
  g.omegalchol(2, 2) = x[4];
  int ne = 2;
  choltofull(g.omegalchol.data(), &ne, g.omega.data(), &ne, &ne);
  for (int k = 1; k <= 5; ++k) g.xbestloglike(k) = x[(std::size_t)k - 1];
}

void StdErrTest::SetUp() {
  EngineTest::SetUp();
  m_saved = stderrobjectives;
  evaluations = Evaluations();
  quadraticModel = QuadraticModel();
}

// A test may have raised the stop flag or replaced objectives; either would otherwise carry over
// into the next test.
void StdErrTest::TearDown() {
  earlystop_detail::stop.store(false);
  stderrobjectives = m_saved;
  EngineTest::TearDown();
}

void SetUpGaussianModel() {
  // Old output is deleted so that a test cannot pass on text left by an earlier run.
  std::remove("tarvex7engine.log");
  std::remove("std_errors.asc");
  stubModel.packForReal = true;
  stubModel.fixefNames = {"mu", "eps"};
  stubModel.thetaMap = {0, 1};
  stubModel.ranefNames = {"nA", "nB"};
  stubModel.nPack = 5;
  stubModel.packedIndex = {{{0, 0}, 2}, {{1, 0}, 3}, {{1, 1}, 4}};
  gaussianData.y = {{1.2, 0.7, 1.9}, {2.3, 1.1, 0.4}, {1.6, 2.8, 1.0},
                    {0.2, 1.4, 2.1}, {1.8, 0.9, 1.3}, {2.6, 1.7, 0.5}};
  gaussianData.d = {{0.5, 0.3}, {-0.4, -0.1}, {0.9, 0.8}, {-0.7, -0.2}, {0.2, -0.5}, {-0.3, 0.4}};
  AllocateStdErrState(2, 2, 5, 6);
  // The estimates are computed from gaussianData and written into allocated arrays, so both steps
  // above must come first.
  PlaceGaussianEstimates();
  UseGaussianObjectives();
}

void StdErrTest::GaussianModel() { SetUpGaussianModel(); }

void StdErrTest::QuadraticModelAt(const Matrix& a, const std::vector<double>& x, int ne) {
  std::remove("tarvex7engine.log");
  std::remove("std_errors.asc");
  stubModel.packForReal = true;
  stubModel.fixefNames = {"a", "b", "e"};
  stubModel.thetaMap = {0, 1, 2};
  stubModel.nPack = 3;
  stubModel.packedIndex = {};
  quadraticModel.a = a;
  // The centres average (0.1, 0.1, 0), so x need not be the minimum; the Hessian is the same
  // everywhere.
  quadraticModel.centres = {{1, 0, 0.5}, {0, 1, -0.5}, {-1, 0, 0.2}, {0, -1, 0.3}, {0.5, 0.5, -0.5}};
  stubModel.ranefNames.assign((std::size_t)ne, "n");
  AllocateStdErrState(3, ne, 3, 5);
  for (int i = 1; i <= 3; ++i) global_variables.xbestloglike(i) = x[(std::size_t)i - 1];
  global_variables.theta(1) = x[0];
  global_variables.theta(2) = x[1];
  global_variables.theta(3) = x[2];
  global_variables.sigmalchol = x[2];
  UseQuadraticObjectives();
}

// The model must be set up first, as npackglobal sizes the table. The vector is taken by value
// because the engine gets a writable pointer to it.
void StdErrTest::Run(int kind, std::vector<double> x) {
  global_variables.iflagwhichstderr = kind;
  const int np = global_variables.npackglobal;
  m_table.assign((std::size_t)(3 * np * np), 0.0);
  int n = np, nx = np;
  testing::internal::CaptureStdout();
  stderrhess(&n, x.data(), &nx, m_table.data());
  // Text still in the C buffer would miss the capture without this flush.
  std::fflush(stdout);
  m_console = testing::internal::GetCapturedStdout();
}

double StdErrTest::Table(int b, int i, int j) const {
  const int np = global_variables.npackglobal;
  // Blocks and indices count from 1 and each block is stored by rows: with five parameters, (2, 3,
  // 4) is element 25 + 10 + 3 = 38.
  return m_table[(std::size_t)((b - 1) * np * np + (i - 1) * np + (j - 1))];
}

std::string StdErrTest::Log() const { return ReadFileText("tarvex7engine.log"); }

// Copies the leading n by n part into zero-based form without changing coordinates, so it serves
// internal covariances as well.
Matrix External(const EngineArray<double>& c, int n) {
  Matrix m((std::size_t)n, std::vector<double>((std::size_t)n, 0.0));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m[(std::size_t)i - 1][(std::size_t)j - 1] = c(i, j);
  return m;
}

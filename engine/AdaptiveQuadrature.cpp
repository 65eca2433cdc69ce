// Gauss-Hermite nodes by the eigen-decomposition of the Jacobi matrix
// (Golub-Welsch) and the adaptive quadrature of a subject's objective over
// its random effects, centred on the mode and scaled by the curvature there.
#include "engine/AdaptiveQuadrature.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFatal.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/LapackMore.h"
#include "engine/SubjectFailure.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310007;

// Work of the node computation and the quadrature, grown to the largest
// order and random-effect count seen and then reused.
struct QuadratureWork {
  std::vector<double> diag, offdiag, z, steqr;  // tridiagonal problem
  std::vector<double> xnode, wnode, eig, syev, point, eta;
  void Fit(int norder, int neta) {
    const std::size_t n = norder > 0 ? norder : 1, e = neta > 0 ? neta : 1;
    for (auto* v : {&diag, &offdiag, &xnode, &wnode}) Grow(*v, n);
    Grow(z, n * n);
    Grow(steqr, 2 * n + 2);
    for (auto* v : {&eig, &point, &eta}) Grow(*v, e);
    Grow(syev, 66 * e);
  }
  static void Grow(std::vector<double>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
  }
};

QuadratureWork work;

}  // namespace

void getghnodes(int* n, double* sigma, double* xnode, double* wnode, int* info) {
  const int nn = *n;
  *info = 0;
  if (nn < 1) return;
  work.Fit(nn, 1);
  double* d = work.diag.data();
  double* e = work.offdiag.data();
  double* z = work.z.data();
  for (int i = 0; i < nn; ++i) d[i] = 0.0;
  for (int k = 1; k < nn; ++k) e[k - 1] = std::sqrt(k / 2.0);
  for (int j = 0; j < nn; ++j)
    for (int i = 0; i < nn; ++i) z[i + static_cast<std::size_t>(j) * nn] = i == j ? 1.0 : 0.0;
  char compz = 'V';
  dsteqr_(&compz, &nn, d, e, z, &nn, work.steqr.data(), info, 1);
  for (int i = 0; i < nn; ++i) {
    xnode[i] = kSqrt2 * *sigma * d[i];
    const double v = z[static_cast<std::size_t>(i) * nn];
    wnode[i] = v * v;
  }
}

void agqinit(double* hess, int* ldh, int* neta, int* norder, double* xnode, double* wnode,
             double* logdet) {
  double one = 1.0;
  int info = 0;
  getghnodes(norder, &one, xnode, wnode, &info);
  for (int i = 0; i < *norder; ++i)
    wnode[i] = wnode[i] * kSqrt2Pi * std::exp(xnode[i] * xnode[i] / 2.0);
  *logdet = 0;
  const int ne = *neta;
  if (ne <= 0) return;
  work.Fit(*norder, ne);
  char jobz = 'V', lower = 'L';
  const int lwork = 66 * ne;
  dsyev_(&jobz, &lower, neta, hess, ldh, work.eig.data(), work.syev.data(), &lwork, &info, 1, 1);
  for (int i = 0; i < ne; ++i) {
    const double s = 1.0 / std::sqrt(work.eig[i]);
    *logdet += std::log(s);
    double* col = hess + static_cast<std::size_t>(i) * *ldh;
    for (int j = 0; j < ne; ++j) col[j] *= s;
  }
}

void getagqpoint(int* k, double* b, int* ldb, int* neta, int* norder, double* xnode,
                 double* wnode, double* point, double* weight) {
  const int ne = *neta;
  *weight = 1.0;
  long long r = *k;
  for (int j = 0; j < ne; ++j) point[j] = 0.0;
  for (int i = 0; i < ne; ++i) {
    const int d = static_cast<int>(r % *norder);
    r /= *norder;
    const double u = xnode[d];
    *weight *= wnode[d];
    const double* col = b + static_cast<std::size_t>(i) * *ldb;
    for (int j = 0; j < ne; ++j) point[j] += col[j] * u;
  }
}

namespace {

// norder^neta, or AGQ_MAX_POINTS + 1 once it passes AGQ_MAX_POINTS (no
// overflow).
long long GridPoints(int norder, int neta) {
  long long points = 1;
  for (int i = 0; i < neta; ++i) {
    points *= norder > 0 ? norder : 1;
    if (points > AGQ_MAX_POINTS) return AGQ_MAX_POINTS + 1;
  }
  return points;
}

// A grid past AGQ_MAX_POINTS is not integrated: the run ends, naming the
// node count that fits. Every process says so on its console; the first
// also on the standard error stream and in the engine log, where the run's
// last message sends the user.
[[noreturn]] void RefuseGrid(int norder, int neta) {
  int fits = norder - 1;
  while (fits > 1 && GridPoints(fits, neta) > AGQ_MAX_POINTS) --fits;
  // The count itself where 64 bits hold it.
  std::string count = std::to_string(norder) + "^" + std::to_string(neta);
  long long exact = 1;
  for (int i = 0; i < neta && exact > 0; ++i)
    exact = exact <= LLONG_MAX / norder ? exact * norder : 0;
  if (exact > 0) count += " = " + std::to_string(exact);
  std::string text = "adaptive quadrature with /xnorderagq " + std::to_string(norder) + " and " +
                     std::to_string(neta) + " random effects would integrate each subject's "
                     "likelihood over " + count + " points, more than the largest grid it "
                     "takes (" + std::to_string(AGQ_MAX_POINTS) + " points); ";
  if (fits > 1)
    text += "/xnorderagq " + std::to_string(fits) + " takes " +
            std::to_string(GridPoints(fits, neta)) + ".";
  else
    text += "even /xnorderagq 2 takes more: fit by FOCE-ELS or the Laplace approximation "
            "(/xfocehess 0).";
  if (myid == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    std::fflush(stderr);
  }
  EngineCannotGoOn({fortfmt::Record().Text(text)});
}

}  // namespace

long long agqgridpoints(int norder, int neta) {
  // Counted in 64 bits and refused past a sane size instead of overflowing.
  const long long points = GridPoints(norder, neta);
  if (points > AGQ_MAX_POINTS) RefuseGrid(norder, neta);
  return points;
}

void agqintjoint(double* objmin, double* etamode, double* hess, int* ldh, int* neta,
                 int* norder, double* result) {
  GlobalVariables& g = global_variables;
  const int ne = *neta > 0 ? *neta : 0;
  const long long points = agqgridpoints(*norder, ne);
  work.Fit(*norder, ne);
  double* xnode = work.xnode.data();
  double* wnode = work.wnode.data();
  double logdet = 0;
  agqinit(hess, ldh, neta, norder, xnode, wnode, &logdet);
  double* point = work.point.data();
  double* eta = work.eta.data();
  double sum = 0;
  int n = ne;
  for (long long k = 1; k <= points; ++k) {
    int kk = static_cast<int>(k % points);  // k = N has the digits of k = 0
    double weight = 0;
    getagqpoint(&kk, hess, ldh, neta, norder, xnode, wnode, point, &weight);
    for (int j = 0; j < ne; ++j) eta[j] = etamode[j] + point[j];
    setmainstdev_(&g.sigmalchol);
    seteta_(eta);
    // A node where the subject's model cannot be evaluated is rejected: it
    // adds nothing to the integral.
    double f = 0;
    if (!TrialModelRun(g.izub, [&] { fcneta_(&n, eta, &f); })) f = kRejectedPoint;
    if (stoprequested_()) break;
    sum += std::exp(*objmin - f) * weight;
  }
  *result = *objmin - std::log(sum) - logdet;
}

// The level-6 step's exponential for one interval, in nanoseconds per call:
// the fixed-order Pade routine (dgpadm) against the general one through the
// LAPACK and BLAS calls (dgpadmGeneral), and the exponential cache's lookup
// that hits, and its lookup that misses followed by the store, as the
// driver calls them within one subject evaluation (one Jacobian, a run of
// steps). The matrices are those of a one-compartment oral model: the states
// and the constant-one slot (order 3), with the absorption rate's
// sensitivities (order 5), over a grid of absorption rates and the sampling
// steps of theoph; and a dense order 8. The cache is timed from an empty
// table (a lookup, and the store after each miss) and on a second lookup of
// the same keys (with the fraction of them still held); the heap allocations
// of its calls after the first are counted (0 expected). Every Pade result is
// checked against the general routine's to the bit. The triangular form
// (TriangularExponential, which level 6 uses for systems without cycles such
// as the oral model) is timed on the same matrices, "-" where it refuses
// them, and its results checked against dgpadm's to 1e-13 of the largest
// entry. Usage: matrix_exponential_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/AllocationCount.h"
#include "eval/ExponentialCache.h"
#include "ode/MatrixExponential.h"
#include "ode/TriangularExponential.h"

namespace {

// Steps between theoph's sampling times (a repeated step is found again).
const double kSteps[] = {0.25, 0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 12.0};

std::vector<double> OralModel(int m, double ka, double ke) {
  std::vector<double> h(static_cast<size_t>(m * m), 0.0);
  auto at = [&h, m](int i, int j) -> double& { return h[i + j * m]; };
  at(0, 0) = -ka;
  at(1, 0) = ka;
  at(1, 1) = -ke;
  if (m == 5) {
    at(3, 0) = -ka;
    at(3, 3) = -ka;
    at(4, 0) = ka;
    at(4, 3) = ka;
    at(4, 4) = -ke;
  }
  return h;
}

struct Case {
  const char* name;
  int m;
  std::vector<std::vector<double>> jacobians;
};

using Routine = void (*)(int*, int*, double*, double*, int*, double*, int*, int*, int*, int*,
                         int*);

// Nanoseconds per call of one(jacobian, dt) over the case's Jacobians and
// steps, `repeats` times; `out` receives the exponentials (m*m doubles each,
// returned by `one`) of the first pass. Negative when `one` gives up (null).
template <class One>
double TimeExponentials(const Case& c, int repeats, std::vector<double>& out, One one) {
  const int mm = c.m * c.m;
  out.clear();
  long long calls = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    for (const std::vector<double>& jac : c.jacobians) {
      for (double dt : kSteps) {
        const double* expm = one(jac, dt);
        if (expm == nullptr) return -1.0;
        ++calls;
        if (r == 0) out.insert(out.end(), expm, expm + mm);
      }
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
}

// Nanoseconds per exponential by a Pade routine.
double TimePade(Routine routine, const Case& c, int repeats, std::vector<double>& out) {
  int m = c.m, ldh = c.m, ideg = 6, lwsp = 4 * m * m + 7, iexph = 0, ns = 0, iflag = 0;
  std::vector<double> wsp(static_cast<size_t>(lwsp));
  std::vector<int> ipiv(static_cast<size_t>(m));
  return TimeExponentials(c, repeats, out, [&](const std::vector<double>& jac, double dt) {
    double t = dt;
    routine(&ideg, &m, &t, const_cast<double*>(jac.data()), &ldh, wsp.data(), &lwsp,
            ipiv.data(), &iexph, &ns, &iflag);
    return static_cast<const double*>(wsp.data() + (iexph - 1));
  });
}

// Nanoseconds per exponential by the triangular form; negative when a
// matrix is refused.
double TimeTriangular(const Case& c, int repeats, std::vector<double>& out) {
  std::vector<double> expm(static_cast<size_t>(c.m * c.m));
  return TimeExponentials(c, repeats, out, [&](const std::vector<double>& jac, double dt) {
    const bool done = TriangularExponential(c.m, dt, jac.data(), c.m, expm.data());
    return done ? static_cast<const double*>(expm.data()) : nullptr;
  });
}

// Whether two runs of exponentials of order m agree entry by entry to 1e-13
// of each matrix's largest entry.
bool CloseAsMatrices(int m, const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  const size_t mm = static_cast<size_t>(m) * m;
  for (size_t start = 0; start < a.size(); start += mm) {
    double scale = 0, diff = 0;
    for (size_t k = start; k < start + mm; ++k) {
      scale = std::max(scale, std::fabs(b[k]));
      diff = std::max(diff, std::fabs(a[k] - b[k]));
    }
    if (diff > 1e-13 * scale) return false;
  }
  return true;
}

// Nanoseconds per lookup with its store after a miss, from an empty table,
// and per second lookup of the same keys (the fraction still held in
// `kept`), over the case's keys in the driver's order.
void TimeCache(const Case& c, int repeats, double* hitNs, double* missNs, double* kept) {
  const std::vector<double> expm(static_cast<size_t>(c.m * c.m), 0.5);
  ExponentialCache cache;
  long long calls = 0;
  allocations = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    cache.Clear();
    for (const std::vector<double>& jac : c.jacobians)
      for (double dt : kSteps) {
        if (cache.Find(c.m, dt, jac.data()) == nullptr) cache.StoreMissed(expm.data());
        ++calls;
        if (r == 0) counting = true;
      }
  }
  auto t1 = std::chrono::steady_clock::now();
  *missNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
  calls = 0;
  long long found = 0;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r)
    for (const std::vector<double>& jac : c.jacobians)
      for (double dt : kSteps) {
        found += cache.Find(c.m, dt, jac.data()) != nullptr;
        ++calls;
      }
  t1 = std::chrono::steady_clock::now();
  counting = false;
  *hitNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
  *kept = double(found) / calls;
}

}  // namespace

int main() {
  std::vector<Case> cases;
  for (int m : {3, 5}) {
    Case c{m == 3 ? "oral model, order 3" : "oral model + sensitivities, order 5", m, {}};
    for (int k = 0; k < 81; ++k) c.jacobians.push_back(OralModel(m, 0.4 + 0.05 * k, 0.085));
    cases.push_back(c);
  }
  Case dense{"dense, order 8", 8, {}};
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 81; ++k) {
    std::vector<double> h(64);
    for (double& v : h) v = unit(rng);
    dense.jacobians.push_back(h);
  }
  cases.push_back(dense);

  std::printf("%-38s %10s %11s %6s %14s %14s %15s %6s %11s\n", "exponential of one interval",
              "dgpadm ns", "general ns", "ratio", "triangular ns", "find+store ns",
              "find again ns", "found", "allocations");
  bool same = true, close = true;
  for (const Case& c : cases) {
    const int repeats = 400;
    std::vector<double> fixed, general;
    TimePade(dgpadm, c, 20, fixed);  // warm
    const double fixedNs = TimePade(dgpadm, c, repeats, fixed);
    const double generalNs = TimePade(dgpadmGeneral, c, repeats, general);
    same = same && fixed.size() == general.size() &&
           std::memcmp(fixed.data(), general.data(), fixed.size() * sizeof(double)) == 0;
    std::vector<double> triangular;
    TimeTriangular(c, 20, triangular);  // warm
    const double triangularNs = TimeTriangular(c, repeats, triangular);
    char triangularText[32] = "-";
    if (triangularNs >= 0) {
      std::snprintf(triangularText, sizeof triangularText, "%.1f", triangularNs);
      close = close && CloseAsMatrices(c.m, triangular, fixed);
    }
    double hitNs = 0, missNs = 0, kept = 0;
    TimeCache(c, repeats, &hitNs, &missNs, &kept);
    std::printf("%-38s %10.1f %11.1f %6.2f %14s %14.1f %15.1f %6.2f %11lld\n", c.name, fixedNs,
                generalNs, generalNs / fixedNs, triangularText, missNs, hitNs, kept,
                allocations);
  }
  std::printf("fixed-order results equal the general routine's to the bit: %s\n",
              same ? "yes" : "NO");
  std::printf("triangular results equal dgpadm's to 1e-13 of the largest entry: %s\n",
              close ? "yes" : "NO");
  return same && close ? 0 : 1;
}

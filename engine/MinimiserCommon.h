#pragma once
// Constants and small helpers shared by the two quasi-Newton minimisers.
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/EngineRoutines.h"

namespace minimiser {

// The minimisers' precision value: a literal, not 2^-52.
constexpr double kEpsm = 2.22e-16;
// Stand-in for an unusable objective value during a line search.
constexpr double kUnusable = 1.0142320547350045e304;
// 0.99 held in single precision, the factor of the maximum-step test.
constexpr double kNearStepmax = static_cast<double>(0.99f);

inline bool Good(double v) { return v > -1e60 && v < 1e60; }

// max(|x|, typ), typ when x is not a number.
inline double MaxMag(double x, double typ) {
  const double a = std::fabs(x);
  return a > typ ? a : typ;
}

// Largest of the values; not a number as soon as one of them is not.
class NanMax {
 public:
  void Add(double v) {
    if (std::isnan(v) || std::isnan(m_max)) m_max = std::nan("");
    else if (v > m_max) m_max = v;
  }
  double Get() const { return m_max; }

 private:
  double m_max = 0;
};

// The stop test of the sub-problem minimiser: this process's own stop
// request, or, for an objective that all processes evaluate together,
// globalstop, so that every process leaves at the same evaluation and none
// goes on into the next collective call alone.
bool SubproblemStopRequested();

// Marks the objective of the sub-problem minimisations made while it lives
// as one that every process evaluates together (a population sum combined
// over the processes, whose evaluation makes the collective stop check), and
// puts the previous mark back when it ends, on every way out. Every call of
// umdriverb over such an objective is made inside one: otherwise a process
// that sees its own stop request leaves the minimiser at once while the
// others go on evaluating, and the next collective call of each is a
// different one (the job waits for ever). Per-subject minimisations, whose
// objective each process evaluates alone, are made outside one.
class CollectiveObjectiveScope {
 public:
  CollectiveObjectiveScope();
  ~CollectiveObjectiveScope();
  CollectiveObjectiveScope(const CollectiveObjectiveScope&) = delete;
  CollectiveObjectiveScope& operator=(const CollectiveObjectiveScope&) = delete;

 private:
  int before_;
};

// max(10^-ndigit, epsm), epsm when the power is not a number.
double RelativeNoise(int ndigit);

// Calls fcn(n, x, f) unless a component of x is not finite, in which case f
// is set to not-a-number without calling: an objective never sees a
// non-finite argument, and every caller already treats such an f as a failed
// evaluation.
void Evaluate(MinObjective fcn, int* n, double* x, double* f);

// The start of both line searches: the Newton step p cut to the length
// stepmax in the scaled norm (its length before the cut is returned in *sln,
// capped at stepmax), the slope g'p in *slp and the largest relative
// component of p in *rln.
void PrepareLineSearchStep(int* n, const double* xc, const double* g, double* p,
                           const double* sx, double stepmax, double* sln, double* slp,
                           double* rln);

// A work area of doubles kept between calls, so that the per-subject
// minimisations allocate nothing once the largest size has been seen. A
// nested use (a minimisation inside another one's objective) gets its own
// storage.
class ReusableWork {
 public:
  ReusableWork(std::vector<double>& pool, bool& busy, std::size_t size);
  ~ReusableWork();
  ReusableWork(const ReusableWork&) = delete;
  ReusableWork& operator=(const ReusableWork&) = delete;
  double* data() { return m_data; }

 private:
  std::vector<double>* m_pool;
  bool* m_busy;
  bool m_owns;
  std::vector<double> m_own;
  double* m_data;
};

}  // namespace minimiser

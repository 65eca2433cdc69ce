// The ODE integration driver: advances the model's state over one interval
// with the solver of the ODE level in use, owning the solvers' work storage.
// Every level ends in FinishInterval, which hands the solver's return to the
// error reporter and fails the subject when the interval was not completed;
// a solver added to a level only returns its SolverReturn.
#include "eval/ODESolve.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "eval/ExponentialCache.h"
#include "eval/ModelWrappers.h"
#include "eval/ODEErrorDescription.h"
#include "eval/ODEErrorReporter.h"
#include "ode/Dlsode.h"
#include "ode/Dopri.h"
#include "ode/Dverk.h"
#include "ode/Lsoda.h"
#include "ode/MatrixExponential.h"
#include "ode/TriangularExponential.h"

namespace {

// The cap on the run's tolerances (SetODEToleranceCap); 0: none.
double toleranceCap = 0.0;

double Capped(double tol) { return toleranceCap > 0.0 && toleranceCap < tol ? toleranceCap : tol; }

// Process-wide work storage: grows to the largest system seen, never
// shrinks; growing drops the old contents.
template <class T>
struct Buffer {
  std::vector<T> data;
  int capacity = 0;
  void Grow(int n) {
    if (n > capacity) {
      data.assign(static_cast<size_t>(n), T());
      capacity = n;
    }
  }
  T* get() { return data.data(); }
};

Buffer<double> rwork;
Buffer<int> iwork;
Buffer<double> work;
int lwork = 0;
Buffer<double> jwork;
// The level-6 exponentials by (order, step, Jacobian); old_m and old_dt are
// those of the last one computed.
ExponentialCache exponentials;
int old_m = -1;
double old_dt = -1.0;
int mf = 0;  // LSODE method flag of the run (21 or 22)
int jt = 0;  // LSODA Jacobian type of the run (1 or 2)
bool firstCall = true;
MatrixExponentialRoutine matrixExponential = dgpadm;
// Systems without cycles take their exponential from the triangular form
// (unless a routine was installed to compute every one).
bool triangularFirst = true;
double triangularExpm[kTriangularMaxOrder * kTriangularMaxOrder];

// What one call of a solver left behind. Every level hands its call's
// outcome to FinishInterval, the one place where solver returns are reported
// and where a failed interval fails the subject.
struct SolverReturn {
  const char* name;   // the solver, as the reports name it
  int rc;             // its return code
  int warn;           // the too-close warning flag (LSODE, LSODA)
  double t;           // the time it reached
  double tout;        // the end of the interval
  bool failed;        // the state is not the state at tout
  bool reported;      // goes to the ODE error reporter (not the matrix exponential)
  const char* why;    // the reason, when the level's code table has none
};

// The explanation of a return code as one line of text.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string TimeText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The subject cannot be evaluated from here on: the state is not where the
// clock says it is, so nothing computed from it may pass for a result.
void FailIntegration(int level, const SolverReturn& r) {
  const int limit = StepLimitInForce(level, nMXSTEP);
  std::string why = r.why ? r.why : OneLine(OdeErrorDescription(level, r.rc, limit));
  if (!why.empty() && why.back() != '.') why += '.';
  std::string msg = std::string("Error: ODE integration failed: solver ") + r.name +
                    " returned code " + std::to_string(r.rc) + " at time " + TimeText(r.t) +
                    " (interval end " + TimeText(r.tout) + ")";
  if (!why.empty()) msg += ": " + why;
  if (r.reported) msg += " See fort.27.";
  SetErrorMsg(msg.c_str());
  NotOK();
}

void FinishInterval(int level, const SolverReturn& r) {
  if (r.reported) reporter.HandleRC(r.name, r.rc, r.warn, r.t, r.tout);
  if (r.failed) FailIntegration(level, r);
}

SolverReturn MatrixExponentialStep(int m, double t0Outer, double dt, double* zzY,
                                   OdeJac jacobian) {
  SolverReturn done{"DGPADM", 0, 0, t0Outer + dt, t0Outer + dt, false, false, nullptr};
  _setOnTrajectory(1);
  const int mm = m * m;
  jwork.Grow(std::max(10, mm));
  rwork.Grow(4 * mm + 7);
  iwork.Grow(m);

  int n = m, ml = 0, mu = 0, nrowpd = m;
  double t0 = 0.0;
  jacobian(&n, &t0, zzY, &ml, &mu, jwork.get(), &nrowpd);

  // A system without cycles: its exponential costs little more than a
  // lookup, and lookups rarely hit where Jacobians change from one
  // evaluation to the next (quadrature nodes), so it is not kept. Every
  // other one of the same order, step and Jacobian (every entry equal) is
  // the one the routine gave before: reused, not recomputed. Both are
  // functions of (order, step, Jacobian) alone.
  const double* expm = nullptr;
  if (triangularFirst && TriangularExponential(m, dt, jwork.get(), m, triangularExpm)) {
    old_m = m;
    old_dt = dt;
    expm = triangularExpm;
  } else {
    expm = exponentials.Find(m, dt, jwork.get());
  }
  if (expm == nullptr) {
    int ideg = 6, ldh = m, lwsp = rwork.capacity, iexph = 0, ns = 0, iflag = 0;
    double t = dt;
    matrixExponential(&ideg, &n, &t, jwork.get(), &ldh, rwork.get(), &lwsp, iwork.get(),
                      &iexph, &ns, &iflag);
    if (iflag == -1) {
      // A zero system matrix: exp(0) is the identity, the state stays.
      return done;
    }
    if (iflag != 0) {
      // Never multiply by zeros or by the exponential of another matrix.
      return {"DGPADM", iflag, 0, t0Outer, t0Outer + dt, true, false,
              "the matrix exponential of the ODE system could not be computed"};
    }
    old_m = m;
    old_dt = dt;
    expm = exponentials.StoreMissed(rwork.get() + (iexph - 1));
  }
  // y = exp(dt*J) y: each entry sums its products upward from 0, as MatMulTo
  // does, here a column of the exponential at a time.
  double* y = rwork.get();
  for (int i = 0; i < m; ++i) y[i] = 0.0;
  for (int l = 0; l < m; ++l) {
    const double yl = zzY[l];
    const double* col = expm + static_cast<long>(l) * m;
    for (int i = 0; i < m; ++i) y[i] += col[i] * yl;
  }
  std::copy(y, y + m, zzY);
  return done;
}

// Level 7. IDID 1 is the only success; -1 is an input the solver refused.
SolverReturn DormandPrince(int neq, OdeRhs rhs, double t, double tout, double* zzY) {
  // The solver needs 20 integers; a process whose first integration ran at
  // another level has fewer, and the solver would refuse every call.
  iwork.Grow(21);
  iwork.data[0] = nMXSTEP;
  const int need = 8 * neq + 21;
  if (need > lwork) {
    lwork = need;
    work.Grow(lwork);
  }
  double rtol = Capped(dOdeRTol), atol = Capped(dOdeATol);
  int n = neq, itol = 0, liwork = iwork.capacity, idid = 0;
  dopri(&n, rhs, &t, zzY, &tout, &rtol, &atol, &itol, work.get(), &lwork, iwork.get(),
        &liwork, &idid);
  std::fill(work.data.begin(), work.data.end(), 0.0);
  return {"DOPRI", idid, 0, t, tout, idid != 1, true,
          idid == -1 ? "the solver rejected its input (ODE tolerance or step limit)"
                     : nullptr};
}

// Levels 1, 2 (LSODE) and 4, 5 (LSODA). The solver leaves its state in the
// model's start state; a negative state is a failure.
SolverReturn Odepack(int level, int neq, OdeRhs rhs, OdeJac jac, double t, double tout,
                     double* zzY) {
  const int lrw = std::max(neq * neq + 9 * neq + 22, 16 * neq + 20);
  const int liw = neq + 20;
  rwork.Grow(lrw);
  iwork.Grow(liw);
  const bool lsode = level <= 2;
  // The method flag and the Jacobian type are fixed by the first call that
  // needs them.
  if (lsode && mf == 0) mf = level == 2 ? 21 : 22;
  if (!lsode && jt == 0) jt = level == 5 ? 1 : 2;
  // A start state of 3 (the state was changed from outside) restarts.
  if (_piState && *_piState > 2) *_piState = 1;
  // Optional inputs: the step limit in IWORK(6), every other one 0 so that
  // the solver uses its defaults. They are cleared on every call because
  // the work storage is shared: a step of another level (Runge-Kutta-Verner,
  // the matrix exponential) leaves its own numbers in these slots.
  std::fill(rwork.data.begin() + 4, rwork.data.begin() + 10, 0.0);  // RWORK(5..10)
  std::fill(iwork.data.begin() + 4, iwork.data.begin() + 10, 0);    // IWORK(5..10)
  iwork.data[5] = nMXSTEP;
  int localState = 1;
  int* istate = _piState ? _piState : &localState;
  int itol = 1, itask = 1, iopt = 1, iwarn = 0;
  double rtol = Capped(dOdeRTol), atol = Capped(dOdeATol);
  int lrwArg = lrw, liwArg = liw;
  if (lsode) {
    long neqL = neq;
    dlsode(rhs, &neqL, zzY, &t, &tout, &itol, &rtol, &atol, &itask, istate, &iopt, rwork.get(),
           &lrwArg, iwork.get(), &liwArg, jac, &mf, &iwarn);
  } else {
    int n = neq;
    dlsoda(rhs, &n, zzY, &t, &tout, &itol, &rtol, &atol, &itask, istate, &iopt, rwork.get(),
           &lrwArg, iwork.get(), &liwArg, jac, &jt, &iwarn);
  }
  return {lsode ? "DLSODE" : "DLSODA", *istate, iwarn, t, tout, *istate < 0, true, nullptr};
}

// Level 3. IND 3 is the only success; an input the solver refused (a
// tolerance that is not positive) leaves IND as it was and no error code.
// As the program's choice for the model (no /o 3, handOver set) it runs
// while the system is not stiff. Where it is (a fast distribution beside a
// slow elimination over a long interval, such as a listed time far past the
// last data row), its steps are bounded by stability, not accuracy, and it
// would run out of its evaluation limit on a plainly integrable system:
// before the step that would, the rest of the interval goes to LSODA, which
// switches to a stiff method, from the state the Verner solver reached. An
// interval the Verner solver completes within its limit is integrated alike
// either way. level becomes the level whose solver ended the interval.
SolverReturn RungeKuttaVerner(int neq, OdeRhs rhs, OdeJac jac, double t, double tout,
                              double* zzY, bool handOver, int& level) {
  level = 3;
  double c[24] = {0.0};
  // The solver reads a limit of 0 as no limit at all, where the other
  // solvers take their default: a stiff stretch would then step on without
  // end. A step limit of 0 gives this solver the run's default limit too.
  const double limit = static_cast<double>(nMXSTEP != 0 ? nMXSTEP : kDefaultMaxSteps);
  c[6] = limit;
  if (handOver) c[7] = 1.0;  // control comes back before each step (IND 4)
  int ind = 2;
  rwork.Grow(9 * neq);
  double tol = Capped(dOdeRTol);
  int n = neq, nw = neq;
  do {
    dverk(&n, rhs, &t, zzY, &tout, &tol, &ind, c, &nw, rwork.get());
    // A step costs seven more evaluations; the solver checks its limit
    // before the next one.
  } while (ind == 4 && c[23] + 7.0 < limit);
  if (ind == 4) {
    // A fresh LSODA start for the rest; the model's start flag, which the
    // Verner solver does not use, is left as it was.
    const int saved = _piState ? *_piState : 1;
    if (_piState) *_piState = 1;
    level = 4;
    SolverReturn r = Odepack(level, neq, rhs, jac, t, tout, zzY);
    if (_piState) *_piState = saved;
    return r;
  }
  const bool refused = ind == 1 || ind == 2;
  return {"DVERK", ind, 0, t, tout, ind != 3, true,
          refused ? "the solver rejected its input (ODE tolerance or step limit)" : nullptr};
}

}  // namespace

void SetODEToleranceCap(double cap) { toleranceCap = cap; }

void SetMatrixExponentialRoutine(MatrixExponentialRoutine routine) {
  matrixExponential = routine ? routine : dgpadm;
  triangularFirst = routine == nullptr;
  exponentials.Clear();
}

ODESolveStorage GetODESolveStorage() {
  return {rwork.capacity, iwork.capacity, lwork, jwork.capacity, old_m, old_dt};
}

void ODESolve(int bGenGradients, int iODELevel, double* pTimeOuter, double dt,
              int bTimeAdvances, double* zzY) {
  (void)bTimeAdvances;
  const int neq = bGenGradients ? GetNIntegGradientDeriv()
                                : GetNintegAll() + GetGammaDelayDECount() + 1;
  OdeRhs rhs = bGenGradients ? GradientDerivWrapped : DerivWrapped;
  OdeJac jac = bGenGradients ? GradientJacobianWrapped : JacobianWrapped;

  if (firstCall) {
    firstCall = false;
    rwork.Grow(std::max(10, neq));
    iwork.Grow(iODELevel == 7 ? 21 : std::max(10, neq));
  }
  if (dt <= 0.0) return;  // a NaN interval goes on to the solver
  // A subject that has failed (an earlier interval among them) is not
  // integrated any further: nothing computed from here on is used, and a
  // failed subject must not spend a step limit on every remaining interval.
  if (!IsOK()) return;

  const double t = *pTimeOuter;
  const double tout = t + dt;
  switch (iODELevel) {
    case 3: {
      int level = 3;
      const SolverReturn r =
          RungeKuttaVerner(neq, rhs, jac, t, tout, zzY, iArgODELevel != 3, level);
      return FinishInterval(level, r);
    }
    case 6:
      return FinishInterval(6, MatrixExponentialStep(neq, t, dt, zzY, jac));
    case 7:
      return FinishInterval(7, DormandPrince(neq, rhs, t, tout, zzY));
    case 1: case 2: case 4: case 5:
      return FinishInterval(iODELevel, Odepack(iODELevel, neq, rhs, jac, t, tout, zzY));
    default: {
      // No integrator: the work storage is still sized as for ODEPACK.
      const int lrw = std::max(neq * neq + 9 * neq + 22, 16 * neq + 20);
      rwork.Grow(lrw);
      iwork.Grow(neq + 20);
      return;
    }
  }
}

// The ODE integration driver: advances the model's state over one interval
// with the solver of the ODE level in use, owning the solvers' work storage
// and handing every solver return to the error reporter.
#include "eval/ODESolve.h"

#include <algorithm>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "eval/ModelWrappers.h"
#include "eval/ODEErrorReporter.h"
#include "ode/Dlsode.h"
#include "ode/Dopri.h"
#include "ode/Dverk.h"
#include "ode/Lsoda.h"
#include "ode/MatrixExponential.h"

namespace {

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
Buffer<double> jwork, old_jac, old_exp;
int old_m = -1;
double old_dt = -1.0;
int mf = 0;  // LSODE method flag of the run (21 or 22)
int jt = 0;  // LSODA Jacobian type of the run (1 or 2)
bool firstCall = true;
MatrixExponentialRoutine matrixExponential = dgpadm;

void InputRejected(const char* solver) {
  const std::string msg = std::string("Error: the ODE solver ") + solver +
                          " rejected its input (ODE tolerance or step limit); see fort.27.";
  SetErrorMsg(msg.c_str());
  NotOK();
}

void MatrixExponentialStep(int m, double dt, double* zzY, OdeJac jacobian) {
  _setOnTrajectory(1);
  const int mm = m * m;
  jwork.Grow(std::max(10, mm));
  old_jac.Grow(std::max(10, mm));
  old_exp.Grow(std::max(10, mm));
  rwork.Grow(4 * mm + 7);
  iwork.Grow(m);

  int n = m, ml = 0, mu = 0, nrowpd = m;
  double t0 = 0.0;
  jacobian(&n, &t0, zzY, &ml, &mu, jwork.get(), &nrowpd);

  bool reuse = m == old_m && dt == old_dt;
  for (int i = mm - 1; reuse && i >= 0; --i) reuse = jwork.data[i] == old_jac.data[i];
  if (!reuse) {
    int ideg = 6, ldh = m, lwsp = rwork.capacity, iexph = 0, ns = 0, iflag = 0;
    double t = dt;
    matrixExponential(&ideg, &n, &t, jwork.get(), &ldh, rwork.get(), &lwsp, iwork.get(),
                      &iexph, &ns, &iflag);
    if (iflag == -1) {
      // A zero system matrix: exp(0) is the identity, the state stays.
      return;
    }
    if (iflag != 0) {
      // Never multiply by zeros or by the exponential of another matrix.
      const std::string msg = "Error: the matrix exponential of the ODE system could not be "
                              "computed (flag " + std::to_string(iflag) + ").";
      SetErrorMsg(msg.c_str());
      NotOK();
      return;
    }
    old_m = m;
    old_dt = dt;
    std::copy(jwork.data.begin(), jwork.data.begin() + mm, old_jac.data.begin());
    std::copy(rwork.data.begin() + (iexph - 1), rwork.data.begin() + (iexph - 1) + mm,
              old_exp.data.begin());
  }
  MatMulTo(m, m, old_exp.get(), 1, zzY, rwork.get());
  std::copy(rwork.data.begin(), rwork.data.begin() + m, zzY);
}

}  // namespace

void SetMatrixExponentialRoutine(MatrixExponentialRoutine routine) {
  matrixExponential = routine ? routine : dgpadm;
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

  if (iODELevel == 6) {
    MatrixExponentialStep(neq, dt, zzY, jac);
    return;
  }
  double t = *pTimeOuter;
  double tout = t + dt;
  int n = neq;

  if (iODELevel == 3) {
    double c[24] = {0.0};
    c[6] = static_cast<double>(nMXSTEP);
    int ind = 2;
    rwork.Grow(9 * neq);
    double tol = dOdeRTol;
    int nw = neq;
    dverk(&n, rhs, &t, zzY, &tout, &tol, &ind, c, &nw, rwork.get());
    reporter.HandleRC("DVERK", ind, 0, t, tout);
    // An input the solver refused (a tolerance that is not positive) leaves
    // the state where it was and no error code: fail the subject rather than
    // go on as if the interval had been integrated.
    if (ind == 1 || ind == 2) InputRejected("DVERK");
    return;
  }
  if (iODELevel == 7) {
    // The solver needs 20 integers; a process whose first integration ran at
    // another level has fewer, and the solver would refuse every call.
    iwork.Grow(21);
    iwork.data[0] = nMXSTEP;
    const int need = 8 * neq + 21;
    if (need > lwork) {
      lwork = need;
      work.Grow(lwork);
    }
    double rtol = dOdeRTol, atol = dOdeATol;
    int itol = 0, liwork = iwork.capacity, idid = 0;
    dopri(&n, rhs, &t, zzY, &tout, &rtol, &atol, &itol, work.get(), &lwork, iwork.get(),
          &liwork, &idid);
    std::fill(work.data.begin(), work.data.end(), 0.0);
    reporter.HandleRC("DOPRI", idid, 0, t, tout);
    if (idid == -1) InputRejected("DOPRI");  // as for DVERK above
    return;
  }

  const int lrw = std::max(neq * neq + 9 * neq + 22, 16 * neq + 20);
  const int liw = neq + 20;
  rwork.Grow(lrw);
  iwork.Grow(liw);
  if (iODELevel <= 0 || iODELevel > 5) return;

  // LSODE (levels 1, 2) and LSODA (levels 4, 5): the method flag and the
  // Jacobian type are fixed by the first call that needs them.
  const bool lsode = iODELevel <= 2;
  if (lsode && mf == 0) mf = iODELevel == 2 ? 21 : 22;
  if (!lsode && jt == 0) jt = iODELevel == 5 ? 1 : 2;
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
  double rtol = dOdeRTol, atol = dOdeATol;
  int lrwArg = lrw, liwArg = liw;
  if (lsode) {
    long neqL = neq;
    dlsode(rhs, &neqL, zzY, &t, &tout, &itol, &rtol, &atol, &itask, istate, &iopt,
           rwork.get(), &lrwArg, iwork.get(), &liwArg, jac, &mf, &iwarn);
    reporter.HandleRC("DLSODE", *istate, iwarn, t, tout);
  } else {
    dlsoda(rhs, &n, zzY, &t, &tout, &itol, &rtol, &atol, &itask, istate, &iopt, rwork.get(),
           &lrwArg, iwork.get(), &liwArg, jac, &jt, &iwarn);
    reporter.HandleRC("DLSODA", *istate, iwarn, t, tout);
  }
}

/*
 * Advances the solution by one step: the history is shifted to predict it, a corrector iteration
 * solves the implicit formula, and an error test accepts or rejects the result. A rejected step is
 * undone by the reverse shift and tried again with a smaller step, a fresh matrix or another
 * order. Control runs by labels inside dstode, with iret and iredo recording where to continue.
 * Order, step size, coefficients and counters stay in dls001 between calls, so the history array
 * and that block must be kept together.
 */
#include "ode/Dstode.h"

#include <algorithm>
#include <cmath>

namespace {

// Pascal-triangle update of the history: advances (sign +1) or retracts
// (sign -1) the Nordsieck array by one step.
void ShiftHistory(Dls001& c, double* yh1, double sign) {
  // Repeated additions work in place without a copy. For order 2 a history (a, b, c) becomes
  // (a+b+c, b+2c, c), and the same loop with sign -1 brings it back, up to rounding.
  int i1 = c.nqnyh + 1;
  for (int jb = 1; jb <= c.nq; ++jb) {
    i1 -= c.nyh;
    for (int i = i1; i <= c.nqnyh; ++i) yh1[i - 1] += sign * yh1[i - 1 + c.nyh];
  }
}

// The coefficients of the current order and the quantities derived from them.
void LoadCoefficients(Dls001& c) {
  for (int i = 1; i <= c.l; ++i) c.EL(i) = c.ELCO(i, c.nq);
  c.nqnyh = c.nq * c.nyh;
  // rc is the current h*el0 relative to its value when the matrix was formed, so it must be
  // rescaled before el0 is overwritten.
  c.rc = c.rc * c.EL(1) / c.el0;
  c.el0 = c.EL(1);
  c.conit = 0.5 / (c.nq + 2);
}

// Step-size ratio factors of the order-selection rule.
double Ratio(double norm, int exponentDenominator, double factor, double guard) {
  // The guard keeps the quotient finite when the norm is 0; the huge ratio is then cut by rmax.
  return 1.0 / (factor * std::pow(norm, 1.0 / exponentDenominator) + guard);
}

}  // namespace

void dstode(long* neq, double* y, double* yh, int* nyh, double* yh1, double* ewt,
            double* savf, double* acor, double* wm, int* iwm, OdeRhs f, OdeJac jac,
            OdePjac pjac, OdeSlvs slvs) {
  Dls001& c = dls001;
  const int ld = *nyh;
  auto YH = [yh, ld](int i, int j) -> double& {
    return yh[(i - 1) + static_cast<long>(j - 1) * ld];
  };
  int n = c.n;
  // iret picks the exit from coefficients: 1 rescales for a changed H, 2 applies rh, 3 predicts at
  // once. iredo is 0 only when the step has already succeeded, so that rescaling ends the call
  // instead of retrying.
  int m = 0, iredo = 0, iret = 0, ncf = 0, newq = 0;
  double del = 0.0, delp = 0.0, dsm = 0.0, rh = 0.0, rhup = 0.0, rhsm = 0.0, rhdn = 0.0;
  double dcon = 0.0, ddn = 0.0;
  double told = c.tn;

  c.kflag = 0;
  c.ierpj = 0;
  c.iersl = 0;
  c.jcur = 0;
  c.icf = 0;
  if (c.jstart > 0) goto predict;
  if (c.jstart == -1) goto inputsChanged;
  if (c.jstart == -2) goto hChanged;

  // First step of the problem.
  c.lmax = c.maxord + 1;
  c.nq = 1;
  c.l = 2;
  c.ialth = 2;
  // Lets a very small starting step grow quickly; later limits are 10 after a success and 2 after
  // a failure.
  c.rmax = 10000.0;
  c.rc = 0.0;
  c.el0 = 1.0;
  c.crate = 0.7;
  c.hold = c.h;
  c.meo = c.meth;
  c.nslp = 0;
  c.ipup = c.miter;
  iret = 3;
  dcfode(&c.meth, &c.elco[0][0], &c.tesco[0][0]);
  goto coefficients;

inputsChanged:
  c.ipup = c.miter;
  c.lmax = c.maxord + 1;
  // Delays order selection by one step, so that the correction it compares with is saved again
  // under the new lmax.
  if (c.ialth == 1) c.ialth = 2;
  if (c.meth != c.meo) {
    dcfode(&c.meth, &c.elco[0][0], &c.tesco[0][0]);
    c.meo = c.meth;
    if (c.nq <= c.maxord) {
      c.ialth = c.l;
      iret = 1;
      goto coefficients;
    }
  } else if (c.nq <= c.maxord) {
    goto hChanged;
  }
  // The order is cut to the new largest order.
  c.nq = c.maxord;
  c.l = c.lmax;
  LoadCoefficients(c);
  ddn = dvnorm(&n, savf, ewt) / c.TESCO(1, c.l);
  rhdn = Ratio(ddn, c.l, 1.3, 0.0000013);
  rh = std::min(rhdn, 1.0);
  iredo = 3;
  if (c.h == c.hold) goto boundRh;
  rh = std::min(rh, std::fabs(c.h / c.hold));
  c.h = c.hold;
  goto clampRh;

coefficients:
  LoadCoefficients(c);
  if (iret == 2) goto boundRh;
  if (iret == 3) goto predict;
  // iret 1: fall through to the change of H.

hChanged:
  if (c.h == c.hold) goto predict;
  // The history is still scaled by the old step. With hold = 0.1 and h = 0.05, h goes back to 0.1
  // and rh = 0.5 multiplies columns 2 and 3 by 0.5 and 0.25, then h.
  rh = c.h / c.hold;
  c.h = c.hold;
  iredo = 3;
  goto clampRh;

boundRh:
  rh = std::max(rh, c.hmin / std::fabs(c.h));
clampRh:
  rh = std::min(rh, c.rmax);
  // hmxi is the inverse of the largest step: for h = 1, hmxi = 0.5 and rh = 3 the ratio becomes 3
  // / 1.5 = 2. A zero hmxi sets no limit.
  rh = rh / std::max(1.0, std::fabs(c.h) * c.hmxi * rh);
  {
    double r = 1.0;
    for (int j = 2; j <= c.l; ++j) {
      r *= rh;
      for (int i = 1; i <= n; ++i) YH(i, j) *= r;
    }
  }
  c.h *= rh;
  c.rc *= rh;
  c.ialth = c.l;
  if (iredo == 0) {
    c.rmax = 10.0;
    goto exitOk;
  }

predict:
  // The matrix is renewed when h*el0 has drifted too far or after msbp steps; with miter = 0, ipup
  // stays 0 and none is formed.
  if (std::fabs(c.rc - 1.0) > c.ccmax) c.ipup = c.miter;
  if (c.nst >= c.nslp + c.msbp) c.ipup = c.miter;
  c.tn += c.h;
  ShiftHistory(c, yh1, 1.0);

corrector:
  m = 0;
  for (int i = 1; i <= n; ++i) y[i - 1] = YH(i, 1);
  f(neq, &c.tn, y, savf);
  ++c.nfe;
  if (c.ipup > 0) {
    pjac(neq, y, yh, nyh, ewt, acor, savf, wm, iwm, f, jac);
    c.ipup = 0;
    c.rc = 1.0;
    c.nslp = c.nst;
    c.crate = 0.7;
    if (c.ierpj != 0) goto convergenceFailure;
  }
  // Must follow pjac, which may have used acor as scratch.
  for (int i = 0; i < n; ++i) acor[i] = 0.0;

iterate:
  if (c.miter == 0) {
    for (int i = 1; i <= n; ++i) {
      // Functional iteration: savf becomes the whole new correction and replaces acor, while y
      // briefly holds the change for the norm.
      savf[i - 1] = c.h * savf[i - 1] - YH(i, 2);
      y[i - 1] = savf[i - 1] - acor[i - 1];
    }
    del = dvnorm(&n, y, ewt);
    for (int i = 1; i <= n; ++i) {
      y[i - 1] = YH(i, 1) + c.EL(1) * savf[i - 1];
      acor[i - 1] = savf[i - 1];
    }
  } else {
    // y carries the residual into slvs and the change of the correction out, which is added to
    // acor.
    for (int i = 1; i <= n; ++i) y[i - 1] = c.h * savf[i - 1] - (YH(i, 2) + acor[i - 1]);
    slvs(wm, iwm, y, savf);
    if (c.iersl < 0) goto convergenceFailure;
    if (c.iersl > 0) goto notConverged;
    del = dvnorm(&n, y, ewt);
    for (int i = 1; i <= n; ++i) {
      acor[i - 1] += y[i - 1];
      y[i - 1] = YH(i, 1) + c.EL(1) * acor[i - 1];
    }
  }
  // Convergence test.
  if (m != 0) c.crate = std::max(0.2 * c.crate, del / delp);
  // The convergence rate shrinks del to an estimate of the error left: a crate of 0.2 gives a
  // factor of 0.3, the initial 0.7 gives 1.
  dcon = del * std::min(1.0, 1.5 * c.crate) / (c.TESCO(2, c.nq) * c.conit);
  if (dcon <= 1.0) goto converged;
  ++m;
  if (m == c.maxcor) goto notConverged;
  if (m >= 2 && del > 2.0 * delp) goto notConverged;
  delp = del;
  f(neq, &c.tn, y, savf);
  ++c.nfe;
  goto iterate;

notConverged:
  // A matrix from an earlier step may be the cause, so it is renewed once at the same step size;
  // the prediction stays valid and is not retracted.
  if (c.miter == 0 || c.jcur == 1) goto convergenceFailure;
  c.icf = 1;
  c.ipup = c.miter;
  goto corrector;

convergenceFailure:
  c.icf = 2;
  ++ncf;
  c.rmax = 2.0;
  c.tn = told;
  ShiftHistory(c, yh1, -1.0);
  if (c.ierpj < 0 || c.iersl < 0) {
    c.kflag = -3;
    goto exitStep;
  }
  if (std::fabs(c.h) <= c.hmin * 1.00001 || ncf == c.mxncf) {
    c.kflag = -2;
    goto exitStep;
  }
  rh = 0.25;
  c.ipup = c.miter;
  iredo = 1;
  goto boundRh;

converged:
  c.jcur = 0;
  // After a single iteration acor is that one change, so its norm is already del.
  dsm = (m == 0) ? del / c.TESCO(2, c.nq) : dvnorm(&n, acor, ewt) / c.TESCO(2, c.nq);
  if (dsm > 1.0) goto errorTestFailed;
  // The step is accepted.
  c.kflag = 0;
  iredo = 0;
  ++c.nst;
  c.hu = c.h;
  c.nqu = c.nq;
  for (int j = 1; j <= c.l; ++j)
    for (int i = 1; i <= n; ++i) YH(i, j) += c.EL(j) * acor[i - 1];
  --c.ialth;
  if (c.ialth == 0) goto choose;
  // One step before selection the correction is saved in the last column, which is free only while
  // the order is below the maximum.
  if (c.ialth > 1 || c.l == c.lmax) goto exitOk;
  // Saved for a later order increase.
  for (int i = 1; i <= n; ++i) YH(i, c.lmax) = acor[i - 1];
  goto exitOk;

errorTestFailed:
  --c.kflag;
  c.tn = told;
  ShiftHistory(c, yh1, -1.0);
  c.rmax = 2.0;
  if (std::fabs(c.h) <= c.hmin * 1.00001) {
    c.kflag = -1;
    goto exitStep;
  }
  if (c.kflag <= -3) goto repeatedFailure;
  iredo = 2;
  rhup = 0.0;
  goto chooseWithoutIncrease;

choose:
  rhup = 0.0;
  if (c.l != c.lmax) {
    // The difference of two successive corrections estimates the error one order higher.
    for (int i = 1; i <= n; ++i) savf[i - 1] = acor[i - 1] - YH(i, c.lmax);
    const double dup = dvnorm(&n, savf, ewt) / c.TESCO(3, c.nq);
    rhup = Ratio(dup, c.l + 1, 1.4, 0.0000014);
  }
chooseWithoutIncrease:
  // The factors 1.2, 1.3 and 1.4 favour the present order: at equal norms of 1 the ratios are
  // about 0.83, 0.77 and 0.71.
  rhsm = Ratio(dsm, c.l, 1.2, 0.0000012);
  rhdn = 0.0;
  if (c.nq != 1) {
    ddn = dvnorm(&n, &YH(1, c.l), ewt) / c.TESCO(1, c.nq);
    rhdn = Ratio(ddn, c.nq, 1.3, 0.0000013);
  }
  if (rhsm >= rhup) {
    if (rhsm >= rhdn) {
      newq = c.nq;
      rh = rhsm;
    } else {
      newq = c.nq - 1;
      rh = rhdn;
      if (c.kflag < 0 && rh > 1.0) rh = 1.0;
    }
  } else if (rhup > rhdn) {
    // Raise the order.
    newq = c.l;
    rh = rhup;
    // A gain under 10 percent does not pay for rescaling; selection waits three more steps.
    if (rh < 1.1) {
      c.ialth = 3;
      goto exitOk;
    }
    // Supplies the extra history column that the higher order needs.
    const double r = c.EL(c.l) / c.l;
    for (int i = 1; i <= n; ++i) YH(i, newq + 1) = acor[i - 1] * r;
    goto newOrder;
  } else {
    newq = c.nq - 1;
    rh = rhdn;
    if (c.kflag < 0 && rh > 1.0) rh = 1.0;
  }
  // Keep or lower the order.
  if (c.kflag == 0 && rh < 1.1) {
    c.ialth = 3;
    goto exitOk;
  }
  if (c.kflag <= -2) rh = std::min(rh, 0.2);
  if (newq == c.nq) goto boundRh;
newOrder:
  c.nq = newq;
  c.l = c.nq + 1;
  iret = 2;
  goto coefficients;

repeatedFailure:
  // Third and later error-test failure: restart at order 1 from a fresh
  // derivative with a step cut by 10.
  if (c.kflag == -10) {
    c.kflag = -1;
    goto exitStep;
  }
  rh = std::max(c.hmin / std::fabs(c.h), 0.1);
  c.h *= rh;
  for (int i = 1; i <= n; ++i) y[i - 1] = YH(i, 1);
  f(neq, &c.tn, y, savf);
  ++c.nfe;
  // Only two columns matter at order 1, so this one is rebuilt with the new h instead of being
  // rescaled.
  for (int i = 1; i <= n; ++i) YH(i, 2) = c.h * savf[i - 1];
  c.ipup = c.miter;
  c.ialth = 5;
  if (c.nq == 1) goto predict;
  c.nq = 1;
  c.l = 2;
  iret = 3;
  goto coefficients;

exitOk:
  {
    // Turns acor into the local error estimate, using the order of the step just taken because nq
    // may already have changed.
    const double r = 1.0 / c.TESCO(2, c.nqu);
    for (int i = 0; i < n; ++i) acor[i] *= r;
  }
exitStep:
  // The next call compares h with this value to detect a change by the caller.
  c.hold = c.h;
  c.jstart = 1;
}

// LSODA's one-step integrator: a variable-order, variable-step Nordsieck
// step of the Adams or BDF method with its predictor and corrector
// iteration, the error test, the choice of the next step and order, and the
// test for a switch between the nonstiff and the stiff method. Control flow
// follows the published step core label by label (the labels are kept as
// goto targets so the order of every test is the published one).
#include <algorithm>
#include <cmath>

#include "ode/Lsoda.h"

Dlsa01 dlsa01 = {};

namespace {

// Stability limits of the Adams methods: |H| times the Lipschitz estimate
// stays below SM1(q) at order q.
constexpr double kSm1[12] = {0.5,  0.575, 0.55, 0.45,  0.35,  0.25,
                             0.20, 0.15,  0.10, 0.075, 0.050, 0.025};
double Sm1(int q) { return kSm1[q - 1]; }

// Predicts (sign 1) or retracts (sign -1) the history by the Pascal-triangle
// update of the Nordsieck array.
void ShiftHistory(double* yh1, int nq, int nyh, int nqnyh, double sign) {
  int i1 = nqnyh + 1;
  for (int jb = 1; jb <= nq; ++jb) {
    i1 -= nyh;
    for (int i = i1; i <= nqnyh; ++i) yh1[i - 1] += sign * yh1[i + nyh - 1];
  }
}

// [coefficients]: EL of the current order and the quantities derived from it.
void LoadCoefficients(Dls001& s) {
  for (int i = 1; i <= s.l; ++i) s.EL(i) = s.ELCO(i, s.nq);
  s.nqnyh = s.nq * s.nyh;
  s.rc = s.rc * s.EL(1) / s.el0;
  s.el0 = s.EL(1);
  s.conit = 0.5 / (s.nq + 2);
}

// True when every entry is a finite number. A right-hand side that turns
// NaN or infinite must not pass the corrector: the weighted max norm passes
// over NaNs, which would let a NaN state through as a successful step.
bool AllFinite(int n, const double* v) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

double StepRatio(double factor, double norm, double exponent, double bias) {
  return 1.0 / (factor * std::pow(norm, exponent) + bias);
}

}  // namespace

void dstoda(long* neq, double* y, double* yh, int* nyh, double* yh1, double* ewt,
            double* savf, double* acor, double* wm, int* iwm, OdeRhs f, LsodaJac jac,
            LsodaPjac pjac, LsodaSlvs slvs) {
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  const int ldyh = *nyh;
  auto YH = [&](int i, int j) -> double& { return yh[(i - 1) + static_cast<long>(j - 1) * ldyh]; };

  int n = s.n;
  int iret = 0, iredo = 0, m = 0, newq = 0, nqm1 = 0, nqm2 = 0;
  double told = s.tn, rh = 0.0, r = 0.0, del = 0.0, delp = 0.0, dsm = 0.0, pnorm = 0.0;
  double rate = 0.0, rm = 0.0, dcon = 0.0, pdh = 0.0, rhup = 0.0, rhsm = 0.0, rhdn = 0.0;
  double dup = 0.0, ddn = 0.0, exsm = 0.0, exm1 = 0.0, rh1 = 0.0, rh1it = 0.0, rh2 = 0.0;
  double dm1 = 0.0, dm2 = 0.0, alpha = 0.0;
  int ncf = 0;

  s.kflag = 0;
  s.ierpj = 0;
  s.iersl = 0;
  s.jcur = 0;
  s.icf = 0;
  if (s.jstart > 0) goto L200;
  if (s.jstart == -1) goto L100;
  if (s.jstart == -2) goto L160;

  // First step of a problem: order 1, and the error constants of every order
  // of both methods for the switching tests. ELCO and TESCO end up holding
  // the Adams coefficients, the method every problem starts with.
  s.lmax = s.maxord + 1;
  s.nq = 1;
  s.l = 2;
  s.ialth = 2;
  s.rmax = 10000.0;
  s.rc = 0.0;
  s.el0 = 1.0;
  s.crate = 0.7;
  s.hold = s.h;
  s.nslp = 0;
  s.ipup = s.miter;
  iret = 3;
  a.icount = 20;
  a.irflag = 0;
  a.pdest = 0.0;
  a.pdlast = 0.0;
  a.ratio = 5.0;
  {
    int meth = 2;
    dcfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
    for (int q = 1; q <= 5; ++q) a.cm2[q - 1] = s.TESCO(2, q) * s.ELCO(q + 1, q);
    meth = 1;
    dcfode(&meth, &s.elco[0][0], &s.tesco[0][0]);
    for (int q = 1; q <= 12; ++q) a.cm1[q - 1] = s.TESCO(2, q) * s.ELCO(q + 1, q);
  }
  goto L150;

L100:  // Inputs changed, or the driver completes a method switch.
  s.ipup = s.miter;
  s.lmax = s.maxord + 1;
  if (s.ialth == 1) s.ialth = 2;
  if (s.meth == a.mused) goto L160;
  dcfode(&s.meth, &s.elco[0][0], &s.tesco[0][0]);
  s.ialth = s.l;
  iret = 1;

L150:
  LoadCoefficients(s);
  if (iret == 1) goto L160;
  if (iret == 2) goto L170;
  goto L200;

L160:  // H changed from outside.
  if (s.h == s.hold) goto L200;
  rh = s.h / s.hold;
  s.h = s.hold;
  iredo = 3;
  goto L175;
L170:
  rh = std::max(rh, s.hmin / std::fabs(s.h));
L175:
  rh = std::min(rh, s.rmax);
  rh = rh / std::max(1.0, std::fabs(s.h) * s.hmxi * rh);
  // Adams: the new step also stays inside the stability region.
  if (s.meth != 2) {
    a.irflag = 0;
    pdh = std::max(std::fabs(s.h) * a.pdlast, 0.000001);
    if (rh * pdh * 1.00001 >= Sm1(s.nq)) {
      rh = Sm1(s.nq) / pdh;
      a.irflag = 1;
    }
  }
  r = 1.0;
  for (int j = 2; j <= s.l; ++j) {
    r *= rh;
    for (int i = 1; i <= n; ++i) YH(i, j) *= r;
  }
  s.h *= rh;
  s.rc *= rh;
  s.ialth = s.l;
  if (iredo == 0) goto L690;

L200:  // Predict.
  if (std::fabs(s.rc - 1.0) > s.ccmax) s.ipup = s.miter;
  if (s.nst >= s.nslp + s.msbp) s.ipup = s.miter;
  s.tn += s.h;
  ShiftHistory(yh1, s.nq, ldyh, s.nqnyh, 1.0);
  pnorm = dmnorm(&n, yh1, ewt);

L220:  // Corrector: evaluate, form the matrix when asked.
  m = 0;
  rate = 0.0;
  del = 0.0;
  for (int i = 1; i <= n; ++i) y[i - 1] = YH(i, 1);
  f(neq, &s.tn, y, savf);
  s.nfe += 1;
  if (s.ipup > 0) {
    pjac(neq, y, yh, nyh, ewt, acor, savf, wm, iwm, f, jac);
    s.ipup = 0;
    s.rc = 1.0;
    s.nslp = s.nst;
    s.crate = 0.7;
    if (s.ierpj != 0) goto L430;
  }
  for (int i = 0; i < n; ++i) acor[i] = 0.0;

L270:
  if (s.miter == 0) {
    for (int i = 1; i <= n; ++i) {
      savf[i - 1] = s.h * savf[i - 1] - YH(i, 2);
      y[i - 1] = savf[i - 1] - acor[i - 1];
    }
    if (!AllFinite(n, y)) goto L410;
    del = dmnorm(&n, y, ewt);
    for (int i = 1; i <= n; ++i) {
      y[i - 1] = YH(i, 1) + s.EL(1) * savf[i - 1];
      acor[i - 1] = savf[i - 1];
    }
  } else {
    for (int i = 1; i <= n; ++i) y[i - 1] = s.h * savf[i - 1] - (YH(i, 2) + acor[i - 1]);
    slvs(wm, iwm, y, savf);
    if (s.iersl < 0) goto L430;
    if (s.iersl > 0) goto L410;
    if (!AllFinite(n, y)) goto L410;
    del = dmnorm(&n, y, ewt);
    for (int i = 1; i <= n; ++i) {
      acor[i - 1] += y[i - 1];
      y[i - 1] = YH(i, 1) + s.EL(1) * acor[i - 1];
    }
  }

  // Convergence test; converged iterations also yield the Lipschitz
  // estimate PDEST from the observed rate.
  if (del <= 100.0 * pnorm * s.uround) goto L450;
  if (m == 0 && s.meth == 1) goto L405;
  if (m != 0) {
    rm = 1024.0;
    if (del <= 1024.0 * delp) rm = del / delp;
    rate = std::max(rate, rm);
    s.crate = std::max(0.2 * s.crate, rm);
  }
  dcon = del * std::min(1.0, 1.5 * s.crate) / (s.TESCO(2, s.nq) * s.conit);
  if (dcon <= 1.0) {
    a.pdest = std::max(a.pdest, rate / std::fabs(s.h * s.EL(1)));
    if (a.pdest != 0.0) a.pdlast = a.pdest;
    goto L450;
  }
L405:
  m += 1;
  if (m == s.maxcor) goto L410;
  if (m >= 2 && del > 2.0 * delp) goto L410;
  delp = del;
  f(neq, &s.tn, y, savf);
  s.nfe += 1;
  goto L270;

L410:  // Not converged: retry with a fresh matrix when it was out of date.
  if (s.miter == 0 || s.jcur == 1) goto L430;
  s.icf = 1;
  s.ipup = s.miter;
  goto L220;

L430:  // Convergence failure: retract, shrink H or give up.
  s.icf = 2;
  ncf += 1;
  s.rmax = 2.0;
  s.tn = told;
  ShiftHistory(yh1, s.nq, ldyh, s.nqnyh, -1.0);
  if (s.ierpj < 0 || s.iersl < 0) goto L680;
  if (std::fabs(s.h) <= s.hmin * 1.00001) goto L670;
  if (ncf == s.mxncf) goto L670;
  rh = 0.25;
  s.ipup = s.miter;
  iredo = 1;
  goto L170;

L450:  // Converged: local error test.
  s.jcur = 0;
  if (m == 0) dsm = del / s.TESCO(2, s.nq);
  if (m > 0) dsm = dmnorm(&n, acor, ewt) / s.TESCO(2, s.nq);
  if (dsm > 1.0) goto L500;

  // Success: update the history, then consider a method switch.
  s.kflag = 0;
  iredo = 0;
  s.nst += 1;
  s.hu = s.h;
  s.nqu = s.nq;
  a.mused = s.meth;
  for (int j = 1; j <= s.l; ++j)
    for (int i = 1; i <= n; ++i) YH(i, j) += s.EL(j) * acor[i - 1];
  a.icount -= 1;
  if (a.icount >= 0) goto L488;
  if (s.meth == 2) goto L480;

  // Adams in use: would BDF allow a step at least RATIO times larger?
  if (s.nq > 5) goto L488;
  if (dsm > 100.0 * pnorm * s.uround && a.pdest != 0.0) {
    exsm = 1.0 / s.l;
    rh1 = StepRatio(1.2, dsm, exsm, 0.0000012);
    rh1it = 2.0 * rh1;
    pdh = a.pdlast * std::fabs(s.h);
    if (pdh * rh1 > 0.00001) rh1it = Sm1(s.nq) / pdh;
    rh1 = std::min(rh1, rh1it);
    if (s.nq > a.mxords) {
      nqm2 = a.mxords;
      const int lm2 = a.mxords + 1;
      dm2 = dmnorm(&n, &YH(1, lm2 + 1), ewt) / a.cm2[a.mxords - 1];
      rh2 = StepRatio(1.2, dm2, 1.0 / lm2, 0.0000012);
    } else {
      dm2 = dsm * (a.cm1[s.nq - 1] / a.cm2[s.nq - 1]);
      rh2 = StepRatio(1.2, dm2, exsm, 0.0000012);
      nqm2 = s.nq;
    }
    if (rh2 < a.ratio * rh1) goto L488;
  } else {
    // Estimates spoilt by roundoff: switch only when stability held H back.
    if (a.irflag == 0) goto L488;
    rh2 = 2.0;
    nqm2 = std::min(s.nq, a.mxords);
  }
  rh = rh2;
  a.icount = 20;
  s.meth = 2;
  s.miter = a.jtyp;
  a.pdlast = 0.0;
  s.nq = nqm2;
  s.l = s.nq + 1;
  goto L170;

L480:  // BDF in use: would Adams allow at least the same step?
  exsm = 1.0 / s.l;
  if (a.mxordn < s.nq) {
    nqm1 = a.mxordn;
    const int lm1 = a.mxordn + 1;
    exm1 = 1.0 / lm1;
    dm1 = dmnorm(&n, &YH(1, lm1 + 1), ewt) / a.cm1[a.mxordn - 1];
    rh1 = StepRatio(1.2, dm1, exm1, 0.0000012);
  } else {
    dm1 = dsm * (a.cm2[s.nq - 1] / a.cm1[s.nq - 1]);
    rh1 = StepRatio(1.2, dm1, exsm, 0.0000012);
    nqm1 = s.nq;
    exm1 = exsm;
  }
  rh1it = 2.0 * rh1;
  pdh = a.pdnorm * std::fabs(s.h);
  if (pdh * rh1 > 0.00001) rh1it = Sm1(nqm1) / pdh;
  rh1 = std::min(rh1, rh1it);
  rh2 = StepRatio(1.2, dsm, exsm, 0.0000012);
  if (rh1 * a.ratio < 5.0 * rh2) goto L488;
  alpha = std::max(0.001, rh1);
  dm1 = std::pow(alpha, exm1) * dm1;
  if (dm1 <= 1000.0 * s.uround * pnorm) goto L488;
  rh = rh1;
  a.icount = 20;
  s.meth = 1;
  s.miter = 0;
  a.pdlast = 0.0;
  s.nq = nqm1;
  s.l = s.nq + 1;
  goto L170;

L488:  // No switch: the usual step and order selection.
  s.ialth -= 1;
  if (s.ialth == 0) goto L520;
  if (s.ialth > 1) goto L700;
  if (s.l == s.lmax) goto L700;
  for (int i = 1; i <= n; ++i) YH(i, s.lmax) = acor[i - 1];
  goto L700;

L500:  // Error test failed.
  s.kflag -= 1;
  s.tn = told;
  ShiftHistory(yh1, s.nq, ldyh, s.nqnyh, -1.0);
  s.rmax = 2.0;
  if (std::fabs(s.h) <= s.hmin * 1.00001) goto L660;
  if (s.kflag <= -3) goto L640;
  iredo = 2;
  rhup = 0.0;
  goto L540;

L520:  // Ratios for the same order, one lower and one higher.
  rhup = 0.0;
  if (s.l != s.lmax) {
    for (int i = 1; i <= n; ++i) savf[i - 1] = acor[i - 1] - YH(i, s.lmax);
    dup = dmnorm(&n, savf, ewt) / s.TESCO(3, s.nq);
    rhup = StepRatio(1.4, dup, 1.0 / (s.l + 1), 0.0000014);
  }
L540:
  exsm = 1.0 / s.l;
  rhsm = StepRatio(1.2, dsm, exsm, 0.0000012);
  rhdn = 0.0;
  if (s.nq != 1) {
    ddn = dmnorm(&n, &YH(1, s.l), ewt) / s.TESCO(1, s.nq);
    rhdn = StepRatio(1.3, ddn, 1.0 / s.nq, 0.0000013);
  }
  if (s.meth != 2) {
    pdh = std::max(std::fabs(s.h) * a.pdlast, 0.000001);
    if (s.l < s.lmax) rhup = std::min(rhup, Sm1(s.l) / pdh);
    rhsm = std::min(rhsm, Sm1(s.nq) / pdh);
    if (s.nq > 1) rhdn = std::min(rhdn, Sm1(s.nq - 1) / pdh);
    a.pdest = 0.0;
  }
  if (rhsm >= rhup) {
    if (rhsm < rhdn) goto L580;
    newq = s.nq;
    rh = rhsm;
    goto L620;
  }
  if (rhup > rhdn) goto L590;
L580:
  newq = s.nq - 1;
  rh = rhdn;
  if (s.kflag < 0 && rh > 1.0) rh = 1.0;
  goto L620;
L590:
  newq = s.l;
  rh = rhup;
  if (rh < 1.1) goto L610;
  r = s.EL(s.l) / s.l;
  for (int i = 1; i <= n; ++i) YH(i, newq + 1) = acor[i - 1] * r;
  goto L630;
L610:
  s.ialth = 3;
  goto L700;
L620:
  // An Adams step held by stability skips the 10 percent rule.
  if (s.meth == 2 || rh * pdh * 1.00001 < Sm1(newq)) {
    if (s.kflag == 0 && rh < 1.1) goto L610;
  }
  if (s.kflag <= -2) rh = std::min(rh, 0.2);
  if (newq == s.nq) goto L170;
L630:
  s.nq = newq;
  s.l = s.nq + 1;
  iret = 2;
  goto L150;

L640:  // Third and later error-test failure: restart at order 1.
  if (s.kflag == -10) goto L660;
  rh = 0.1;
  rh = std::max(s.hmin / std::fabs(s.h), rh);
  s.h *= rh;
  for (int i = 1; i <= n; ++i) y[i - 1] = YH(i, 1);
  f(neq, &s.tn, y, savf);
  s.nfe += 1;
  for (int i = 1; i <= n; ++i) YH(i, 2) = s.h * savf[i - 1];
  s.ipup = s.miter;
  s.ialth = 5;
  if (s.nq == 1) goto L200;
  s.nq = 1;
  s.l = 2;
  iret = 3;
  goto L150;

L660:
  s.kflag = -1;
  goto L720;
L670:
  s.kflag = -2;
  goto L720;
L680:
  s.kflag = -3;
  goto L720;
L690:
  s.rmax = 10.0;
L700:
  r = 1.0 / s.TESCO(2, s.nqu);
  for (int i = 0; i < n; ++i) acor[i] *= r;
L720:
  s.hold = s.h;
  s.jstart = 1;
}

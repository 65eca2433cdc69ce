// The LSODA driver: entry checks, the first call (initial derivative, error
// weights, initial step), the stop logic of the five tasks, the checks made
// before every step, the reaction to a method switch and the returns.
#include <cmath>
#include <string>

#include "engine/EngineFatal.h"
#include "engine/EngineRoutines.h"
#include "ode/LsodaInternal.h"

namespace {

using fortfmt::Record;
using lsoda::Call;
using lsoda::Put;

// Loads and inverts the error weights of the current history; returns the
// first index whose weight is not positive, 0 when all are.
int LoadWeights(Call& c) {
  // The norms multiply by these entries, so the tolerances are stored as reciprocals. The loop
  // stops at the first bad weight and leaves it uninverted, which lets the callers print the
  // offending value itself from the returned index.
  Dls001& s = dls001;
  double* ewt = &c.RW(s.lewt);
  dewset(&s.n, c.itol, c.rtol, c.atol, &c.RW(s.lyh), ewt);
  for (int i = 1; i <= s.n; ++i) {
    if (ewt[i - 1] <= 0.0) return i;
    ewt[i - 1] = 1.0 / ewt[i - 1];
  }
  return 0;
}

// Successful return: ISTATE 2 and the optional outputs.
void Outputs(Call& c) {
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  // The slots are fixed positions that the caller reads by number. IWORK(19) is the method of the
  // last step and IWORK(20) the one for the next, so the two differ right after a switch.
  c.RW(11) = s.hu;
  c.RW(12) = s.h;
  c.RW(13) = s.tn;
  c.RW(15) = a.tsw;
  c.IW(11) = s.nst;
  c.IW(12) = s.nfe;
  c.IW(13) = s.nje;
  c.IW(14) = s.nqu;
  c.IW(15) = s.nq;
  c.IW(19) = a.mused;
  c.IW(20) = s.meth;
}

void SetState(Call& c, int istate) {
  *c.istate = istate;
  odeerrorindex = istate;
}

// Y and T must already hold the solution, since only the state and the optional outputs are set
// here.
void Succeed(Call& c) {
  SetState(c, 2);
  Outputs(c);
}

// Y and T at the last successful point, then the outputs.
void Interrupted(Call& c, int istate) {
  Dls001& s = dls001;
  // The first history column is the solution at TN. It has to be copied because the step core
  // works in Y and may leave trial values there.
  for (int i = 1; i <= s.n; ++i) c.y[i - 1] = c.RW(s.lyh + i - 1);
  *c.t = s.tn;
  SetState(c, istate);
  Outputs(c);
}

// Interrupted by the step core: the index of the largest weighted error.
void StepFailed(Call& c, int istate) {
  Dls001& s = dls001;
  double big = 0.0;
  int imxer = 1;
  for (int i = 1; i <= s.n; ++i) {
    // The weights are already reciprocals, so the product is the weighted error. On a tie the
    // lower index stays, and index 1 is reported when all errors are zero.
    const double size = std::fabs(c.RW(s.lacor + i - 1) * c.RW(s.lewt + i - 1));
    if (big >= size) continue;
    big = size;
    imxer = i;
  }
  c.IW(16) = imxer;
  Interrupted(c, istate);
}

// Sets the state only: Y, T and the step statistics stay as they were, unlike in the interrupted
// returns.
void Illegal(Call& c) { SetState(c, -3); }

void ShortArray(Call& c, const char* what) {
  Put("DLSODA ERROR:");
  Put(Record().Text("   At current T = ").Real(dls001.tn).Text(what));
  Interrupted(c, -7);
}

void TcritBehindTout(double tcrit, double tout) {
  Put(Record().Text("DLSODA ERROR: ITASK = 4 or 5. And TCRIT = ").Real(tcrit).Text(" is behind TOUT = ").Real(tout));
}
void TcritBehindTn(double tcrit, double tn) {
  Put(Record().Text("DLSODA ERROR: ITASK = 4 or 5. And TCRIT = ").Real(tcrit).Text(" is behind TCUR = ").Real(tn));
}

// The "T + H = T" warning, at most MXHNIL times per problem.
void NoProgressWarning() {
  Dls001& s = dls001;
  // The count restarts with each first call. With MXHNIL = 10 the tenth warning also carries the
  // closing note, and from the eleventh on the function returns silently.
  s.nhnil += 1;
  if (s.nhnil > s.mxhnil) return;
  Put("DLSODA WARNING:");
  Put("   Internal T and H are such, that T + H = T on the next step");
  Put(Record().Text("   Time T = ").Real(s.tn).Text(". Step size H = ").Real(s.h));
  Put("   Solver will continue anyway.");
  if (s.nhnil < s.mxhnil) return;
  Put("DLSODA:");
  Put(Record().Text("   Above warning has been issued ").Int(s.mxhnil).Text(" times"));
  Put("   It will not be issued again for this problem.");
}

// The first step size when none was given; false when TOUT is too close to
// T to start (the warning has then been written).
bool ChooseFirstStep(Call& c) {
  Dls001& s = dls001;
  const double t = *c.t, tout = *c.tout;
  const double tdist = std::fabs(tout - t);
  const double w0 = std::fmax(std::fabs(t), std::fabs(tout));
  // Below about two roundoff units of the larger time, the distance cannot be resolved into steps.
  // W0 is positive here because TOUT equal to T has already returned.
  if (tdist < 2.0 * s.uround * w0) {
    Put(Record().Text("DLSODA Warning: TOUT = ").Real(tout).Text(" too close to T = ").Real(t));
    Put("to start integration. Treated as TOUT = T.");
    *c.iwarn = 1;
    return false;
  }
  // TOL becomes the largest relative tolerance. ITOL 3 and 4 are the cases with one RTOL per
  // component.
  double tol = c.rtol[0];
  if (*c.itol > 2)
    for (int i = 2; i <= s.n; ++i) tol = std::fmax(tol, c.rtol[i - 1]);
  // With purely absolute tolerances, an equivalent relative one is taken from ATOL(i)/abs(Y(i)).
  // Zero components are skipped to avoid dividing by zero.
  if (tol <= 0.0) {
    for (int i = 1; i <= s.n; ++i) {
      const double ayi = std::fabs(c.y[i - 1]);
      if (ayi != 0.0) tol = std::fmax(tol, c.Atol(i) / ayi);
    }
  }
  tol = std::fmax(tol, 100.0 * s.uround);
  tol = std::fmin(tol, 0.001);
  // The second history column must still hold the plain derivative here; the driver multiplies it
  // by the step size only after this function returns.
  double sum = dmnorm(&s.n, &c.RW(s.lyh + s.nyh), &c.RW(s.lewt));
  // The first term limits the step by the time scale, the second by the size of the derivative.
  // With T = 0, TOUT = 1 and TOL = 0.001, a zero derivative gives a sum of 1000 and a step of
  // about 0.032; a weighted norm of 1000 gives 2000 and about 0.022.
  sum = 1.0 / (tol * w0 * w0) + tol * sum * sum;
  double h0 = 1.0 / std::sqrt(sum);
  h0 = std::fmin(h0, tdist);
  c.h0 = std::copysign(h0, tout - t);
  return true;
}

// The TCRIT test of tasks 4 and 5: true when TN has hit TCRIT; otherwise H
// may be shortened so that the next step ends at TCRIT.
bool TcritHit(double tcrit, bool mayMarkChange) {
  Dls001& s = dls001;
  const double hmx = std::fabs(s.tn) + std::fabs(s.h);
  // Within 100 roundoff units TN counts as being at TCRIT, since a further step over so small a
  // rest would be meaningless.
  if (std::fabs(s.tn - tcrit) <= 100.0 * s.uround * hmx) return true;
  const double tnext = s.tn + s.h * (1.0 + 4.0 * s.uround);
  // Multiplying by H makes the test hold for both directions of integration. With TN = 8, H = 3
  // and TCRIT = 10 the step would end at 11, so H is cut to just under 2; the small factor keeps
  // rounding from carrying it past TCRIT.
  if ((tnext - tcrit) * s.h <= 0.0) return false;
  s.h = (tcrit - s.tn) * (1.0 - 4.0 * s.uround);
  // JSTART = -2 tells the step core that only H has changed. A pending -1, left by changed inputs
  // or a method switch, asks for more and must not be overwritten.
  if (mayMarkChange && s.jstart >= 0) s.jstart = -2;
  return false;
}

// Reacts to a method switch of the last step: the layout of the new method,
// and the switch records when asked for.
void TakeUpSwitch(Call& c) {
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  a.tsw = s.tn;
  s.maxord = s.meth == 2 ? a.mxords : a.mxordn;
  // WM(1) is the relative increment for difference quotients in the Jacobian. It can be stored
  // only now, because the matrix area overlaps the higher Adams history columns while that method
  // is in use.
  if (s.meth == 2) c.RW(s.lwm) = std::sqrt(s.uround);
  // A shortage that concerned only the other method (2) now concerns the current one (1), and the
  // loop stops on it before the next step. A value of 0 stays 0.
  a.insufr = std::min(a.insufr, 1);
  a.insufi = std::min(a.insufi, 1);
  // Makes the step core take up the new method and maximum order before it continues.
  s.jstart = -1;
  if (a.ixpr == 0) return;
  Put("DLSODA:");
  Put(s.meth == 2 ? "   A switch to the BDF (stiff) method has occurred"
                  : "   A switch to the Adams (nonstiff) method has occurred");
  Put(Record().Text("   at T = ").Real(s.tn).Text(", tentative step size H = ").Real(s.h)
          .Text(", step NST = ").Int(s.nst));
}

// Y at TOUT from the history; the flag of the interpolation.
int Interpolate(Call& c) {
  // K = 0 asks for the solution itself, not a derivative. The flag is nonzero when TOUT lies
  // outside the interval that the history covers.
  int k = 0, iflag = 0;
  dintdy(c.tout, &k, &c.RW(dls001.lyh), &dls001.nyh, c.y, &iflag);
  return iflag;
}

}  // namespace

void dlsoda(OdeRhs f, int* neq, double* y, double* t, double* tout, int* itol, double* rtol,
            double* atol, int* itask, int* istate, int* iopt, double* rwork, int* lrw,
            int* iwork, int* liw, LsodaJac jac, int* jt, int* iwarn) {
  Call c{f, neq, y, t, tout, itol, rtol, atol, itask, istate, iopt, rwork, lrw, iwork, liw,
         jac, jt, iwarn};
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  long neql = neq[0];
  // These are declared ahead of the labels because a goto may not jump over an initialisation.
  // Every path of tasks 4 and 5 sets TCRIT before using it.
  double tcrit = 0.0;
  bool ihit = false;
  int kflag = 0;

  // A. Entry.
  if (*istate < 1 || *istate > 3) {
    Put(Record().Text("DLSODA ERROR: ISTATE = ").Int(*istate).Text(" is illegal."));
    if (*istate < 0) {
      // Called again after a failure without restarting: nothing sensible
      // can follow, the evaluation ends with the model exception.
      Put("DLSODA ERROR: Run aborted. Apparent infinite loop.");
      executionfailswrite();
      LogFatalReason({fortfmt::Record().Text("DLSODA ERROR: ISTATE =").Int(*istate).Text(
                          " is illegal. Run aborted. Apparent infinite loop."),
                      fortfmt::Record().Text(
                          "Execution failed due to integration error; the ODE error outputs "
                          "are in " + SolverWorkingDirectory() + "/fort.27")});
      throwmodelexception_();
    }
    return Illegal(c);
  }
  if (*itask < 1 || *itask > 5) {
    Put(Record().Text("DLSODA ERROR: ITASK = ").Int(*itask).Text(" is illegal."));
    return Illegal(c);
  }
  if (*istate == 1) {
    // INIT becomes 1 only after a successful step, so a continuation is refused if the first call
    // never completed one.
    s.init = 0;
    // Nothing to integrate: ISTATE stays 1, so the next call is again a first call.
    if (*tout == *t) return;
  } else if (s.init == 0) {
    Put("DLSODA ERROR: ISTATE .gt. 1 but DLSODA not initialized.");
    return Illegal(c);
  }
  if (*istate == 2) goto L200;

  // B. Checks and set-up of a first call or of changed inputs.
  switch (lsoda::CheckInputs(c)) {
    case lsoda::Inputs::kIllegal:
      return Illegal(c);
    case lsoda::Inputs::kShortRwork:
      return ShortArray(c, " RWORK length too small to proceed. The integration was otherwise successful.");
    case lsoda::Inputs::kShortIwork:
      return ShortArray(c, " IWORK length too small to proceed. The integration was otherwise successful.");
    case lsoda::Inputs::kOk:
      break;
  }
  if (*istate == 3) {
    s.jstart = -1;
    // With fewer equations than the column length NYH, the unused columns are cleared so that a
    // later order increase finds no stale values. For LYH = 21, NYH = 4, L = 3 and MAXORD = 5 this
    // clears RWORK(33) to RWORK(44), columns 4 to 6.
    if (s.n < s.nyh) {
      const int i1 = s.lyh + s.l * s.nyh, i2 = s.lyh + (s.maxord + 1) * s.nyh - 1;
      for (int i = i1; i <= i2; ++i) c.RW(i) = 0.0;
    }
    goto L200;
  }

  // C. First call.
  s.uround = kOdepackUround;
  s.tn = *t;
  a.tsw = *t;
  s.maxord = a.mxordn;
  if (*itask == 4 || *itask == 5) {
    tcrit = c.RW(1);
    // H has no sign yet, so the direction comes from TOUT - T.
    if ((tcrit - *tout) * (*tout - *t) < 0.0) {
      TcritBehindTout(tcrit, *tout);
      return Illegal(c);
    }
    // A given first step is cut to end at TCRIT: T = 0, H0 = 3 and TCRIT = 2 give H0 = 2. A
    // computed one needs no cut, as it never exceeds the distance to TOUT.
    if (c.h0 != 0.0 && (*t + c.h0 - tcrit) * c.h0 > 0.0) c.h0 = tcrit - *t;
  }
  s.jstart = 0;
  s.nhnil = 0;
  s.nst = 0;
  s.nje = 0;
  s.nslast = 0;
  s.hu = 0.0;
  s.nqu = 0;
  a.mused = 0;
  s.miter = 0;
  s.ccmax = 0.3;
  s.maxcor = 3;
  s.msbp = 20;
  s.mxncf = 10;
  {
    // The trajectory flag is raised for this one evaluation at the true starting point and lowered
    // straight after it. The derivative goes into the second history column.
    int on = 1;
    setontrajectory_(&on);
    f(&neql, t, y, &c.RW(s.lyh + s.nyh));
    on = 0;
    setontrajectory_(&on);
  }
  s.nfe = 1;
  for (int i = 1; i <= s.n; ++i) c.RW(s.lyh + i - 1) = y[i - 1];
  s.nq = 1;
  // The second column stands for H times the derivative, so H = 1 keeps the history consistent
  // until the real first step is known.
  s.h = 1.0;
  if (const int bad = LoadWeights(c)) {
    Put(Record().Text("DLSODA ERROR: EWT(").Int(bad).Text(") = ").Real(c.RW(s.lewt + bad - 1)).Text(" <= 0."));
    return Illegal(c);
  }
  if (c.h0 == 0.0 && !ChooseFirstStep(c)) return;
  {
    // HMXI is the reciprocal of the largest step, 0 for no limit. H0 = -5 with a limit of 2 gives
    // RH = 2.5 and H0 = -2, so the sign survives.
    const double rh = std::fabs(c.h0) * s.hmxi;
    if (rh > 1.0) c.h0 /= rh;
  }
  s.h = c.h0;
  for (int i = 1; i <= s.n; ++i) c.RW(s.lyh + s.nyh + i - 1) *= c.h0;
  // Enters the loop past the step count and the weights, which have just been loaded.
  goto L270;

L200:  // D. Continuation: is TOUT already covered?
  // The step limit counts from here, so it applies to each call and not to the whole problem.
  s.nslast = s.nst;
  switch (*itask) {
    case 1:
      // The product with H is negative while TOUT is still ahead, in either direction. Otherwise
      // an earlier step has already passed TOUT and interpolation answers the call without a new
      // step.
      if ((s.tn - *tout) * s.h < 0.0) break;
      if (Interpolate(c) != 0) {
        Put(Record().Text("DLSODA ERROR: Trouble in DINTDY. ITASK = ").Int(*itask).Text(", TOUT = ").Real(*tout));
        return Illegal(c);
      }
      *t = *tout;
      return Succeed(c);
    case 2:
      break;
    case 3: {
      // TP is the start of the last step with a little slack for rounding. A TOUT before it is
      // refused; one inside the step returns the solution at TN, not at TOUT.
      const double tp = s.tn - s.hu * (1.0 + 100.0 * s.uround);
      if ((tp - *tout) * s.h > 0.0) {
        Put(Record().Text("DLSODA ERROR: ITASK = ").Int(*itask).Text(". And TOUT = ").Real(*tout)
                .Text(" is behind (TCUR - HU) = ").Real(tp));
        return Illegal(c);
      }
      if ((s.tn - *tout) * s.h < 0.0) break;
      goto L400;
    }
    case 4:
      // TCRIT is read again on each continuation, so it is checked against the point already
      // reached as well as against TOUT.
      tcrit = c.RW(1);
      if ((s.tn - tcrit) * s.h > 0.0) {
        TcritBehindTn(tcrit, s.tn);
        return Illegal(c);
      }
      if ((tcrit - *tout) * s.h < 0.0) {
        TcritBehindTout(tcrit, *tout);
        return Illegal(c);
      }
      if ((s.tn - *tout) * s.h >= 0.0) {
        if (Interpolate(c) != 0) {
          Put(Record().Text("DLSODA ERROR: Trouble in DINTDY. ITASK = ").Int(*itask).Text(", TOUT = ").Real(*tout));
          return Illegal(c);
        }
        *t = *tout;
        return Succeed(c);
      }
      ihit = TcritHit(tcrit, *istate == 2);
      if (ihit) goto L400;
      break;
    case 5:
      tcrit = c.RW(1);
      if ((s.tn - tcrit) * s.h > 0.0) {
        TcritBehindTn(tcrit, s.tn);
        return Illegal(c);
      }
      // Task 5 does not look at TOUT on a continuation; only TCRIT bounds the step.
      ihit = TcritHit(tcrit, *istate == 2);
      if (ihit) goto L400;
      break;
  }

  // E. Before every step.
  for (;;) {
    // A difference means that the next step uses another method than the last one, the only moment
    // when a work array that was long enough can become too short.
    if (s.meth != a.mused) {
      if (a.insufr == 1)
        return ShortArray(c, " RWORK length too small to proceed. The integration was otherwise successful.");
      if (a.insufi == 1)
        return ShortArray(c, " IWORK length too small to proceed. The integration was otherwise successful.");
    }
    if (s.nst - s.nslast >= s.mxstep) {
      Put("DLSODA ERROR:");
      Put(Record().Text("   At current T = ").Real(s.tn).Text(", MXSTEP = ").Int(s.mxstep)
              .Text(" steps taken on this call before reaching TOUT"));
      return Interrupted(c, -1);
    }
    // The weights follow the current solution and are rebuilt before each further step. With ATOL
    // = 0, a component that reaches zero gives a zero weight and ends the call here.
    if (const int bad = LoadWeights(c)) {
      Put("DLSODA ERROR:");
      Put(Record().Text("   At T = ").Real(s.tn).Text(" EWT(").Int(bad).Text(") has become = ")
              .Real(c.RW(s.lewt + bad - 1)).Text(" less or equal 0."));
      return Interrupted(c, -6);
    }
  L270 : {
    // A value above 1 means the tolerances ask for less than the roundoff of Y. With a roundoff of
    // 1e-16, Y = 1 and a tolerance of 1e-17 it is 10, and RWORK(14) returns 20, the factor by
    // which to loosen the tolerances, with a margin of 2.
    double tolsf = s.uround * dmnorm(&s.n, &c.RW(s.lyh), &c.RW(s.lewt));
    if (tolsf > 1.0) {
      tolsf *= 2.0;
      c.RW(14) = tolsf;
      if (s.nst == 0) {
        Put(Record().Text("DLSODA ERROR: At start of problem, too much accuracy requested for precision of machine. See TOLSF = ").Real(tolsf));
        return Illegal(c);
      }
      Put("DLSODA ERROR:");
      Put(Record().Text("   At T = ").Real(s.tn).Text(" too much accuracy requested for precision of machine."));
      Put(Record().Text("   See TOLSF = ").Real(tolsf));
      return Interrupted(c, -2);
    }
  }
    if (s.tn + s.h == s.tn) NoProgressWarning();

    // The history is passed twice, as a matrix with NYH rows and as one flat vector.
    dstoda(&neql, y, &c.RW(s.lyh), &s.nyh, &c.RW(s.lyh), &c.RW(s.lewt), &c.RW(s.lsavf),
           &c.RW(s.lacor), &c.RW(s.lwm), &c.IW(s.liwm), f, jac, dprja, dsolsy);
    kflag = s.kflag;
    if (kflag == -1) {
      Put("DLSODA ERROR:");
      Put(Record().Text("   At T = ").Real(s.tn).Text(" and step size H = ").Real(s.h)
              .Text(" the error test failed repeatedly or with ABS(H) = HMIN"));
      return StepFailed(c, -4);
    }
    if (kflag != 0) {
      Put("DLSODA ERROR:");
      Put(Record().Text("   At T = ").Real(s.tn).Text(" and step size H = ").Real(s.h)
              .Text(" the corrector convergence failed repeatedly or with ABS(H) = HMIN"));
      return StepFailed(c, -5);
    }

    // F. After a successful step.
    s.init = 1;
    // Must come before the task logic, which can return: the new layout and JSTART then already
    // hold for the next call.
    if (s.meth != a.mused) TakeUpSwitch(c);
    switch (*itask) {
      case 1:
        if ((s.tn - *tout) * s.h < 0.0) continue;
        // The flag can be ignored: TOUT was ahead before this step and is not now, so it lies
        // within the step just taken.
        Interpolate(c);
        *t = *tout;
        return Succeed(c);
      case 2:
        goto L400;
      case 3:
        if ((s.tn - *tout) * s.h >= 0.0) goto L400;
        continue;
      case 4:
        if ((s.tn - *tout) * s.h >= 0.0) {
          Interpolate(c);
          *t = *tout;
          return Succeed(c);
        }
        ihit = TcritHit(tcrit, true);
        if (ihit) goto L400;
        continue;
      default: {
        // Task 5 returns after one step whether or not TCRIT was hit. Shortening H for the next
        // step is left to the continuation call.
        const double hmx = std::fabs(s.tn) + std::fabs(s.h);
        ihit = std::fabs(s.tn - tcrit) <= 100.0 * s.uround * hmx;
        goto L400;
      }
    }
  }

L400:  // G. Return with the solution at TN (or TCRIT when hit).
  for (int i = 1; i <= s.n; ++i) y[i - 1] = c.RW(s.lyh + i - 1);
  *t = s.tn;
  // TN may miss TCRIT by a few roundoff units; the caller gets the exact value, so its own
  // comparisons with TCRIT hold.
  if ((*itask == 4 || *itask == 5) && ihit) *t = tcrit;
  Succeed(c);
}

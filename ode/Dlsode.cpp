/*
 * Advances an ODE system towards TOUT by repeated calls of dstode, keeping its state between calls
 * in the shared block dls001 and in the caller's work arrays. A first call or one with changed
 * inputs goes through DlsodeInputs before anything else, while a plain continuation jumps straight
 * to the tests on TOUT and TCRIT. Control then circles through the weights, the accuracy check,
 * one step and the ITASK switch until it leaves by interpolation, success or failure. Since the
 * state is shared, calls for two problems must not be interleaved.
 */
#include "ode/Dlsode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/EngineFatal.h"
#include "engine/EngineRoutines.h"
#include "ode/DlsodeInputs.h"
#include "ode/Dstode.h"
#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"

namespace {

using fortfmt::Record;

void Msg(const Record& record) { odemsg::WriteLine(record.Str()); }
Record Err() { return Record().Text("DLSODE ERROR: "); }

// An illegal input: its record, then ISTATE and the error index -3.
void Illegal(const Record& record, int* istate) {
  Msg(record);
  *istate = -3;
  odeerrorindex = -3;
}

// The outputs written on every return except the illegal-input ones.
void WriteOutputs(Dls001& c, double* rwork, int* iwork) {
  // The indices are one below the Fortran positions, so rwork[10] is RWORK(11). hu is the step
  // size last used, h the one to be tried next.
  rwork[10] = c.hu;
  rwork[11] = c.h;
  rwork[12] = c.tn;
  iwork[10] = c.nst;
  iwork[11] = c.nfe;
  iwork[12] = c.nje;
  iwork[13] = c.nqu;
  iwork[14] = c.nq;
}

// Error weights from YH(*, 1), inverted; the first index whose weight is not
// positive, or 0.
int InvertedWeights(Dls001& c, int* itol, double* rtol, double* atol, double* rwork) {
  // The offsets in the block are 1-based, hence the - 1 here and wherever a work array is
  // addressed.
  double* ewt = rwork + c.lewt - 1;
  dewset(&c.n, itol, rtol, atol, rwork + c.lyh - 1, ewt);
  for (int i = 0; i < c.n; ++i) {
    // The offending entry is left uninverted so that the caller can print it, while the entries
    // before it are already reciprocals.
    if (ewt[i] <= 0.0) return i + 1;
    ewt[i] = 1.0 / ewt[i];
  }
  return 0;
}

// The initial step: from the tolerance and the initial derivative, at most
// the distance to TOUT, with the sign of TOUT - T.
double InitialStep(Dls001& c, int itol, double* rtol, double* atol, double* y,
                   double* f0, double* ewt, double tdist, double w0, double t,
                   double tout) {
  double tol = rtol[0];
  if (itol > 2)
    for (int i = 0; i < c.n; ++i) tol = std::max(tol, rtol[i]);
  // With purely absolute tolerances a relative one is formed as atol / |y|. Components at zero are
  // skipped to avoid a division by zero.
  if (tol <= 0.0) {
    double atoli = atol[0];
    for (int i = 0; i < c.n; ++i) {
      if (itol == 2 || itol == 4) atoli = atol[i];
      const double ayi = std::fabs(y[i]);
      if (ayi != 0.0) tol = std::max(tol, atoli / ayi);
    }
  }
  // Confines the tolerance to the range from 100 roundoffs to 0.001, so an rtol of 0.01 counts as
  // 0.001 here.
  tol = std::max(tol, 100.0 * c.uround);
  tol = std::min(tol, 0.001);
  double sum = dvnorm(&c.n, f0, ewt);
  // w0 is the larger of |T| and |TOUT|. With tol = 1e-4, w0 = 10 and a weighted derivative norm of
  // 100, the sum is 100 + 1 = 101 and h0 comes to about 0.0995.
  sum = 1.0 / (tol * w0 * w0) + tol * sum * sum;
  double h0 = 1.0 / std::sqrt(sum);
  h0 = std::min(h0, tdist);
  return std::copysign(h0, tout - t);
}

void HnilWarning(Dls001& c) {
  ++c.nhnil;
  // The counter goes on rising past the limit, so later calls return silently. The warning that
  // reaches the limit also prints the closing notice below.
  if (c.nhnil > c.mxhnil) return;
  Msg(Record().Text("DLSODE WARNING:"));
  Msg(Record().Text("   Internal T and H are such, that T + H = T on the next step"));
  Msg(Record().Text("   Time T = ").Real(c.tn).Text(". Step size H = ").Real(c.h));
  Msg(Record().Text("   Solver will continue anyway."));
  if (c.nhnil < c.mxhnil) return;
  Msg(Record().Text("DLSODE:"));
  Msg(Record().Text("   Above warning has been issued ").Int(c.mxhnil).Text(" times"));
  Msg(Record().Text("   It will not be issued again for this problem."));
}

// IMXER: the first component with the largest weighted local error.
int LargestErrorComponent(Dls001& c, double* rwork) {
  double big = 0.0;
  int imxer = 1;
  for (int i = 1; i <= c.n; ++i) {
    // Both i and the offsets are 1-based, hence the - 2. The weights are already inverted, so the
    // product is error over weight.
    const double size = std::fabs(rwork[i + c.lacor - 2] * rwork[i + c.lewt - 2]);
    if (big < size) {
      big = size;
      imxer = i;
    }
  }
  return imxer;
}

bool TcritHit(Dls001& c, double tcrit) {
  // Allows for roundoff: a step aimed at TCRIT may end a few units beside it and must still count
  // as arrived, or a minute extra step would be tried.
  return std::fabs(c.tn - tcrit) <= 100.0 * c.uround * (std::fabs(c.tn) + std::fabs(c.h));
}

}  // namespace

void dlsode(OdeRhs f, long* neq, double* y, double* t, double* tout, int* itol,
            double* rtol, double* atol, int* itask, int* istate, int* iopt,
            double* rwork, int* lrw, int* iwork, int* liw, OdeJac jac, int* mf,
            int* iwarn) {
  Dls001& c = dls001;
  double h0 = 0.0, tcrit = 0.0, tolsf = 0.0;
  bool ihit = false;
  // k0 = 0 asks dintdy for the solution itself rather than one of its derivatives.
  int iflag = 0, bad = 0, k0 = 0;
  double* const yhp = rwork + 20;  // YH, at LYH = 21

  // Every call: the state and the task.
  if (*istate < 1 || *istate > 3) {
    Msg(Err().Text("ISTATE = ").Int(*istate).Text(" is illegal."));
    if (*istate < 0) {
      Msg(Err().Text("Run aborted. Apparent infinite loop."));
      executionfailswrite();
      LogFatalReason({fortfmt::Record().Text("DLSODE: ISTATE =").Int(*istate).Text(
                          " is illegal. Run aborted. Apparent infinite loop."),
                      fortfmt::Record().Text(
                          "Execution failed due to integration error; the ODE error outputs "
                          "are in " + SolverWorkingDirectory() + "/fort.27")});
      throwmodelexception_();
    }
    *istate = -3;
    odeerrorindex = -3;
    return;
  }
  if (*itask < 1 || *itask > 5)
    return Illegal(Err().Text("ITASK = ").Int(*itask).Text(" is illegal."), istate);
  if (*istate == 1) {
    // Until a step has succeeded and set init to 1 again, a call with ISTATE 2 or 3 is refused.
    c.init = 0;
    if (*tout == *t) return;
  } else if (c.init == 0) {
    return Illegal(Err().Text("ISTATE .gt. 1 but DLSODE not initialized."), istate);
  }
  // MXSTEP, HMAX and the other optional inputs are not reread on this path. Changed tolerance
  // values do take effect, because the weights are rebuilt from them before each step.
  if (*istate == 2) goto continuation;

  // Inputs (a first call, or changed inputs) and the work array layout.
  if (!DlsodeInputs(neq, t, tout, itol, rtol, atol, istate, iopt, rwork, lrw, iwork, liw, mf,
                    &h0))
    return;
  if (*istate == 3) {
    // Tells dstode that parameters have changed since its last step.
    c.jstart = -1;
    // With the lowered MAXORD, LWM now points to where column MAXORD + 2 of YH begins. That column
    // is saved in SAVF before the next statement overwrites its first entry.
    if (c.nq > c.maxord)
      std::copy(rwork + c.lwm - 1, rwork + c.lwm - 1 + c.n, rwork + c.lsavf - 1);
    if (c.miter > 0) rwork[c.lwm - 1] = std::sqrt(c.uround);
    // N was reduced but the columns keep their length nyh. The columns after the first l are
    // cleared: with lyh = 21, nyh = 3, l = 3 and maxord = 5 these are entries 30 to 38, columns 4
    // to 6.
    if (c.n != c.nyh) {
      const int i1 = c.lyh + c.l * c.nyh;
      const int i2 = c.lyh + (c.maxord + 1) * c.nyh - 1;
      for (int i = i1; i <= i2; ++i) rwork[i - 1] = 0.0;
    }
    goto continuation;
  }

  // First call: the initial derivative, the weights and the initial step.
  {
    c.uround = kOdepackUround;
    c.tn = *t;
    if (*itask == 4 || *itask == 5) {
      tcrit = rwork[0];
      // TCRIT may not lie before TOUT in the direction of integration. With T = 0, TOUT = 10 and
      // TCRIT = 8 the product is -2 * 10 = -20, so the call is refused.
      if ((tcrit - *tout) * (*tout - *t) < 0.0)
        return Illegal(Err()
                           .Text("ITASK = 4 or 5. And TCRIT = ")
                           .Real(tcrit)
                           .Text(" is behind TOUT = ")
                           .Real(*tout),
                       istate);
      // A first step given by the caller that would pass TCRIT is cut to end on it.
      if (h0 != 0.0 && (*t + h0 - tcrit) * h0 > 0.0) h0 = tcrit - *t;
    }
    c.jstart = 0;
    if (c.miter > 0) rwork[c.lwm - 1] = std::sqrt(c.uround);
    c.nhnil = 0;
    c.nst = 0;
    c.nje = 0;
    c.nslast = 0;
    c.hu = 0.0;
    c.nqu = 0;
    c.ccmax = 0.3;
    c.maxcor = 3;
    c.msbp = 20;
    c.mxncf = 10;
    // The derivative goes straight into the second history column, unscaled for now. It is
    // multiplied by the step size once that is known, as the Nordsieck form requires.
    double* f0 = rwork + c.lyh + c.nyh - 1;  // YH(*, 2)
    int on = 1;
    // The flag is raised for this one evaluation, which is made at the true starting point, and
    // lowered right after it.
    setontrajectory_(&on);
    f(neq, t, y, f0);
    on = 0;
    setontrajectory_(&on);
    c.nfe = 1;
    std::copy(y, y + c.n, yhp);
    c.nq = 1;
    c.h = 1.0;
    bad = InvertedWeights(c, itol, rtol, atol, rwork);
    if (bad != 0) {
      const double ewt = rwork[c.lewt + bad - 2];
      return Illegal(Err().Text("EWT(").Int(bad).Text(") = ").Real(ewt).Text(" <= 0."), istate);
    }
    if (h0 == 0.0) {
      const double tdist = std::fabs(*tout - *t);
      const double w0 = std::max(std::fabs(*t), std::fabs(*tout));
      // The interval is too short to be resolved in floating point. y, t and ISTATE stay as they
      // were, so iwarn is what tells the caller that nothing was integrated.
      if (tdist < 2.0 * c.uround * w0) {
        Msg(Record()
                .Text("DLSODE Warning: TOUT = ")
                .Real(*tout)
                .Text(" too close to T = ")
                .Real(*t));
        Msg(Record().Text("to start integration. Treated as TOUT = T."));
        *iwarn = 1;
        return;
      }
      h0 = InitialStep(c, *itol, rtol, atol, y, f0, rwork + c.lewt - 1, tdist, w0, *t, *tout);
    }
    // hmxi is 1 / HMAX, or 0 for no limit. With HMAX = 0.5 and h0 = 2, rh is 4 and h0 becomes 0.5;
    // the sign is kept.
    const double rh = std::fabs(h0) * c.hmxi;
    if (rh > 1.0) h0 = h0 / rh;
    c.h = h0;
    for (int i = 0; i < c.n; ++i) f0[i] *= h0;
    // Enters behind the weight computation of the step loop, since the weights have just been
    // inverted for the starting values.
    goto accuracyCheck;
  }

continuation:
  // MXSTEP limits the steps of one call, not of the whole problem, so the count starts afresh
  // here.
  c.nslast = c.nst;
  switch (*itask) {
    case 1:
      // Multiplying by h makes the test serve both directions: a negative product means TOUT is
      // still ahead. With tn = 5, TOUT = 3 and h = -0.5 it is -1, so stepping goes on.
      if ((c.tn - *tout) * c.h < 0.0) goto stepLoop;
      goto interpolate;
    case 2:
      goto stepLoop;
    case 3: {
      // tp is the start of the last step, moved back by a roundoff margin. With tn = 5 and hu = 1
      // a TOUT of 3 lies behind it and is refused.
      const double tp = c.tn - c.hu * (1.0 + 100.0 * c.uround);
      if ((tp - *tout) * c.h > 0.0)
        return Illegal(Err()
                           .Text("ITASK = ")
                           .Int(*itask)
                           .Text(". And TOUT = ")
                           .Real(*tout)
                           .Text(" is behind (TCUR - HU) = ")
                           .Real(tp),
                       istate);
      if ((c.tn - *tout) * c.h < 0.0) goto stepLoop;
      goto success;
    }
    default:
      tcrit = rwork[0];
      if ((c.tn - tcrit) * c.h > 0.0)
        return Illegal(Err()
                           .Text("ITASK = 4 or 5. And TCRIT = ")
                           .Real(tcrit)
                           .Text(" is behind TCUR = ")
                           .Real(c.tn),
                       istate);
      if (*itask == 4) {
        if ((tcrit - *tout) * c.h < 0.0)
          return Illegal(Err()
                             .Text("ITASK = 4 or 5. And TCRIT = ")
                             .Real(tcrit)
                             .Text(" is behind TOUT = ")
                             .Real(*tout),
                         istate);
        if ((c.tn - *tout) * c.h >= 0.0) goto interpolate;
      }
      ihit = TcritHit(c, tcrit);
      if (ihit) goto success;
      // A step that would pass TCRIT is shortened to end there. The factor with 4 roundoffs keeps
      // rounding from carrying tn beyond it.
      if ((c.tn + c.h * (1.0 + 4.0 * c.uround) - tcrit) * c.h > 0.0) {
        c.h = (tcrit - c.tn) * (1.0 - 4.0 * c.uround);
        // With ISTATE 3 jstart is already -1, which must not be lost; otherwise -2 reports the
        // changed step size to dstode.
        if (*istate == 2) c.jstart = -2;
      }
      goto stepLoop;
  }

interpolate:
  // An earlier step may have gone past TOUT, so the answer is taken from the history. tn itself
  // stays put, and a later call continues from there.
  dintdy(tout, &k0, yhp, &c.nyh, y, &iflag);
  if (iflag != 0)
    return Illegal(Err()
                       .Text("Trouble in DINTDY. ITASK = ")
                       .Int(*itask)
                       .Text(", TOUT = ")
                       .Real(*tout),
                   istate);
  *t = *tout;
  goto done;

stepLoop:
  if (c.nst - c.nslast >= c.mxstep) {
    Msg(Record().Text("DLSODE ERROR:"));
    Msg(Record()
            .Text("   At current T = ")
            .Real(c.tn)
            .Text(", MXSTEP = ")
            .Int(c.mxstep)
            .Text(" steps taken on this call before reaching TOUT"));
    *istate = -1;
    goto failed;
  }
  // The weights follow the current solution. Under a purely relative tolerance, a component that
  // has reached exactly zero gives a zero weight and ends the run.
  bad = InvertedWeights(c, itol, rtol, atol, rwork);
  if (bad != 0) {
    Msg(Record().Text("DLSODE ERROR:"));
    Msg(Record()
            .Text("   At T = ")
            .Real(c.tn)
            .Text(" EWT(")
            .Int(bad)
            .Text(") has become = ")
            .Real(rwork[c.lewt + bad - 2])
            .Text(" less or equal 0."));
    *istate = -6;
    goto failed;
  }
accuracyCheck:
  tolsf = c.uround * dvnorm(&c.n, yhp, rwork + c.lewt - 1);
  if (tolsf > 1.0) {
    // Doubling leaves a margin: a value of 1.5 is reported as 3, and tolerances enlarged by 3
    // would bring the test down to 0.5.
    tolsf *= 2.0;
    rwork[13] = tolsf;  // the factor by which the tolerances should grow
    // Before the first step this is treated as an illegal input, -3, instead of the -2 used later
    // on.
    if (c.nst == 0)
      return Illegal(Err()
                         .Text("At start of problem, too much accuracy requested for "
                               "precision of machine. See TOLSF = ")
                         .Real(tolsf),
                     istate);
    Msg(Record().Text("DLSODE ERROR:"));
    Msg(Record()
            .Text("   At T = ")
            .Real(c.tn)
            .Text(" too much accuracy requested for precision of machine."));
    Msg(Record().Text("   See TOLSF = ").Real(tolsf));
    *istate = -2;
    goto failed;
  }
  if (c.tn + c.h == c.tn) HnilWarning(c);

  // yhp is passed twice because dstode views the same storage both as columns and as one flat
  // array.
  dstode(neq, y, yhp, &c.nyh, yhp, rwork + c.lewt - 1, rwork + c.lsavf - 1,
         rwork + c.lacor - 1, rwork + c.lwm - 1, iwork + c.liwm - 1, f, jac, dprepj, dsolsy);
  if (c.kflag == -1 || c.kflag == -2 || c.kflag == -3) {
    Msg(Record().Text("DLSODE ERROR:"));
    Msg(Record()
            .Text("   At T = ")
            .Real(c.tn)
            .Text(" and step size H = ")
            .Real(c.h)
            .Text(c.kflag == -1
                      ? " the error test failed repeatedly or with ABS(H) = HMIN"
                      : " the corrector convergence failed repeatedly or with ABS(H) = HMIN"));
    *istate = c.kflag == -1 ? -4 : -5;
    iwork[15] = LargestErrorComponent(c, rwork);
    goto failed;
  }
  c.init = 1;
  switch (*itask) {
    case 1:
      if ((c.tn - *tout) * c.h < 0.0) goto stepLoop;
      // TOUT was still ahead when this step began, so it lies within the step just taken.
      dintdy(tout, &k0, yhp, &c.nyh, y, &iflag);  // the flag is not tested here
      *t = *tout;
      goto done;
    case 2:
      goto success;
    case 3:
      if ((c.tn - *tout) * c.h >= 0.0) goto success;
      goto stepLoop;
    case 4:
      if ((c.tn - *tout) * c.h >= 0.0) {
        dintdy(tout, &k0, yhp, &c.nyh, y, &iflag);
        *t = *tout;
        goto done;
      }
      ihit = TcritHit(c, tcrit);
      if (ihit) goto success;
      if ((c.tn + c.h * (1.0 + 4.0 * c.uround) - tcrit) * c.h > 0.0) {
        c.h = (tcrit - c.tn) * (1.0 - 4.0 * c.uround);
        // Unconditional, unlike at the start of the call: the step just taken has already used up
        // a jstart of -1.
        c.jstart = -2;
      }
      goto stepLoop;
    default:
      // ITASK 5 returns after one step in either case; ihit just decides which time is reported.
      ihit = TcritHit(c, tcrit);
      goto success;
  }

success:
  std::copy(yhp, yhp + c.n, y);
  *t = c.tn;
  // Reports TCRIT exactly instead of a tn that differs from it by roundoff.
  if ((*itask == 4 || *itask == 5) && ihit) *t = tcrit;
done:
  *istate = 2;
  odeerrorindex = 2;
  WriteOutputs(c, rwork, iwork);
  return;

failed:
  // A failed call still hands back the last solution reached together with its time.
  std::copy(yhp, yhp + c.n, y);
  *t = c.tn;
  odeerrorindex = *istate;
  WriteOutputs(c, rwork, iwork);
}

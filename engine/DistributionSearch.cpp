// The reverse-communication searches of the cumulative distribution library:
// dinvr steps out from a start value until it brackets the zero of a
// monotone function on [small, big], then hands the bracket to dzror, the
// zero finder of Bus and Dekker (algorithm R). Both return to their caller
// with status 1 whenever they need a function value and resume where they
// left off on the next call; their state is process-wide.
#include <cmath>

#include "engine/DistributionFunctions.h"
#include "engine/FortranStop.h"

namespace dcdflib {

namespace {

struct InvrState {
  double small = 0, big = 0, absstp = 0, relstp = 0, stpmul = 0, abstol = 0, reltol = 0;
  double xsave = 0, step = 0, xlb = 0, xub = 0, xlo = 0, xhi = 0, fsmall = 0, fbig = 0;
  int resume = 0;
  bool qincr = false, qbdd = false, qlim = false, qcond = false;
};
InvrState inv;

struct ZrorState {
  double xxlo = 0, xxhi = 0, abstol = 0, reltol = 0;
  double a = 0, b = 0, c = 0, d = 0, fa = 0, fb = 0, fc = 0, fd = 0, mb = 0, w = 0;
  int ext = 0, resume = 0;
  bool first = false;
};
ZrorState zr;

}  // namespace

void dstinv(double* zsmall, double* zbig, double* zabsst, double* zrelst, double* zstpmu,
            double* zabsto, double* zrelto) {
  inv.small = *zsmall;
  inv.big = *zbig;
  inv.absstp = *zabsst;
  inv.relstp = *zrelst;
  inv.stpmul = *zstpmu;
  inv.abstol = *zabsto;
  inv.reltol = *zrelto;
}

void dinvr(int* status, double* x, double* fx, bool* qleft, bool* qhi) {
  InvrState& s = inv;
  bool qdum1 = false, qdum2 = false;
  // Returns to the caller asking for f(x); the next call resumes at label r.
#define DINVR_ASK(r) \
  do {               \
    s.resume = r;    \
    *status = 1;     \
    return;          \
  } while (0)
  if (*status > 0) {
    switch (s.resume) {
      case 1: goto R1;
      case 2: goto R2;
      case 3: goto R3;
      case 4: goto R4;
      case 5: goto R5;
      case 6: goto R6;
      default: break;
    }
  }
  s.qcond = !(s.small <= *x && *x <= s.big);
  if (s.qcond) FortranStop(" SMALL, X, BIG not monotone in INVR");
  s.xsave = *x;
  *x = s.small;
  DINVR_ASK(1);
R1:
  s.fsmall = *fx;
  *x = s.big;
  DINVR_ASK(2);
R2:
  s.fbig = *fx;
  s.qincr = s.fbig > s.fsmall;
  if (s.qincr) {
    if (s.fsmall > 0.0) {
      *status = -1;
      *qleft = *qhi = true;
      return;
    }
    if (s.fbig < 0.0) {
      *status = -1;
      *qleft = *qhi = false;
      return;
    }
  } else {
    if (s.fsmall < 0.0) {
      *status = -1;
      *qleft = true;
      *qhi = false;
      return;
    }
    if (s.fbig > 0.0) {
      *status = -1;
      *qleft = false;
      *qhi = true;
      return;
    }
  }
  *x = s.xsave;
  s.step = std::fmax(s.absstp, s.relstp * std::fabs(*x));
  DINVR_ASK(3);
R3:
  {
    const double yy = *fx;
    if (yy == 0.0) {
      *status = 0;
      return;
    }
    const bool qup = (s.qincr && yy < 0.0) || (!s.qincr && yy > 0.0);
    if (!qup) goto StepLower;
  }
  // Step higher until the zero is bracketed or big is reached.
  s.xlb = s.xsave;
  s.xub = std::fmin(s.xlb + s.step, s.big);
  for (;;) {
    *x = s.xub;
    DINVR_ASK(4);
  R4:
    const double yy = *fx;
    s.qbdd = (s.qincr && yy >= 0.0) || (!s.qincr && yy <= 0.0);
    s.qlim = s.xub >= s.big;
    s.qcond = s.qbdd || s.qlim;
    if (s.qcond) break;
    s.step = s.stpmul * s.step;
    s.xlb = s.xub;
    s.xub = std::fmin(s.xlb + s.step, s.big);
  }
  if (s.qlim && !s.qbdd) {
    *status = -1;
    *qleft = false;
    *qhi = !s.qincr;
    *x = s.big;
    return;
  }
  goto Bracketed;
StepLower:
  s.xub = s.xsave;
  s.xlb = std::fmax(s.xub - s.step, s.small);
  for (;;) {
    *x = s.xlb;
    DINVR_ASK(5);
  R5:
    const double yy = *fx;
    s.qbdd = (s.qincr && yy <= 0.0) || (!s.qincr && yy >= 0.0);
    s.qlim = s.xlb <= s.small;
    s.qcond = s.qbdd || s.qlim;
    if (s.qcond) break;
    s.step = s.stpmul * s.step;
    s.xub = s.xlb;
    s.xlb = std::fmax(s.xub - s.step, s.small);
  }
  if (s.qlim && !s.qbdd) {
    *status = -1;
    *qleft = true;
    *qhi = s.qincr;
    *x = s.small;
    return;
  }
Bracketed:
  dstzr(&s.xlb, &s.xub, &s.abstol, &s.reltol);
  *status = 0;
  for (;;) {
    dzror(status, x, fx, &s.xlo, &s.xhi, &qdum1, &qdum2);
    if (*status != 1) break;
    DINVR_ASK(6);
  R6:
    if (*status != 1) break;
  }
  *x = s.xlo;
  *status = 0;
#undef DINVR_ASK
}

void dstzr(double* zxlo, double* zxhi, double* zabstl, double* zreltl) {
  zr.xxlo = *zxlo;
  zr.xxhi = *zxhi;
  zr.abstol = *zabstl;
  zr.reltol = *zreltl;
}

void dzror(int* status, double* x, double* fx, double* xlo, double* xhi, bool* qleft,
           bool* qhi) {
  ZrorState& s = zr;
  double tol = 0, m = 0;
#define DZROR_ASK(r) \
  do {               \
    s.resume = r;    \
    *status = 1;     \
    return;          \
  } while (0)
  if (*status > 0) {
    switch (s.resume) {
      case 1: goto R1;
      case 2: goto R2;
      case 3: goto R3;
      default: break;
    }
  }
  *xlo = s.xxlo;
  *xhi = s.xxhi;
  s.b = *x = *xlo;
  DZROR_ASK(1);
R1:
  s.fb = *fx;
  *xlo = *xhi;
  s.a = *x = *xlo;
  DZROR_ASK(2);
R2:
  // f must change sign between the two ends.
  if (s.fb < 0.0 && *fx < 0.0) {
    *status = -1;
    *qleft = *fx < s.fb;
    *qhi = false;
    return;
  }
  if (s.fb > 0.0 && *fx > 0.0) {
    *status = -1;
    *qleft = *fx > s.fb;
    *qhi = true;
    return;
  }
  s.fa = *fx;
  s.first = true;
  for (;;) {
    // New bracket end c.
    s.c = s.a;
    s.fc = s.fa;
    s.ext = 0;
    for (;;) {
      if (std::fabs(s.fc) < std::fabs(s.fb)) {
        if (s.c != s.a) {
          s.d = s.a;
          s.fd = s.fa;
        }
        s.a = s.b;
        s.fa = s.fb;
        *xlo = s.c;
        s.b = *xlo;
        s.fb = s.fc;
        s.c = s.a;
        s.fc = s.fa;
      }
      tol = 0.5 * std::fmax(s.abstol, s.reltol * std::fabs(*xlo));
      m = (s.c + s.b) * .5;
      s.mb = m - s.b;
      if (!(std::fabs(s.mb) > tol)) {
        *xhi = s.c;
        const bool qrzero = (s.fc >= 0.0 && s.fb <= 0.0) || (s.fc < 0.0 && s.fb >= 0.0);
        *status = qrzero ? 0 : -1;
        return;
      }
      if (s.ext > 3) {
        s.w = s.mb;
      } else {
        tol = std::copysign(tol, s.mb);
        double p = (s.b - s.a) * s.fb, q;
        if (s.first) {
          q = s.fa - s.fb;
          s.first = false;
        } else {
          const double fdb = (s.fd - s.fb) / (s.d - s.b);
          const double fda = (s.fd - s.fa) / (s.d - s.a);
          p = fda * p;
          q = fdb * s.fa - fda * s.fb;
        }
        if (p < 0.0) {
          p = -p;
          q = -q;
        }
        if (s.ext == 3) p *= 2.0;
        if (p * 1.0 == 0.0 || p <= q * tol)
          s.w = tol;
        else if (p < s.mb * q)
          s.w = p / q;
        else
          s.w = s.mb;
      }
      s.d = s.a;
      s.fd = s.fa;
      s.a = s.b;
      s.fa = s.fb;
      s.b += s.w;
      *xlo = s.b;
      *x = *xlo;
      DZROR_ASK(3);
    R3:
      s.fb = *fx;
      // A new c is needed when f(c) and f(b) do not have opposite signs. The
      // signs are compared directly: their product underflows to -0 when both
      // values are tiny, which would take two ends of one sign for a bracket.
      if (s.fc == 0.0 || s.fb == 0.0 || (s.fc > 0.0) == (s.fb > 0.0)) break;
      if (s.w == s.mb)
        s.ext = 0;
      else
        s.ext += 1;
    }
  }
#undef DZROR_ASK
}

}  // namespace dcdflib

// The input checks of the LSODA driver on a first call and on a call with
// changed inputs: equation count, tolerance and Jacobian types, optional
// inputs, the layout of the work arrays and the tolerances themselves.
#include <algorithm>

#include "ode/LsodaInternal.h"

namespace lsoda {

namespace {

using fortfmt::Record;

constexpr int kMaxStepsDefault = 5000;
constexpr int kMaxHnilDefault = 10;
// These two serve both as defaults and as upper bounds, and they match the lengths of CM1 and CM2
// in the switching block.
constexpr int kMaxOrderAdams = 12;
constexpr int kMaxOrderBdf = 5;

bool CheckCounts(Call& c) {
  Dls001& s = dls001;
  if (c.neq[0] < 1) {
    Put(Record().Text("DLSODA ERROR: NEQ = ").Int(c.neq[0]).Text(" less than 1."));
    return false;
  }
  // The comparison needs the old count, so it must precede the assignment to N below. The count
  // may only shrink, because the history columns keep their length from the first call.
  if (*c.istate == 3 && c.neq[0] > s.n) {
    Put(Record()
            .Text("DLSODA ERROR: ISTATE = 3 and NEQ increased from ")
            .Int(s.n)
            .Text(" to ")
            .Int(c.neq[0]));
    return false;
  }
  s.n = c.neq[0];
  if (*c.itol < 1 || *c.itol > 4) {
    Put(Record().Text("DLSODA ERROR: ITOL = ").Int(*c.itol).Text(" is illegal."));
    return false;
  }
  if (*c.iopt < 0 || *c.iopt > 1) {
    Put(Record().Text("DLSODA ERROR: IOPT = ").Int(*c.iopt).Text(" is illegal."));
    return false;
  }
  const int jt = *c.jt;
  // Type 3 would be a diagonal approximation, for which the matrix routine forms nothing.
  if (jt == 3 || jt < 1 || jt > 5) {
    Put(Record().Text("DLSODA ERROR: JT = ").Int(jt).Text(" is illegal."));
    return false;
  }
  dlsa01.jtyp = jt;
  // Only the band types read the half-bandwidths. Each must lie in 0..N-1, so a single equation
  // allows only 0.
  if (jt > 2) {
    const int ml = c.IW(1), mu = c.IW(2);
    if (ml < 0 || ml >= s.n) {
      Put(Record().Text("DLSODA ERROR: ML = ").Int(ml).Text(" is illegal - less than 0 or >= NEQ = ").Int(c.neq[0]));
      return false;
    }
    if (mu < 0 || mu >= s.n) {
      Put(Record().Text("DLSODA ERROR: MU = ").Int(mu).Text(" is illegal - less than 0 or >= NEQ = ").Int(c.neq[0]));
      return false;
    }
  }
  return true;
}

bool CheckOptions(Call& c) {
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  // The first step and the maximum orders are taken up on a first call only; with ISTATE = 3 the
  // earlier values stay in force.
  const bool first = *c.istate == 1;
  if (*c.iopt == 0) {
    a.ixpr = 0;
    s.mxstep = kMaxStepsDefault;
    s.mxhnil = kMaxHnilDefault;
    s.hmxi = 0.0;
    s.hmin = 0.0;
    if (first) {
      c.h0 = 0.0;
      a.mxordn = kMaxOrderAdams;
      a.mxords = kMaxOrderBdf;
    }
    return true;
  }
  a.ixpr = c.IW(5);
  if (a.ixpr < 0 || a.ixpr > 1) {
    Put(Record().Text("DLSODA ERROR: IXPR = ").Int(a.ixpr).Text(" is illegal."));
    return false;
  }
  s.mxstep = c.IW(6);
  if (s.mxstep < 0) {
    Put(Record().Text("DLSODA ERROR: MXSTEP = ").Int(s.mxstep).Text(" less than 0."));
    return false;
  }
  // Zero means "use the default" here, as it does for MXHNIL and both orders.
  if (s.mxstep == 0) s.mxstep = kMaxStepsDefault;
  s.mxhnil = c.IW(7);
  if (s.mxhnil < 0) {
    Put(Record().Text("DLSODA ERROR: MXHNIL = ").Int(s.mxhnil).Text(" less than 0."));
    return false;
  }
  if (s.mxhnil == 0) s.mxhnil = kMaxHnilDefault;
  if (first) {
    c.h0 = c.RW(5);
    a.mxordn = c.IW(8);
    if (a.mxordn < 0) {
      Put(Record().Text("DLSODA ERROR: MXORDN = ").Int(a.mxordn).Text(" less than 0"));
      return false;
    }
    // A request of 0 gives 12, 3 stays 3, and 20 is cut to 12.
    a.mxordn = a.mxordn == 0 ? kMaxOrderAdams : std::min(a.mxordn, kMaxOrderAdams);
    a.mxords = c.IW(9);
    if (a.mxords < 0) {
      Put(Record().Text("DLSODA ERROR: MXORDS = ").Int(a.mxords).Text(" less than 0"));
      return false;
    }
    a.mxords = a.mxords == 0 ? kMaxOrderBdf : std::min(a.mxords, kMaxOrderBdf);
    // The sign of H0 sets the direction and must agree with TOUT - T. H0 = 0 passes and leaves the
    // choice to the driver.
    if ((*c.tout - *c.t) * c.h0 < 0.0) {
      Put("DLSODA ERROR:");
      Put(Record().Text("   TOUT = ").Real(*c.tout).Text(" behind T = ").Real(*c.t));
      Put(Record().Text("   Integration direction is given by H0 = ").Real(c.h0));
      return false;
    }
  }
  const double hmax = c.RW(6);
  if (hmax < 0.0) {
    Put(Record().Text("DLSODA ERROR: HMAX = ").Real(hmax).Text(" less than 0."));
    return false;
  }
  // Stored as a reciprocal so that "no limit" is simply 0: a largest step of 4 gives 0.25.
  s.hmxi = hmax > 0.0 ? 1.0 / hmax : 0.0;
  s.hmin = c.RW(7);
  if (s.hmin < 0.0) {
    Put(Record().Text("DLSODA ERROR: HMIN = ").Real(s.hmin).Text(" less than 0."));
    return false;
  }
  return true;
}

void LengthWarning(const char* array, const char* needName, int need, const char* haveName,
                   int have) {
  Put("DLSODA WARNING:");
  Put(Record().Text("   ").Text(array).Text(" length is sufficient for now, but may not be later."));
  Put("   Integration will proceed anyway.");
  Put(Record().Text("   Length needed is ").Text(needName).Text(" = ").Int(need).Text(", while ").Text(haveName).Text(" = ").Int(have));
}

// Work-array layout: YH from RWORK(21), the iteration matrix behind the BDF
// columns, then EWT, SAVF and ACOR; pivots from IWORK(21).
Inputs Layout(Call& c) {
  Dls001& s = dls001;
  Dlsa01& a = dlsa01;
  const bool first = *c.istate == 1;
  // The start is always with Adams, and the column length is fixed here for the whole problem. A
  // later call with changed inputs keeps both.
  if (first) {
    s.meth = 1;
    s.nyh = s.n;
  }
  const int n = s.n;
  s.lyh = 21;
  // With three equations, default orders and a full Jacobian, the Adams history ends at 59, the
  // BDF history at 38 and the matrix fills 39 to 49. The matrix thus overlaps Adams columns 7 and
  // up, which works because only one method is live at a time.
  const int len1n = 20 + (a.mxordn + 1) * s.nyh;
  int len1s = 20 + (a.mxords + 1) * s.nyh;
  s.lwm = len1s + 1;
  // Two extra words precede the matrix, which starts at WM(3). Band storage includes ML fill-in
  // rows for the pivoting.
  const int lenwm = *c.jt <= 2 ? n * n + 2 : (2 * c.IW(1) + c.IW(2) + 1) * n + 2;
  len1s += lenwm;
  const int len1c = s.meth == 2 ? len1s : len1n;
  const int len1 = std::max(len1n, len1s);
  const int lenrw = len1 + 3 * n, lenrwc = len1c + 3 * n;
  // Stored before the length tests, so the caller can read the needed length even after a refusal.
  c.IW(17) = lenrw;
  // The integer work area starts at IWORK(1), so the matrix routine finds ML and MU in its first
  // two entries and the pivots from entry 21.
  s.liwm = 1;
  const int leniw = 20 + n, leniwc = s.meth == 2 ? leniw : 20;
  c.IW(18) = leniw;
  // Only the current method has to fit. With 20 equations, default orders and a full Jacobian,
  // Adams needs 340 words and both methods together 602; a length of 400 therefore starts with a
  // warning.
  if (*c.lrw < lenrwc) {
    if (!first) return Inputs::kShortRwork;
    Put(Record().Text("DLSODA ERROR: RWORK length needed LENRW = ").Int(lenrw).Text(" exceeds LRW = ").Int(*c.lrw));
    return Inputs::kIllegal;
  }
  if (*c.liw < leniwc) {
    if (!first) return Inputs::kShortIwork;
    Put(Record().Text("DLSODA ERROR: IWORK length needed LENIW = ").Int(leniw).Text(" exceeds LIW = ").Int(*c.liw));
    return Inputs::kIllegal;
  }
  // Behind the larger of the two areas, the three vectors need not move at a switch. If the array
  // is too short for that, they go directly behind the current method's area, and INSUFR = 2
  // records that a switch cannot be followed.
  s.lewt = len1 + 1;
  a.insufr = 0;
  if (*c.lrw < lenrw) {
    a.insufr = 2;
    s.lewt = len1c + 1;
    LengthWarning("RWORK", "LENRW", lenrw, "LRW", *c.lrw);
  }
  s.lsavf = s.lewt + n;
  s.lacor = s.lsavf + n;
  a.insufi = 0;
  if (*c.liw < leniw) {
    a.insufi = 2;
    LengthWarning("IWORK", "LENIW", leniw, "LIW", *c.liw);
  }
  return Inputs::kOk;
}

bool CheckTolerances(Call& c) {
  // Zero tolerances pass here; a weight that comes out as zero is caught when the driver loads the
  // weights.
  for (int i = 1; i <= dls001.n; ++i) {
    const double rtoli = c.Rtol(i), atoli = c.Atol(i);
    if (rtoli < 0.0) {
      Put(Record().Text("DLSODA ERROR: RTOL(").Int(i).Text(") = ").Real(rtoli).Text(" less than 0."));
      return false;
    }
    if (atoli < 0.0) {
      Put(Record().Text("DLSODA ERROR: ATOL(").Int(i).Text(") = ").Real(atoli).Text(" less than 0."));
      return false;
    }
  }
  return true;
}

}  // namespace

Inputs CheckInputs(Call& c) {
  // The order matters: the layout is computed from the equation count and the maximum orders that
  // these two checks store.
  if (!CheckCounts(c) || !CheckOptions(c)) return Inputs::kIllegal;
  const Inputs layout = Layout(c);
  if (layout != Inputs::kOk) return layout;
  if (!CheckTolerances(c)) return Inputs::kIllegal;
  return Inputs::kOk;
}

}  // namespace lsoda

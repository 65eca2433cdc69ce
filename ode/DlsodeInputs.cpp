/*
 * Checks the driver's inputs one after another and stores them in the shared block dls001 as it
 * goes, so a rejected call can leave new values there beside old ones. IllegalInput writes the
 * message, sets both codes and returns the false that the checks pass on. The work array offsets
 * come after the method, order and band checks because they are computed from those values.
 */
#include "ode/DlsodeInputs.h"

#include <algorithm>

#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"

namespace {

using fortfmt::Record;

constexpr int kDefaultMxstep = 5000;
constexpr int kDefaultMxhnil = 10;
constexpr int kMaxOrder[2] = {12, 5};  // Adams, BDF

void Msg(const Record& record) { odemsg::WriteLine(record.Str()); }
Record Err() { return Record().Text("DLSODE ERROR: "); }

// An illegal input: its record, then ISTATE and the error index -3.
bool IllegalInput(const Record& record, int* istate) {
  Msg(record);
  *istate = -3;
  odeerrorindex = -3;
  return false;
}

}  // namespace

bool DlsodeInputs(long* neq, double* t, double* tout, int* itol, double* rtol, double* atol,
                  int* istate, int* iopt, double* rwork, int* lrw, int* iwork, int* liw, int* mf,
                  double* h0io) {
  Dls001& c = dls001;
  double& h0 = *h0io;
  int ml = 0, mu = 0;
  if (neq[0] <= 0)
    return IllegalInput(Err().Text("NEQ = ").Int(static_cast<int>(neq[0])).Text(" less than 1."),
                        istate);
  // N may shrink on a continuation but not grow, as the history holds no data for added equations.
  if (*istate == 3 && neq[0] > c.n)
    return IllegalInput(Err()
                            .Text("ISTATE = 3 and NEQ increased from ")
                            .Int(c.n)
                            .Text(" to ")
                            .Int(static_cast<int>(neq[0])),
                        istate);
  c.n = static_cast<int>(neq[0]);
  if (*itol < 1 || *itol > 4)
    return IllegalInput(Err().Text("ITOL = ").Int(*itol).Text(" is illegal."), istate);
  if (*iopt < 0 || *iopt > 1)
    return IllegalInput(Err().Text("IOPT = ").Int(*iopt).Text(" is illegal."), istate);
  // Splits the flag into its digits: 22 gives METH 2 and MITER 2, while 10 gives METH 1 and MITER
  // 0, which needs no matrix.
  c.meth = *mf / 10;
  c.miter = *mf - 10 * c.meth;
  if (c.meth < 1 || c.meth > 2 || c.miter < 0 || c.miter > 5)
    return IllegalInput(Err().Text("MF = ").Int(*mf).Text(" is illegal."), istate);
  if (c.miter >= 4) {
    ml = iwork[0];
    mu = iwork[1];
    if (ml < 0 || ml >= c.n)
      return IllegalInput(Err()
                              .Text("ML = ")
                              .Int(ml)
                              .Text(" is illegal - less than 0 or >= NEQ = ")
                              .Int(static_cast<int>(neq[0])),
                          istate);
    if (mu < 0 || mu >= c.n)
      return IllegalInput(Err()
                              .Text("MU = ")
                              .Int(mu)
                              .Text(" is illegal - less than 0 or >= NEQ = ")
                              .Int(static_cast<int>(neq[0])),
                          istate);
  }
  if (*iopt == 0) {
    c.maxord = kMaxOrder[c.meth - 1];
    c.mxstep = kDefaultMxstep;
    c.mxhnil = kDefaultMxhnil;
    // On a call with changed inputs h0 is left alone, since the integration goes on with its
    // current step size.
    if (*istate == 1) h0 = 0.0;
    c.hmxi = 0.0;
    c.hmin = 0.0;
  } else {
    c.maxord = iwork[4];
    if (c.maxord < 0)
      return IllegalInput(Err().Text("MAXORD = ").Int(c.maxord).Text(" is less than 0"), istate);
    // Zero means not given. 100 lies above both table entries, so the next line brings it down to
    // 12 or 5.
    if (c.maxord == 0) c.maxord = 100;
    c.maxord = std::min(c.maxord, kMaxOrder[c.meth - 1]);
    c.mxstep = iwork[5];
    if (c.mxstep < 0)
      return IllegalInput(Err().Text("MXSTEP = ").Int(c.mxstep).Text(" less than 0."), istate);
    if (c.mxstep == 0) c.mxstep = kDefaultMxstep;
    c.mxhnil = iwork[6];
    if (c.mxhnil < 0)
      return IllegalInput(Err().Text("MXHNIL = ").Int(c.mxhnil).Text(" less than 0."), istate);
    if (c.mxhnil == 0) c.mxhnil = kDefaultMxhnil;
    if (*istate == 1) {
      h0 = rwork[4];
      // The sign of H0 must agree with the direction to TOUT. T = 0, TOUT = 10 and H0 = -0.1 give
      // -1 and are refused.
      if ((*tout - *t) * h0 < 0.0) {
        Msg(Record().Text("DLSODE ERROR:"));
        Msg(Record().Text("   TOUT = ").Real(*tout).Text(" behind T = ").Real(*t));
        return IllegalInput(Record().Text("   Integration direction is given by H0 = ").Real(h0),
                            istate);
      }
    }
    const double hmax = rwork[5];
    if (hmax < 0.0)
      return IllegalInput(Err().Text("HMAX = ").Real(hmax).Text(" less than 0."), istate);
    // Kept as a reciprocal so that 0 can stand for no upper limit.
    c.hmxi = hmax > 0.0 ? 1.0 / hmax : 0.0;
    c.hmin = rwork[6];
    if (c.hmin < 0.0)
      return IllegalInput(Err().Text("HMIN = ").Real(c.hmin).Text(" less than 0."), istate);
  }
  // The work array layout.
  {
    c.lyh = 21;
    // The column length is fixed by the first call. If N shrinks later, the history columns stay
    // where they are.
    if (*istate == 1) c.nyh = c.n;
    // With N = 3, MF = 22 and order 5, lwm is 21 + 6 * 3 = 39 and lenwm 9 + 2 = 11, which puts
    // lewt at 50, lsavf at 53, lacor at 56 and lenrw at 58.
    c.lwm = c.lyh + (c.maxord + 1) * c.nyh;
    int lenwm = 0;
    if (c.miter == 1 || c.miter == 2) lenwm = c.n * c.n + 2;
    if (c.miter == 3) lenwm = c.n + 2;
    // The band form counts ML twice to leave room for fill-in from pivoting. ML = MU = 1 and N =
    // 10 need 4 * 10 + 2 = 42 entries.
    if (c.miter >= 4) lenwm = (2 * ml + mu + 1) * c.n + 2;
    c.lewt = c.lwm + lenwm;
    c.lsavf = c.lewt + c.n;
    c.lacor = c.lsavf + c.n;
    const int lenrw = c.lacor + c.n - 1;
    // Stored before the length tests, so a caller whose array is too short can read the length it
    // needs.
    iwork[16] = lenrw;
    c.liwm = 1;
    // Methods that factor a full or band matrix need N more integers for the pivots.
    const int leniw = (c.miter == 0 || c.miter == 3) ? 20 : 20 + c.n;
    iwork[17] = leniw;
    if (lenrw > *lrw)
      return IllegalInput(
          Err().Text("RWORK length needed LENRW = ").Int(lenrw).Text(" exceeds LRW = ").Int(*lrw),
          istate);
    if (leniw > *liw)
      return IllegalInput(
          Err().Text("IWORK length needed LENIW = ").Int(leniw).Text(" exceeds LIW = ").Int(*liw),
          istate);
  }
  for (int i = 1; i <= c.n; ++i) {
    // A scalar tolerance is read from its first entry on each pass, so nothing behind it is
    // touched.
    const int ir = *itol >= 3 ? i : 1;
    const int ia = (*itol == 2 || *itol == 4) ? i : 1;
    if (rtol[ir - 1] < 0.0)
      return IllegalInput(
          Err().Text("RTOL(").Int(i).Text(") = ").Real(rtol[ir - 1]).Text(" less than 0."), istate);
    if (atol[ia - 1] < 0.0)
      return IllegalInput(
          Err().Text("ATOL(").Int(i).Text(") = ").Real(atol[ia - 1]).Text(" less than 0."), istate);
  }
  return true;
}

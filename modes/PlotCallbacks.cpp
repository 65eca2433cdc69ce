// The callback table of the plot mode's subject runs: the observed points
// of the requested variables and, for a time-based model, their values at
// the sweep times (breaks the table queues).
#include <limits>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "modes/PlotMode.h"

namespace {

void AddPoint(std::vector<double>& times, std::vector<double>& values,
              int& count, double t, double v) {
  if (count >= kPlotMaxObs) return;
  times[count] = t;
  values[count] = v;
  ++count;
}

// A data point of a variable: observed values are matched against the
// observed names of the requests, covariate values against the requested
// names themselves.
void AddDataPoint(const std::string* names, const char* name, double t,
                  double v) {
  if (nVarRequest >= 1 && names[0] == name)
    AddPoint(daObs0Time, daObs0Val, nObs0, t, v);
  if (nVarRequest >= 2 && names[1] == name)
    AddPoint(daObs1Time, daObs1Val, nObs1, t, v);
}

// The last curve point waits for the end of the first data row of its time,
// if one follows, and then takes the values after that row's events (as a
// user table's line at a listed time does).
bool pointOpen = false;
// Time of the last data row that ended in the subject (or reset block).
double lastRowEndTime = std::numeric_limits<double>::quiet_NaN();

double RequestedValue(int k) {
  double v = -1;
  if (nVarRequest > k) GetVarValue(saPredVarNameRequest[k].c_str(), &v);
  return v;
}

}  // namespace

void PlotCallbackTable::OnId(const SubjectId& id) {
  pointOpen = false;
  lastRowEndTime = std::numeric_limits<double>::quiet_NaN();
  if (iCurSub >= 0) OnPlotEndSubject();
  ++iCurSub;
  OnPlotStartSubject(id);
}

void PlotCallbackTable::OnObserve(double t, double, const char* name, int,
                                  double, double, double observed, double,
                                  double, int) {
  if (t == -1) t = 0;
  AddDataPoint(saObsVarNameRequest, name, t, observed);
}

void PlotCallbackTable::OnCovariate(double t, double, const char* name,
                                    double value) {
  AddDataPoint(saPredVarNameRequest, name, t, value);
}

void PlotCallbackTable::OnTime(double t, double) {
  if (!TrulyTimeBased() || iSweep >= nSweep) return;
  // A subject whose run has failed is integrated no further: its curve ends
  // there.
  if (!bOK) {
    StartDroppingOut();
    return;
  }
  if (iVal < kPlotMaxPoints) {
    daXVal[iVal] = t;
    daYVal0[iVal] = RequestedValue(0);
    daYVal10[iVal] = RequestedValue(1);
    ++iVal;
    pointOpen = !SameModelTime(t, lastRowEndTime);
  }
  // The sweep goes on when the curve is full, so that no break is queued
  // twice at one time.
  ++iSweep;
  if (iSweep < nSweep) SetBreakTime(&daSweep[iSweep]);
}

void PlotCallbackTable::OnEndRow(double t) {
  if (pointOpen && iVal > 0 && SameModelTime(t, daXVal[iVal - 1])) {
    daYVal0[iVal - 1] = RequestedValue(0);
    daYVal10[iVal - 1] = RequestedValue(1);
  }
  pointOpen = false;
  lastRowEndTime = t;
}

void PlotCallbackTable::OnReset() {
  pointOpen = false;
  lastRowEndTime = std::numeric_limits<double>::quiet_NaN();
  iSweep = 0;
  if (TrulyTimeBased() && nSweep > 0) SetBreakTime(&daSweep[0]);
}

// The simulation output and the callback table of the simulation mode's
// subject runs: rows at the grid times of a time-based model (breaks the
// table queues) and, on request, at the observations.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "modes/SimMode.h"
#include "output/UserTables.h"

ResultFile fsim;
SubjectId dSimId = {{-1, -1, -1, -1, -1}};
long long iSimTime = 0;
double dSimTime = std::numeric_limits<double>::quiet_NaN();
SimCallbackTable cbSim;

namespace {

// A text as a quoted CSV field (a quote inside doubled); "" for an empty
// text, so that every id column holds a quoted field.
std::string Quoted(const char* text) {
  const std::string cell = TblIdCell(text);
  return cell.empty() ? std::string("\"\"") : cell;
}

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, ", %.15g", v);
  return buf;
}

// One row of the output; an unknown value gives the empty cell.
void WriteSimRow(double x, const std::string& name, double value, bool known) {
  fsim.check_is_open();
  std::string row = Quoted(tarvex.IdText(dSimId.data[0]));
  for (int level = 1; level < 5; ++level)
    row += ", " + Quoted(tarvex.IdText(dSimId.data[level]));
  row += Number(x);
  row += known ? Number(value) : std::string(", ");
  row += ", " + Quoted(name.c_str()) + "\n";
  std::fputs(row.c_str(), fsim.fp());
}

// A subject whose run has failed is integrated no further: its rows end
// there rather than repeat the values it stopped at.
bool SubjectFailed() {
  if (bOK) return false;
  StartDroppingOut();
  return true;
}

bool GridOn() {
  return TrulyTimeBased() && dSimMax != 0 && nSimPoints > 0;
}

// Starts the grid of a subject or of a reset block at time 0.
void StartGrid() {
  iSimTime = 0;
  dSimTime = std::numeric_limits<double>::quiet_NaN();
  double zero = 0;
  SetBreakTime(&zero);
}

}  // namespace

double SimGridValue(long long i, int intervals, double maxValue) {
  if (intervals == 0) return 0.0;
  return static_cast<double>(i) * maxValue / intervals;
}

void StartSimOutputFile() {
  fsim.check_is_open();
  std::fputs("id1, id2, id3, id4, id5, IVAR, DV, YVarName\n", fsim.fp());
}

void OnSimGenData(double x) {
  for (const std::string& name : saSimVarY) {
    double v = -1;
    const bool known = GetVarValue(name.c_str(), &v) != 0;
    WriteSimRow(x, name, v, known);
  }
}

void SimGridPass() {
  for (long long i = 0; i <= nSimPoints; ++i) {
    iSimTime = i;
    double x = SimGridValue(i, nSimPoints, dSimMax);
    SetVarValue(sSimVarX.c_str(), &x);
    for (const std::string& name : saSimVarY) {
      double v = 0;
      GetVarValue(name.c_str(), &v);
      WriteSimRow(x, name, v, true);
    }
  }
}

void SimCallbackTable::OnId(const SubjectId& id) {
  dSimId = id;
  StartGrid();
}

void SimCallbackTable::OnReset() { StartGrid(); }

void SimCallbackTable::OnTime(double t, double) {
  if (!GridOn() || SubjectFailed()) return;
  // An observation row already written at this time stands for the grid
  // row (the observation's clock may differ from the grid time in its last
  // digits).
  if (!SameModelTime(t, dSimTime)) OnSimGenData(t);
  dSimTime = t;
  ++iSimTime;
  // Grid times that the break fired after are passed over, not written.
  while (iSimTime <= nSimPoints &&
         t >= SimGridValue(iSimTime, nSimPoints, dSimMax))
    ++iSimTime;
  if (iSimTime <= nSimPoints) {
    double next = SimGridValue(iSimTime, nSimPoints, dSimMax);
    SetBreakTime(&next);
    return;
  }
  if (!bSimObs) StartDroppingOut();
}

void SimCallbackTable::OnObserve(double t, double, const char*, int, double,
                                 double, double, double, double, int) {
  if (!bSimObs || SubjectFailed()) return;
  if (t == -1) t = 0;
  if (!TrulyTimeBased()) {
    OnSimGenData(t);
    return;
  }
  // One set of rows per time: an observation at the time of the row just
  // written (a grid row, or another observation) adds none.
  if (SameModelTime(t, dSimTime)) return;
  OnSimGenData(t);
  dSimTime = t;
}

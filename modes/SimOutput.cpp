// The simulation output and the callback table of the simulation mode's
// subject runs: rows at the grid times of a time-based model (breaks the
// table queues) and, on request, at the observations.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

// The grid row of a time that may fall on a data row: written once the first
// data row of its time has ended, with the values after that row's events
// (the values a user table shows at a listed time), or, when no data row of
// its time follows, as read at the grid time.
struct HeldGridRow {
  bool held = false;
  double x = 0;
  std::vector<double> values;
  std::vector<char> known;
  bool dropAfter = false;  // the grid is done: the subject's run ends then
};
HeldGridRow heldRow;
// Time of the last data row that ended in the current subject (or reset
// block); not a number before the first one.
double lastRowEndTime = std::numeric_limits<double>::quiet_NaN();

void ReadSimValues(std::vector<double>& values, std::vector<char>& known) {
  values.assign(saSimVarY.size(), -1.0);
  known.assign(saSimVarY.size(), 0);
  for (size_t k = 0; k < saSimVarY.size(); ++k)
    known[k] = GetVarValue(saSimVarY[k].c_str(), &values[k]) != 0;
}

void WriteSimValues(double x, const std::vector<double>& values,
                    const std::vector<char>& known) {
  for (size_t k = 0; k < saSimVarY.size(); ++k)
    WriteSimRow(x, saSimVarY[k], values[k], known[k] != 0);
}

void WriteHeldRow() {
  if (!heldRow.held) return;
  heldRow.held = false;
  WriteSimValues(heldRow.x, heldRow.values, heldRow.known);
  if (heldRow.dropAfter) StartDroppingOut();
  heldRow.dropAfter = false;
}

// Starts the grid of a subject or of a reset block at time 0.
void StartGrid() {
  heldRow.held = false;
  heldRow.dropAfter = false;
  lastRowEndTime = std::numeric_limits<double>::quiet_NaN();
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
  std::vector<double> values;
  std::vector<char> known;
  ReadSimValues(values, known);
  WriteSimValues(x, values, known);
}

void FlushHeldSimRows() { WriteHeldRow(); }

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
  WriteHeldRow();
  dSimId = id;
  StartGrid();
}

void SimCallbackTable::OnReset() {
  WriteHeldRow();
  StartGrid();
}

void SimCallbackTable::OnEndRow(double t) {
  if (heldRow.held && SameModelTime(t, heldRow.x) && !SameModelTime(t, lastRowEndTime))
    ReadSimValues(heldRow.values, heldRow.known);
  lastRowEndTime = t;
  WriteHeldRow();
}

void SimCallbackTable::OnTime(double t, double) {
  if (!GridOn() || SubjectFailed()) return;
  WriteHeldRow();
  // An observation row already written at this time stands for the grid
  // row (the observation's clock may differ from the grid time in its last
  // digits). A data row of this time that has ended already gave the
  // values; otherwise the row waits for the end of the next data row, which
  // may be of this time.
  if (!SameModelTime(t, dSimTime)) {
    if (SameModelTime(t, lastRowEndTime)) {
      OnSimGenData(t);
    } else {
      heldRow.held = true;
      heldRow.x = t;
      ReadSimValues(heldRow.values, heldRow.known);
    }
  }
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
  if (bSimObs) return;
  if (heldRow.held)
    heldRow.dropAfter = true;
  else
    StartDroppingOut();
}

void SimCallbackTable::OnObserve(double t, double, const char*, int, double,
                                 double, double, double, double, int) {
  if (!bSimObs || SubjectFailed()) return;
  if (t == -1) t = 0;
  if (heldRow.held && !SameModelTime(t, heldRow.x)) WriteHeldRow();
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

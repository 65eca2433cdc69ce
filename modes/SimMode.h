#pragma once
// The simulation mode's working state, its callback table and the routines
// that write the simulation output ("dat3.txt" unless /simout names
// another file). Everything here is process-wide and used by the main
// thread only.
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/Utilities.h"
#include "mutil/Subject.h"
#include "output/DrawingCallbackTable.h"

extern ResultFile fsim;     // the simulation output
extern SubjectId dSimId;    // the subject being run
extern long long iSimTime;  // index of the next grid point of the subject
// Time of the last row written in the current subject (or reset block) of
// a time-based model; not a number before the first one.
extern double dSimTime;

// The value of grid point i: i times the largest value divided by the
// number of intervals (product first); 0 when there are no intervals, the
// one point of such a grid.
double SimGridValue(long long i, int intervals, double maxValue);

// The header line of the simulation output.
void StartSimOutputFile();
// One row per requested variable at independent-variable value x for the
// subject in dSimId, each value read from the model during the subject's
// run (an empty cell for a name the model does not know).
void OnSimGenData(double x);
// Writes the grid row that waits for the end of a data row of its time (at
// the end of a subject's run).
void FlushHeldSimRows();

// After a subject's run, for a model that is not time based: the grid
// values are written into /simvarx's variable in turn and the requested
// variables read back (0 for a name the model does not know).
void SimGridPass();

// For a /simvar list: refuses a simulation grid that gives no grid row
// (/simn without /simmax or the reverse; a negative /simmax for a time-based
// model), and warns when the variables get no row at all (no grid and no
// /simobs). Without /simvar the output has no row anyway: nothing to check.
void CheckSimulationGrid();

// Runs every subject of event stream 1 once in simulation mode, each with
// its own OK flag; a subject whose run fails is named in a warning on the
// standard error stream and the walk goes on. ok is cleared when any subject
// failed; the result is the number that failed.
int SimTheta(int* ok);

class SimCallbackTable : public DrawingCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  void OnReset() override;
  void OnTime(double t, double tLastDose) override;
  void OnEndRow(double t) override;
};

extern SimCallbackTable cbSim;

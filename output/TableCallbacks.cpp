// Routing of the subject's events to the user-table handlers of the main
// dataset.
#include "output/TableCallbacks.h"

#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"

// Passes the events of the subject being run on to the OnTbl handlers of tarvex.rd1, which build
// the table's rows. Observations, covariates, row ends, named events and resets are dropped here
// while GetInSS() is nonzero. Doses pass even then, because OnTblBolus has to set tblStateChanged,
// lastDoseTime and thatWasSS before it makes its own steady-state test.
void TableCallbackTable::OnObserve(double t, double tLastDose,
                                   const char* name, int category,
                                   double pred, double simulated,
                                   double observed, double sd, double factor,
                                   int bBql) {
  if (GetInSS()) return;
  tarvex.rd1.OnTblObserve(t, tLastDose, name, category, pred, simulated,
                          observed, sd, factor, bBql);
}

void TableCallbackTable::OnId(const SubjectId& id) { tarvex.rd1.OnTblId(id); }

void TableCallbackTable::OnEndId() { tarvex.rd1.OnTblEndId(); }

void TableCallbackTable::OnCovariate(double t, double tLastDose,
                                     const char* name, double value) {
  if (GetInSS()) return;
  tarvex.rd1.OnTblCovariate(t, tLastDose, name, value);
}

void TableCallbackTable::OnInit1() { tarvex.rd1.OnTblInit1(); }

// The false marks a row end that comes from the run itself; OnTblBolus and OnTblTime pass true
// when they close a row of their own.
void TableCallbackTable::OnEndRow(double t) {
  if (GetInSS()) return;
  tarvex.rd1.OnTblEndRow(t, false);
}

void TableCallbackTable::OnBolus(double t, double tLastDose, int dosePoint,
                                 const char* compartment, double amount,
                                 bool bDuringAdvance) {
  tarvex.rd1.OnTblBolus(t, tLastDose, dosePoint, compartment, amount,
                        bDuringAdvance);
}

// The rate goes no further than OnTblInfusion, which treats the infusion as a bolus of the same
// amount.
void TableCallbackTable::OnInfusion(double t, double tLastDose, int dosePoint,
                                    const char* compartment, double amount,
                                    double rate, bool bDuringAdvance) {
  tarvex.rd1.OnTblInfusion(t, tLastDose, dosePoint, compartment, amount, rate,
                           bDuringAdvance);
}

void TableCallbackTable::OnEvent(double t, double tLastDose, const char* name,
                                 double value) {
  if (GetInSS()) return;
  tarvex.rd1.OnTblEvent(t, tLastDose, name, value);
}

// The handler writes out the waiting lines, clears the trigger and starts the time list again, so
// a reset inside the pre-run must not reach it.
void TableCallbackTable::OnReset() {
  if (GetInSS()) return;
  tarvex.rd1.OnTblReset();
}

// Not filtered, since OnTblTime also sets the break for the next listed time; a dropped call would
// leave the rest of the list unscheduled.
void TableCallbackTable::OnTime(double t, double tLastDose) {
  tarvex.rd1.OnTblTime(t, tLastDose);
}

void TableCallbackTable::OnTableMark(int which) { tarvex.rd1.OnTblMark(which); }

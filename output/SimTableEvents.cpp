// The subject events of a simulation table: which events start a row, how
// the events of one model time merge (the trigger), the table's time list,
// resets and row ends; and the callback table that routes the events here.
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "output/SimTables.h"

using namespace simtbl;

// Turns the engine's events for a subject into rows of the table psimtb points to. The callback
// table passes events to handlers of tarvex.rd1; a handler decides whether the event concerns the
// table, adds its bit to simtable_trigger and has OnSimTblAny build or extend the pending row,
// which SimTblEndRow writes. Trigger, pending row and flags are process-wide, so InitSimTbl must
// have set psimtb first, and a subject start or a reset clears them. The covariate, dose and
// observation handlers compare their time with the trigger before adding their bit, since adding
// moves the trigger to that time.
SimtableCallbackTable cbSimTbl;

void SimTriggerAdd(int bit, double t) {
  // A dose and an observation at time 2 leave TRIG_DOSE | TRIG_OBS at 2; a covariate at 3 then
  // leaves TRIG_COVARIATE alone at 3.
  if (SameModelTime(simtable_trigger.time, t)) {
    simtable_trigger.bits |= bit;
  } else {
    simtable_trigger.time = t;
    simtable_trigger.bits = bit;
  }
}

bool SimTriggerSameTime(double t) {
  // The bits test keeps an empty trigger from matching an event at its resting time of -1.
  return simtable_trigger.bits != 0 && SameModelTime(simtable_trigger.time, t);
}

void SimtblInitializeLines() {
  simTblLineNotPrintedYet.clear();
  simtbl::saTblNewLine.clear();
  simTblInit1Done = false;
  simTblCallAnyWhenInit1 = false;
  pendingInitialRow = false;
  lineOfDataRow = false;
  simtbl::thatWasSS = false;
  thatWasAddl = false;
  thatWasReset = false;
  // The time -1 stands for no line yet; OnSimTblAny tests lastTimePrinted for exactly this value.
  simtbl::lastTime = -1.0;
  lastTimePrinted = -1.0;
  simtbl::lastDoseTime = -1.0;
  simtbl::firstTimerHit = true;
  simtbl::sourceIndex = 1;
  simtable_trigger = {0, -1.0};
}

namespace {

// The start of an event that may start a row at time t: whether it shares
// the trigger's time (then it adds to the pending row rather than starting a
// new one). In mode keep, an event of another time drops the pending row.
bool SameTimeEvent(double t) {
  const bool same = SimTriggerSameTime(t);
  if (psimtb->iMode == SIMTBL_MODE_KEEP &&
      !SameModelTime(simtable_trigger.time, t))
    simTblLineNotPrintedYet.clear();
  return same;
}

}  // namespace

void CReadData::ScheduleSimTblTimes() {
  if (timeBased) ScheduleFirstListedTime(psimtb->times, iTblNextTime);
}

void CReadData::OnSimTblId() {
  SimtblInitializeLines();
  expectingAddl = false;
  ScheduleSimTblTimes();
}

void CReadData::OnSimTblEndId() { SimTblEndRow(false); }

void CReadData::OnSimTblReset() {
  // The pending row has to go out first, because SimtblInitializeLines clears it unwritten.
  SimTblEndRow(false);
  SimtblInitializeLines();
  // Set after the initializer, which clears this flag; OnSimTblInit1 reads it to build the reset
  // row.
  thatWasReset = true;
  ScheduleSimTblTimes();
}

void CReadData::OnSimTblInit1() {
  simtbl::firstTimerHit = true;
  dTblTime = 0;
  if (thatWasReset)
    OnSimTblAny(true, 0, 0, SIMTBL_RESET, "", 0, 0, MISSING_VALUE);
  simTblInit1Done = true;
  // However many covariates arrived before this point, they give one row: the name is empty, so
  // every covariate cell is read from the model. After a reset this row folds into the reset row.
  if (simTblCallAnyWhenInit1) {
    if (psimtb->iMode == SIMTBL_MODE_KEEP &&
        !SameModelTime(simtable_trigger.time, 0))
      simTblLineNotPrintedYet.clear();
    SimTriggerAdd(TRIG_COVARIATE, 0);
    OnSimTblAny(true, 0, 0, SIMTBL_COVARIATE, "", 0, 0, MISSING_VALUE);
  }
  simTblCallAnyWhenInit1 = false;
  // Must follow the calls above, since OnSimTblAny sets this flag itself and leaves it false after
  // a covariate row.
  pendingInitialRow = !simTblLineNotPrintedYet.empty();
}

void CReadData::OnSimTblCovariate(double t, double tLastDose,
                                  const char* name, double value) {
  if (GetInSS()) return;
  // With /oldstyleforwardcovariates a data row's covariates come after its
  // dose and observation and take effect after the row: a row already begun
  // at this time keeps the values the row saw (as a user table's line does).
  if (tarvex.bOldStyleForwardCovariates && SimTriggerSameTime(t)) return;
  dTblTime = t;
  // An unlisted covariate starts no row, but at the time of a row already begun it goes on and
  // refreshes that row.
  if (Member(name, psimtb->covrNames) < 0 && !SimTriggerSameTime(t)) return;
  // Taken before SimTriggerAdd, after which the trigger would match t in any case and no event
  // would start a new row.
  const bool same = SameTimeEvent(t);
  SimTriggerAdd(TRIG_COVARIATE, t);
  if (simTblInit1Done)
    OnSimTblAny(!same, t, tLastDose, SIMTBL_COVARIATE, name, value, 0,
                MISSING_VALUE);
  else
    simTblCallAnyWhenInit1 = true;
}

void CReadData::OnSimTblBolus(double t, double tLastDose, int,
                              const char* name, double amount, double rate,
                              bool inSSBlock) {
  // A dose cancels the additional-dose mark, which would otherwise make the next data-row end
  // write nothing.
  expectingAddl = false;
  simtbl::lastDoseTime = tLastDose;
  dTblTime = t;
  // Such a dose builds no row. It leaves its time and the flag, from which SimTblEndRow may
  // rebuild the row and OnSimTblTime takes the time since the last dose.
  if (GetInSS()) {
    simtbl::thatWasSS = true;
    return;
  }
  if (Member(name, psimtb->doseNames) < 0 && !SimTriggerSameTime(t)) return;
  const bool same = SameTimeEvent(t);
  SimTriggerAdd(TRIG_DOSE, t);
  // Set before OnSimTblAny, which reads it on entry: if writing the pending row already brings the
  // last printed time to t, this dose adds no row of its own.
  thatWasAddl = inSSBlock;
  OnSimTblAny(!same, dTblTime, tLastDose, SIMTBL_DOSE, name, amount, 0, rate);
}

void CReadData::OnSimTblInfusion(double t, double tLastDose, int dosePoint,
                                 const char* name, double amount, double rate,
                                 bool inSSBlock) {
  OnSimTblBolus(t, tLastDose, dosePoint, name, amount, rate, inSSBlock);
}

void CReadData::OnSimTblObserve(double t, double tLastDose, const char* name,
                                int, double ipred, double, double value,
                                double, double, int) {
  if (GetInSS()) return;
  dTblTime = t;
  if (Member(name, psimtb->obsTblNames) < 0 && !SimTriggerSameTime(t)) return;
  const bool same = SameTimeEvent(t);
  SimTriggerAdd(TRIG_OBS, t);
  OnSimTblAny(!same, t, tLastDose, SIMTBL_OBSERVATION, name, value, ipred,
              MISSING_VALUE);
}

void CReadData::OnSimTblTime(double t, double tLastDose) {
  const CColumnMappingSimTbl& tb = *psimtb;
  if (tb.iMode == SIMTBL_MODE_KEEP || !timeBased) return;
  dTblTime = t;
  // Comes before the test below, so that the list moves on even when this time gets no row.
  ScheduleNextListedTime(tb.times, iTblNextTime, t);
  // Only the first listed time gives way to an event: with a dose at 0 and a list starting at 0,
  // the dose's row serves for both.
  if (!(simtbl::firstTimerHit &&
        (SameModelTime(t, lastTimePrinted) || SimTriggerSameTime(t)))) {
    SimTriggerAdd(TRIG_TIME, t);
    OnSimTblAny(true, t, simtbl::thatWasSS ? simtbl::lastDoseTime : tLastDose, SIMTBL_TIME,
                "", 0, 0, MISSING_VALUE);
  }
  simtbl::thatWasSS = false;
  simtbl::firstTimerHit = false;
  // With no covariate, dose or observation listed, no later event can start a row, so the subject
  // need not be simulated further.
  if (t >= GetMaxTime() && tb.covrNames.empty() && tb.doseNames.empty() &&
      tb.obsTblNames.empty())
    StartDroppingOut();
}

void CReadData::OnSimTblEndRow(double t) {
  if (timeBased) dTblTime = t;
  SimTblEndRow(true);
  // Reset only after the row end, because WriteSimLine picks the TableSource text from it: after a
  // mark of 2 the line ends in Dosing, and the following ones in Main again.
  simtbl::sourceIndex = 1;
}

void CReadData::OnSimTblMark(int source) { simtbl::sourceIndex = source; }

void CReadData::OnSimTblAddl() { expectingAddl = true; }

// ---- the callback table ----

void SimtableCallbackTable::OnObserve(double t, double tLastDose,
                                      const char* name, int category,
                                      double pred, double simulated,
                                      double observed, double sd,
                                      double factor, int bBql) {
  tarvex.rd1.OnSimTblObserve(t, tLastDose, name, category, pred, simulated,
                             observed, sd, factor, bBql);
}

// The subject's id is not handed on; OnSimTblAny takes the id cells from restartId.
void SimtableCallbackTable::OnId(const SubjectId&) { tarvex.rd1.OnSimTblId(); }

void SimtableCallbackTable::OnEndId() { tarvex.rd1.OnSimTblEndId(); }

void SimtableCallbackTable::OnCovariate(double t, double tLastDose,
                                        const char* name, double value) {
  tarvex.rd1.OnSimTblCovariate(t, tLastDose, name, value);
}

void SimtableCallbackTable::OnInit1() { tarvex.rd1.OnSimTblInit1(); }

void SimtableCallbackTable::OnEndRow(double t) { tarvex.rd1.OnSimTblEndRow(t); }

void SimtableCallbackTable::OnBolus(double t, double tLastDose, int dosePoint,
                                    const char* compartment, double amount,
                                    bool bDuringAdvance) {
  // A bolus has no rate, so MISSING_VALUE stands in; bDuringAdvance ends up in thatWasAddl.
  tarvex.rd1.OnSimTblBolus(t, tLastDose, dosePoint, compartment, amount,
                           MISSING_VALUE, bDuringAdvance);
}

void SimtableCallbackTable::OnInfusion(double t, double tLastDose,
                                       int dosePoint, const char* compartment,
                                       double amount, double rate,
                                       bool bDuringAdvance) {
  tarvex.rd1.OnSimTblInfusion(t, tLastDose, dosePoint, compartment, amount,
                              rate, bDuringAdvance);
}

void SimtableCallbackTable::OnReset() { tarvex.rd1.OnSimTblReset(); }

void SimtableCallbackTable::OnTime(double t, double tLastDose) {
  tarvex.rd1.OnSimTblTime(t, tLastDose);
}

void SimtableCallbackTable::OnTableMark(int which) {
  tarvex.rd1.OnSimTblMark(which);
}

void SimtableCallbackTable::OnAddl() { tarvex.rd1.OnSimTblAddl(); }

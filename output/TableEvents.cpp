// The subject events of a user table: which events start a row, how the
// events of one model time merge (the trigger) and how the table's time list
// schedules rows of their own.
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "output/UserTables.h"

TableTrigger table_trigger = {0, -1.0};
double lastDoseTime = -1.0;
bool firstTimerHit = true;
bool thatWasSS = false;
bool needDump = false;
bool tblStateChanged = false;

void TriggerAdd(int bit, double t) {
  if (SameModelTime(table_trigger.time, t)) {
    table_trigger.bits |= bit;
  } else {
    table_trigger.time = t;
    table_trigger.bits = bit;
  }
}

void TblInitializeLines() {
  saTblLineNotPrintedYet.clear();
  saTblNewLine.clear();
  saTblLastLinePrinted.clear();
  lines.clear();
  lastTime = -1.0;
  firstTimerHit = true;
  thatWasSS = false;
  lastDoseTime = -1.0;
  needDump = false;
  sourceIndex = 1;
  table_trigger = {0, -1.0};
  tblStateChanged = false;
  ForgetConsumedPreds();
}

void ScheduleFirstListedTime(const std::vector<double>& times, int& nextIndex) {
  nextIndex = 0;
  if (times.empty()) return;
  nextIndex = 1;
  double first = times[0];
  SetBreakTime(&first);
}

void ScheduleNextListedTime(const std::vector<double>& times, int& nextIndex,
                            double t) {
  const int n = static_cast<int>(times.size());
  while (nextIndex < n && times[nextIndex] <= t) ++nextIndex;
  if (nextIndex < n) {
    double next = times[nextIndex];
    SetBreakTime(&next);
    ++nextIndex;
  }
}

void CReadData::ScheduleTblTimes() {
  if (TTB) ScheduleFirstListedTime(ptb->times, iTblNextTime);
}

void CReadData::OnTblId(const SubjectId&) {
  TblInitializeLines();
  ptb->bNewId = true;
  bTblInit1Done = false;
  bTblCallAnyWhenInit1 = false;
  const bool gathering = IsPredGatheringMode() != 0;
  for (size_t k = 0; k < preds.size(); ++k) {
    if (gathering)
      preds[k].clear();
    else
      havePreds[k] = !preds[k].empty() && !predGatheringFailed;
  }
  ScheduleTblTimes();
}

void CReadData::OnTblEndId() { DumpLines(TableFile()); }

void CReadData::OnTblReset() {
  DumpLines(TableFile());
  TblInitializeLines();
  ScheduleTblTimes();
}

void CReadData::OnTblInit1() {
  bTblInit1Done = true;
  if (bTblCallAnyWhenInit1) {
    TriggerAdd(TRIG_COVARIATE, 0.0);
    OnTblAny(0, 0, TBL_ROW, "", 0, 0, 1, 1, false, true);
  }
  bTblCallAnyWhenInit1 = false;
}

void CReadData::OnTblCovariate(double t, double tLastDose, const char* name,
                               double value) {
  // A data row sets its covariates before its doses and observations, which
  // see the new values. With /oldstyleforwardcovariates they come last and
  // take effect after the row: a line already begun at this time (the row's
  // dose or observation, a listed time) keeps the values the row saw, and
  // the new ones show from the next line on.
  if (tarvex.bOldStyleForwardCovariates && table_trigger.bits != 0 &&
      SameModelTime(t, table_trigger.time)) {
    varCache.clear();
    return;
  }
  tblStateChanged = true;
  if (Member(name, ptb->covrNames) < 0) return;
  dTblTime = t;
  TriggerAdd(TRIG_COVARIATE, t);
  if (bTblInit1Done)
    OnTblAny(t, tLastDose, TBL_COVARIATE, name, value, 0, 1, 1, false, true);
  else
    bTblCallAnyWhenInit1 = true;
}

void CReadData::OnTblObserve(double t, double tLastDose, const char* name,
                             int, double ipred, double, double value,
                             double sd, double vfFactor, int) {
  if (t != -1) dTblTime = t;
  const bool passAll =
      ptb->iMode == TBL_MODE_KEEP && !ptb->predNames.empty();
  if (!passAll && Member(name, ptb->obsTblNames) < 0) return;
  TriggerAdd(TRIG_OBS, t);
  OnTblAny(dTblTime, tLastDose, TBL_OBSERVATION, name, value, ipred, sd,
           vfFactor, false, true);
}

void CReadData::OnTblBolus(double t, double tLastDose, int, const char* name,
                           double amount, bool inSSBlock) {
  tblStateChanged = true;
  lastDoseTime = tLastDose;
  dTblTime = t;
  if (inSSBlock && ptb->iMode == TBL_MODE_KEEP) return;
  if (GetInSS()) {
    thatWasSS = true;
    return;
  }
  if (Member(name, ptb->doseNames) < 0) return;
  TriggerAdd(TRIG_DOSE, t);
  OnTblAny(t, tLastDose, TBL_DOSE, name, amount, 0, 1, 1, false, true);
  if (inSSBlock) OnTblEndRow(t, true);
}

void CReadData::OnTblInfusion(double t, double tLastDose, int dosePoint,
                              const char* name, double amount, double,
                              bool inSSBlock) {
  OnTblBolus(t, tLastDose, dosePoint, name, amount, inSSBlock);
}

void CReadData::OnTblTime(double t, double tLastDose) {
  if (ptb->iMode == TBL_MODE_KEEP || !TTB) return;
  dTblTime = t;
  ScheduleNextListedTime(ptb->times, iTblNextTime, t);
  // A row already taken at this time (an observation or a dose the clock
  // reached first, maybe in other last digits) stands for the listed time's
  // row: each time gets one line, and it keeps the observed value.
  if (!SameModelTime(t, lastTime)) {
    TriggerAdd(TRIG_TIME, t);
    OnTblAny(t, tLastDose, TBL_ROW, "", 0, 0, 1, 1, false, true);
    OnTblEndRow(t, true);
  }
  firstTimerHit = false;
  lastTime = t;
}

void CReadData::OnTblMark(int source) { sourceIndex = source; }

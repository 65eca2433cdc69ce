// The end of a data row of a user table (or an intermediate end asked for
// by a time-list break or a dose inside a steady-state statement): the
// pending row is ended, predictions are added and held rows are written.
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "eval/ModelTime.h"
#include "output/UserTables.h"

namespace {

// The row-end work of a table with a pred(...) list.
void EndPredictionRow(CReadData& rd, CColumnMappingTable& tb,
                      bool intermediate) {
  if (intermediate) {
    DumpLines(TableFile());
    rd.GetPreds(not_ttb, true);
    rd.OnTblEndRowImpl(not_ttb, tb, true, -1);
    return;
  }
  if (!needSplit) {
    rd.GetPreds(not_ttb, true);
    FoldLines();
  }
  rd.OnTblEndRowImpl(not_ttb, tb, true, -1);
  if (needSplit) rd.GetPreds(not_ttb, false);
  DumpLines(TableFile());
}

// The row-end work of any other table; false when an intermediate end
// leaves its row held.
bool EndPlainRow(CReadData& rd, CColumnMappingTable& tb, bool intermediate) {
  if (needDump && !SameModelTime(rd.dTblTime, lastTime))
    DumpLines(TableFile());
  else if (!needSplit)
    FoldLines();
  if (thatWasSS) {
    // A dose of the steady-state pre-run changed the state: the row shows
    // the values after the steady state.
    rd.OnTblAny(rd.dTblTime, lastDoseTime, TBL_ROW, "", 0, 0, 1, 1, true,
                true);
    thatWasSS = false;
  }
  rd.OnTblEndRowImpl(not_ttb, tb, true, -1);
  if (intermediate) return false;
  DumpLines(TableFile());
  return true;
}

}  // namespace

void CReadData::OnTblEndRow(double t, bool intermediate) {
  CColumnMappingTable& tb = *ptb;
  if (TTB) dTblTime = t;
  if (IsPredGatheringMode()) {
    if (!not_ttb && !SameModelTime(dTblTime, lastTime)) return;
    // Only a covariate changed at this time: gather the predictions here.
    if (table_trigger.bits == TRIG_COVARIATE)
      OnTblAny(dTblTime, lastDoseTime, TBL_ROW, "", 0, 0, 1, 1, false, true);
    return;
  }
  bool row = true;
  if (tb.iMode == TBL_MODE_FIRST && not_ttb && !tb.bNewId) row = false;
  tb.bNewId = false;
  if (row && TTB && tb.iMode != TBL_MODE_KEEP &&
      (table_trigger.bits == 0 || !SameModelTime(table_trigger.time, dTblTime)))
    row = false;
  if (!row) {
    if (!intermediate) varCache.clear();
    return;
  }
  if ((not_ttb || tb.iMode == TBL_MODE_KEEP) && saTblLineNotPrintedYet.empty())
    OnTblAny(dTblTime, lastDoseTime, TBL_ROW, "", 0, 0, 1, 1, false, true);
  // The data row changed the model's values after its line's rows were built
  // (a time-list row at its time, a dose into a compartment the table does
  // not list): the line takes the values once the row's events are applied.
  if (TTB && !intermediate && tblStateChanged)
    OnTblAny(dTblTime, lastDoseTime, TBL_ROW, "", 0, 0, 1, 1, true, true);
  if (predEnabled) {
    EndPredictionRow(*this, tb, intermediate);
  } else if (!EndPlainRow(*this, tb, intermediate)) {
    needDump = true;
    return;
  }
  if (intermediate) {
    needDump = true;
    return;
  }
  table_trigger = {0, -1.0};
  sourceIndex = 1;
  needDump = false;
  varCache.clear();
}

void CReadData::GetPreds(bool notTimeTriggered, bool keepPred) {
  for (const std::string& name : ptb->predNames) {
    OnTblAny(dTblTime, lastDoseTime, TBL_PREDICTION, name.c_str(),
             MISSING_VALUE, 0, 0, 0, keepPred, false);
    OnTblEndRowImpl(notTimeTriggered, *ptb, true,
                    GetObservationNumber(name.c_str()));
  }
}

#pragma once
// Working state of the simulation tables (`simtbl(...)` statements): the one
// table being written, its pending row and its event state. Everything here
// is process-wide, serves one table at a time and is used by the main thread
// only. The handlers that use it are members of CReadData (data/ReadData.h),
// called on the main dataset; rows are vectors of cell texts as in the user
// tables (output/UserTables.h), merged with the same FoldLines.
#include <string>
#include <vector>

#include "MUtil.h"
#include "output/DrawingCallbackTable.h"
#include "output/UserTables.h"

class CColumnMappingSimTbl;

// Event kinds handed to CReadData::OnSimTblAny.
enum SimtblType {
  SIMTBL_TIME = 0,         // a row at a time-list break
  SIMTBL_COVARIATE = 1,    // also the deferred initial row
  SIMTBL_DOSE = 2,
  SIMTBL_OBSERVATION = 3,
  SIMTBL_RESET = 4,        // the first row after a reset
  SIMTBL_ROW_END = 5,      // a row rebuilt at the end of a data row
};

// Simulation-table modes (CColumnMappingSimTbl::iMode).
enum SimTblMode { SIMTBL_MODE_ALL = 0, SIMTBL_MODE_KEEP = 3 };

// ---- the table being written (set by CReadData::InitSimTbl) ----
extern CColumnMappingSimTbl* psimtb;
extern int iSimTblReplicate;
extern TableTrigger simtable_trigger;
extern TblRow simTblLineNotPrintedYet;  // the pending row

// The state the simulation tables keep apart from the user tables' state of
// the same names.
namespace simtbl {
extern bool timeBased;   // the model is time based: time column and list
extern bool hasDoses;    // a TableSource column is written
extern std::vector<bool> infusions;  // per dose(...) name: given by duration
extern bool needReset;   // the column definitions map a reset: reset column
extern TblRow saTblNewLine;
extern double lastTime;
extern double lastTimePrinted;
extern double lastDoseTime;
extern bool firstTimerHit;
extern bool thatWasSS;
extern bool thatWasReset;
extern bool thatWasAddl;
extern bool expectingAddl;
extern int sourceIndex;  // 1 main dataset, 2 dosing dataset
extern bool simTblInit1Done;
extern bool simTblCallAnyWhenInit1;
// The pending row is only the row the initial covariates (or a reset) built
// at time 0, which the first data row's events of a later time take over.
extern bool pendingInitialRow;
// The last line was written at the end of a data row: a later data row at
// the same model time writes its own line (its observation, its covariates).
extern bool lineOfDataRow;
}  // namespace simtbl

// A name that gets no column in a simulation table: "id" and "time".
bool SimTblNameSkipped(const std::string& name);
// The per-subject (and per-reset) start of the row state.
void SimtblInitializeLines();
// Adds an event bit to the trigger at time t: the bit joins the trigger's
// bits when t is the trigger's model time (SameModelTime, eval/ModelTime.h:
// within 1e-12, relative above 1), otherwise the trigger starts over at t.
void SimTriggerAdd(int bit, double t);
// Whether the trigger holds bits of the same model time as t.
bool SimTriggerSameTime(double t);

// The callback table installed while the simulation tables are written.
class SimtableCallbackTable : public DrawingCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  void OnEndId() override;
  void OnCovariate(double t, double tLastDose, const char* name,
                   double value) override;
  void OnInit1() override;
  void OnEndRow(double t) override;
  void OnBolus(double t, double tLastDose, int dosePoint,
               const char* compartment, double amount,
               bool bDuringAdvance) override;
  void OnInfusion(double t, double tLastDose, int dosePoint,
                  const char* compartment, double amount, double rate,
                  bool bDuringAdvance) override;
  void OnReset() override;
  void OnTime(double t, double tLastDose) override;
  void OnTableMark(int which) override;
  void OnAddl() override;
};

// The one instance, installed by CTarvex::OutputSimTbl.
extern SimtableCallbackTable cbSimTbl;

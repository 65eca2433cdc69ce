#pragma once
// Working state of the user tables (`table(...)` statements): the one table
// being written, its prediction store, its row store and its event state.
// Everything here is process-wide, serves one table at a time and is used by
// the main thread of the first process only. The handlers that use it are
// members of CReadData (data/ReadData.h), called on the main dataset.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "MUtil.h"

class CColumnMappingTable;

// Event kinds handed to CReadData::OnTblAny.
enum TblEventKind {
  TBL_ROW = 0,         // a row at a time (break, data-row end, initial row)
  TBL_COVARIATE = 1,
  TBL_DOSE = 2,
  TBL_OBSERVATION = 3,
  TBL_PREDICTION = 4,  // a prediction row (CReadData::GetPreds)
};

// Table modes (CColumnMappingTable::iMode).
enum TblMode { TBL_MODE_ALL = 0, TBL_MODE_FIRST = 1, TBL_MODE_UNIQUE = 2,
               TBL_MODE_KEEP = 3 };

// Special variables of a table (index into CColumnMappingTable::specVars).
enum TblSpecVar { SV_TAD = 0, SV_IRES = 1, SV_WEIGHT = 2, SV_IWRES = 3 };

// A row of a table: one text per cell, an empty text being an empty cell.
typedef std::vector<std::string> TblRow;

// ---- the table being written (set by CReadData::InitTbl) ----
extern CColumnMappingTable* ptb;
extern int iTblReplicate;
extern bool TTB;           // time-based model: time column, TAD, time list
extern bool not_ttb;       // rows are built at data-row ends only
extern bool predEnabled;   // the pred(...) list is not empty
extern int predCount;
extern bool anyFavorite;   // IRES, Weight or IWRES on and obs(...) not empty
extern bool needObsName;
extern bool needSplit;     // observation rows of different variables held apart
extern std::vector<bool> needPrintSpecVars;  // per obs(...) name: Gaussian
extern bool hasDoses;      // a TableSource column is written
extern bool bTblInit1Done;
extern bool bTblCallAnyWhenInit1;
extern std::map<std::string, double> varCache;

// ---- population-prediction store ----
struct Pred {
  double dTime;
  double dPred;
  int iObs;
  int iReset;
  bool bPrinted;
  double dValue;
  bool bExact;
};
extern std::vector<std::deque<Pred>> preds;
extern std::vector<bool> havePreds;
extern std::vector<int> predForwardMap;  // pred(...) name -> observation number
extern std::vector<int> predBackMap;     // observation number -> pred position
extern bool thisObsExactly;
// The gathering run of the current subject failed: its predictions end
// where its run did, and a row without a prediction at its time shows an
// empty cell rather than the "0" of a subject whose predictions are whole.
extern bool predGatheringFailed;

// Gives the store one queue per observed variable of the model (once).
void InitPredStore();
// Queue k of the store, or null for a position past the store (a pred(...)
// list longer than the model's observed variables): such a position reads
// as an empty queue and never receives a prediction.
std::deque<Pred>* PredQueue(int k);
// havePreds bit k, false for a position past the store.
bool HavePreds(int k);
// Removes the front of the queue of observed variable obs when it was made
// at the model time t (SameModelTime, eval/ModelTime.h).
void ConsumePred(int obs, double t);
// Removes the front of queue k, which is kept as the queue's last consumed
// prediction.
void PopPred(int k);
// The last prediction removed from queue k since the subject (or its reset
// block) started; null when none was. A line at one time consumes its
// prediction; another line at that time (an observation on a data row after
// a dose row of its time, a second observation of the variable) still shows
// it on its observation row.
const Pred* LastConsumedPred(int k);
// Forgets the consumed predictions (at the start of a subject or a reset).
void ForgetConsumedPreds();

// ---- row store ----
// Lines written to the table being produced (user or simulation table),
// counted from its preparation: a table that ends with none holds its
// header line only, which its run warns of (EmptyTableWarning).
extern long tableLinesWritten;
// The warning text (without "Warning: ") for a table that holds only its
// header line; kind is "table" or "simulation table".
std::string EmptyTableWarning(const char* kind, const std::string& file);
extern TblRow saTblNewLine;
extern TblRow saTblLineNotPrintedYet;
extern TblRow saTblLastLinePrinted;
extern std::map<int, TblRow> lines;
extern double lastTime;
extern int sourceIndex;  // 1 main dataset, 2 dosing dataset

void FoldLines(TblRow& older, TblRow& newer);
// Folds the held rows, which are older than the pending row, under it: a
// cell of the pending row stands, an empty one takes the held rows' value.
void FoldLines();
void DumpLines(FILE* file);
void PrintLine(const TblRow& row, FILE* file);
// The open stream of the current table's file; raises the file wrapper's
// exception when it is not open.
FILE* TableFile();
// Flushes a table's stream; a write to the current table's file that failed
// ends the run (driver/ResultFile.h).
void FlushTableFile(FILE* file);

// ---- events ----
struct TableTrigger {
  int bits;
  double time;
};
enum { TRIG_OBS = 1, TRIG_COVARIATE = 2, TRIG_DOSE = 4, TRIG_TIME = 8 };
extern TableTrigger table_trigger;
extern double lastDoseTime;
extern bool firstTimerHit;
extern bool thatWasSS;
extern bool needDump;
// A dose or a covariate change has changed the model's values since the last
// row was built: the next row takes its values afresh, and the end of a data
// row rebuilds its line from them, so that a line shows the values once its
// data row's covariates and doses have been applied (those its observation
// sees), whatever events at its time came first.
extern bool tblStateChanged;

// Adds an event bit at time t: merged with the trigger's bits when t is the
// trigger's model time (SameModelTime, eval/ModelTime.h: within 1e-12,
// relative above 1), otherwise the trigger starts over. Every time
// comparison of the user tables uses that one rule, so that one time reached
// along two paths (a listed time, an observation's clock) gives one line.
void TriggerAdd(int bit, double t);
void TblInitializeLines();
// A table's time list: the first entry scheduled as a break (at the start of
// a subject or a reset), and at the break of time t the entries not later
// than t passed over and the next one scheduled. nextIndex is the position
// of the next entry to schedule.
void ScheduleFirstListedTime(const std::vector<double>& times, int& nextIndex);
void ScheduleNextListedTime(const std::vector<double>& times, int& nextIndex,
                            double t);

// ---- cells ----
// "%.15g" of v; an empty text for MISSING_VALUE.
std::string TblNumber(double v);
// A subject-id text as a CSV field: between double quotes, a quote inside
// doubled; an empty text for an unused nesting level.
std::string TblIdCell(const char* text);
// A name that gets no column: "id", and "time" when the table has a time
// column.
bool TblNameSkipped(const std::string& name);
// GetVarValue through the per-time value cache.
double GetVarValue(const std::string& name);

// The rows of a simulation table: its preparation and header line, the row
// builder of one event and the end of the pending row.
#include <cstdio>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "mutil/Subject.h"
#include "output/SimTables.h"

CColumnMappingSimTbl* psimtb = nullptr;
int iSimTblReplicate = 0;
TableTrigger simtable_trigger = {0, -1.0};
TblRow simTblLineNotPrintedYet;

namespace simtbl {
bool timeBased = false;
bool hasDoses = false;
std::vector<bool> infusions;
bool needReset = false;
TblRow saTblNewLine;
double lastTime = -1.0;
double lastTimePrinted = -1.0;
double lastDoseTime = -1.0;
bool firstTimerHit = true;
bool thatWasSS = false;
bool thatWasReset = false;
bool thatWasAddl = false;
bool expectingAddl = false;
int sourceIndex = 1;
bool simTblInit1Done = false;
bool simTblCallAnyWhenInit1 = false;
bool pendingInitialRow = false;
bool lineOfDataRow = false;
}  // namespace simtbl

using namespace simtbl;

bool SimTblNameSkipped(const std::string& name) {
  return name == "id" || name == "time";
}

namespace {

FILE* SimTableFile() {
  psimtb->file.check_is_open();
  return psimtb->file.fp();
}

// The dose points of the column definitions whose infusions are given by a
// duration, at the positions of their names in the table's dose(...) list.
void MarkInfusions(const CReadData& rd, const CColumnMappingSimTbl& t) {
  infusions.assign(t.doseNames.size(), false);
  for (const auto& m : rd.colmaps) {
    const auto* dose = MappingAs<CColumnMappingDosepoint>(m.get());
    if (!dose || !dose->bDuration) continue;
    const int k = Member(dose->sDoseName, t.doseNames);
    if (k >= 0) infusions[k] = true;
  }
}

std::string HeaderLine(const CColumnMappingSimTbl& t) {
  std::string h = "# repl,id1,id2,id3,id4,id5";
  if (timeBased) {
    h += ",time";
    if (t.bTAD) h += ",TAD";
  }
  // A covariate that is also a bare name is headed covr_WT beside WT, as
  // the dose and observed-value columns carry their words.
  for (const std::string& name : t.covrNames)
    if (!SimTblNameSkipped(name))
      h += (Member(name, t.varNames) >= 0 ? ",covr_" : ",") + name;
  for (size_t k = 0; k < t.doseNames.size(); ++k) {
    if (SimTblNameSkipped(t.doseNames[k])) continue;
    h += ",dose_" + t.doseNames[k];
    if (infusions[k]) h += "," + t.doseNames[k] + "_rate";
  }
  if (needReset) h += ",reset";
  for (const std::string& name : t.obsTblNames)
    if (!SimTblNameSkipped(name)) h += ",obs_" + name;
  for (const std::string& name : t.varNames)
    if (!SimTblNameSkipped(name)) h += "," + name;
  if (simtbl::hasDoses) h += ",TableSource";
  return h;
}

// The model variable's value at the current state; empty when the model
// does not know the name.
std::string VarCell(const std::string& name) {
  double v = MISSING_VALUE;
  GetVarValue(name.c_str(), &v);
  return TblNumber(v);
}

// Whether the name is an observed variable of the model, of whatever kind
// (Gaussian, categorical, count or event): each gets a simulated
// observation.
bool IsModelObservation(const std::string& name) {
  for (int j = GetNumObservations() - 1; j >= 0; --j) {
    char obsName[1024] = "";
    GetObsName(&j, obsName);
    if (name == obsName) return true;
  }
  return false;
}

void WriteSimLine(const TblRow& row) {
  ++tableLinesWritten;
  FILE* f = SimTableFile();
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) std::fputc(',', f);
    std::fputs(row[i].c_str(), f);
  }
  if (simtbl::hasDoses) std::fputs(simtbl::sourceIndex == 2 ? ",Dosing" : ",Main", f);
  std::fputc('\n', f);
  psimtb->file.Flush();  // a failed write ends the run, naming the file
}

}  // namespace

void CReadData::InitSimTbl(CColumnMappingSimTbl& table, int replicate,
                           bool writeHeader, bool allowSource) const {
  simtbl::hasDoses = allowSource && table.iMode == SIMTBL_MODE_KEEP;
  iSimTblReplicate = replicate;
  simTblInit1Done = false;
  simTblCallAnyWhenInit1 = false;
  psimtb = &table;
  timeBased = TrulyTimeBased() != 0;
  MarkInfusions(*this, table);
  needReset = bHasReset;
  if (writeHeader) {
    FILE* f = SimTableFile();
    std::fputs(HeaderLine(table).c_str(), f);
    std::fputc('\n', f);
    table.file.Flush();
  }
}

void CReadData::FinishSimTbl() const { psimtb = nullptr; }

void CReadData::OnSimTblAny(bool newRow, double t, double tLastDose, int kind,
                            const char* name, double value, double,
                            double rate) {
  const CColumnMappingSimTbl& tb = *psimtb;
  if (name == nullptr) name = "";
  const bool wasAddl = thatWasAddl;
  // Before a subject's first line only the initial row gives way to the
  // events of a new time; a listed time's row, or any other, is written
  // first rather than overwritten.
  if (timeBased && !SameModelTime(lastTimePrinted, t) &&
      (lastTimePrinted != -1 || kind == SIMTBL_TIME || !pendingInitialRow) &&
      newRow) {
    SimTblEndRow(false);
    if (wasAddl && SameModelTime(t, lastTimePrinted)) return;
  }
  dTblTime = t;

  TblRow& row = simtbl::saTblNewLine;
  row.clear();
  row.push_back(std::to_string(iSimTblReplicate));
  for (int level = 0; level < 5; ++level)
    row.push_back(TblIdCell(tarvex.IdText(restartId.data[level])));
  if (timeBased) {
    row.push_back(TblNumber(t));
    simtbl::lastTime = t;
    if (tb.bTAD) row.push_back(TblNumber(t - tLastDose));
  }
  for (const std::string& cov : tb.covrNames) {
    if (SimTblNameSkipped(cov)) continue;
    row.push_back(kind == SIMTBL_COVARIATE && cov == name ? TblNumber(value)
                                                          : VarCell(cov));
  }
  for (size_t k = 0; k < tb.doseNames.size(); ++k) {
    const std::string& dose = tb.doseNames[k];
    if (SimTblNameSkipped(dose)) continue;
    const bool mine = kind == SIMTBL_DOSE && dose == name;
    row.push_back(mine ? TblNumber(value) : "");
    if (infusions[k]) row.push_back(mine ? TblNumber(rate) : "");
  }
  if (needReset) {
    row.push_back(thatWasReset ? "4" : "");
    thatWasReset = false;
  }
  pendingInitialRow = kind == SIMTBL_RESET;
  if (kind == SIMTBL_RESET) {
    FoldLines(simTblLineNotPrintedYet, row);
    return;
  }

  // Simulated observations of the observed variables among the bare names,
  // residual error drawn through the installed table's normal numbers.
  std::vector<double> simulated(tb.varNames.size(), MISSING_VALUE);
  std::vector<bool> observed(tb.varNames.size(), false);
  for (size_t k = 0; k < tb.varNames.size(); ++k) {
    if (!IsModelObservation(tb.varNames[k])) continue;
    double pred = MISSING_VALUE;
    SimulateForSimTbl(t, tb.varNames[k].c_str(), &simulated[k], &pred,
                      globalY);
    observed[k] = true;
  }
  DoEndObsActions(globalY);

  for (const std::string& obs : tb.obsTblNames) {
    if (SimTblNameSkipped(obs)) continue;
    row.push_back(kind == SIMTBL_OBSERVATION && obs == name ? TblNumber(value)
                                                            : VarCell(obs));
  }
  for (size_t k = 0; k < tb.varNames.size(); ++k) {
    if (SimTblNameSkipped(tb.varNames[k])) continue;
    row.push_back(observed[k] ? TblNumber(simulated[k])
                              : VarCell(tb.varNames[k]));
  }
  FoldLines(simTblLineNotPrintedYet, row);
}

void CReadData::SimTblEndRow(bool final) {
  if (final && expectingAddl) {
    // After an additional-dose record the next data-row end writes nothing.
    expectingAddl = false;
    return;
  }
  thatWasAddl = false;
  const bool keep = psimtb->iMode == SIMTBL_MODE_KEEP;
  const int bits = simtable_trigger.bits;
  const bool rebuild =
      (final && simtbl::thatWasSS && !(bits == TRIG_TIME && !keep)) ||
      (final && !simtbl::thatWasSS && (keep || bits == TRIG_COVARIATE)) ||
      (!final && simtbl::thatWasSS && bits != TRIG_TIME);
  if (rebuild)
    OnSimTblAny(false, dTblTime, simtbl::lastDoseTime, SIMTBL_ROW_END, "", 0, 0,
                MISSING_VALUE);
  simtbl::thatWasSS = false;

  TblRow& pending = simTblLineNotPrintedYet;
  bool anyCell = false;
  for (const std::string& cell : pending) anyCell = anyCell || !cell.empty();
  if (!anyCell) return;
  // One line per time and data row: a row of a time already written (a
  // listed time, the same time reached along another path in its last
  // digits) is dropped, unless it is the line of a later data row at that
  // time: its own listed events, or in mode keep the row itself.
  const bool laterDataRow =
      final && lineOfDataRow &&
      (keep || (bits & (TRIG_OBS | TRIG_COVARIATE | TRIG_DOSE)) != 0);
  if (!timeBased || !SameModelTime(lastTimePrinted, simtbl::lastTime) ||
      laterDataRow) {
    expectingAddl = false;
    WriteSimLine(pending);
    lastTimePrinted = simtbl::lastTime;
    lineOfDataRow = final;
  }
  if (final) simtable_trigger = {0, -1.0};
  pending.clear();
  pendingInitialRow = false;
}

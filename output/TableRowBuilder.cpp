// The row builder of the user tables: the cells of the row of one event
// (a time, a covariate change, a dose, an observation or a prediction row).
#include <cstdio>
#include <cstring>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "eval/Interp.h"
#include "eval/ModelTime.h"
#include "mutil/Subject.h"
#include "output/UserTables.h"

// Values already read for the current row, so that a name listed twice is asked of the model once
// and shows one value. An entry goes stale as soon as time or the model's state moves on, hence
// the clearing in OnTblAny and at the row's end.
std::map<std::string, double> varCache;

// A missing value becomes an empty cell, which FoldLines skips, so it cannot overwrite a cell that
// an earlier partial row filled. Fifteen significant digits keep 0.1 as 0.1 instead of showing
// binary rounding.
std::string TblNumber(double v) {
  if (v == MISSING_VALUE) return std::string();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string TblIdCell(const char* text) {
  return MaybeQuote(std::string(text ? text : ""));
}

// The value starts as MISSING_VALUE and is cached even if the model leaves it so; such a name
// gives an empty cell until the cache is cleared.
double GetVarValue(const std::string& name) {
  auto found = varCache.find(name);
  if (found != varCache.end()) return found->second;
  double v = MISSING_VALUE;
  GetVarValue(name.c_str(), &v);
  varCache[name] = v;
  return v;
}

namespace {

const int kResidualVars[3] = {SV_IRES, SV_WEIGHT, SV_IWRES};

// Gathering run: asks the model for the population prediction of every
// pred(...) variable at the row time; the model hands them to AddPred.
void GatherPredictions(const CColumnMappingTable& t, double rowTime,
                       int kind, const char* name, double value) {
  for (const std::string& predName : t.predNames) {
    // Set before the model is asked, because AddPred copies the flag into its record. At an
    // observation of the first of two listed variables, that one is recorded as exact and gets the
    // observed value; the other is not exact and gets 0.
    thisObsExactly = kind == TBL_OBSERVATION && predName == name;
    EvalSParms(globalY);
    int nObs = 0;
    NewGetPred(0, &nObs, globalY, globalIRate, rowTime, predName.c_str(),
               thisObsExactly ? value : 0.0);
  }
  thisObsExactly = false;
  // OnTblEndRow compares this time with the row's during gathering, to tell whether a
  // time-triggered table has anything to do there.
  lastTime = rowTime;
}

// The residual quantities of an observation, into the special variables'
// value slots.
void ComputeResiduals(CColumnMappingTable& t, double value, double ipred,
                      double sd, double vfFactor) {
  // For value 12, ipred 10, sd 0.5 and vfFactor 2 the results are IRES 2, IWRES 4 and WEIGHT 0.25.
  // A zero sd leaves IWRES equal to IRES, and a zero factor gives weight 1, so neither is ever a
  // divisor.
  const double ires = value - ipred;
  t.specVars[SV_IRES].dValue = ires;
  t.specVars[SV_IWRES].dValue = sd > 0 ? ires / sd : ires;
  t.specVars[SV_WEIGHT].dValue =
      vfFactor > 0 ? 1.0 / (vfFactor * vfFactor) : 1.0;
}

}  // namespace

// Cells are appended in one fixed order whatever the event, with an empty cell where the event has
// nothing to say. FoldLines merges rows by position, so a column left out for one kind of event
// would shift all cells after it.
void CReadData::OnTblAny(double t, double tLastDose, int kind,
                         const char* name, double value, double ipred,
                         double sd, double vfFactor, bool keepPred,
                         bool mayDump) {
  CColumnMappingTable& tb = *ptb;
  if (name == nullptr) name = "";
  dTblTime = t;
  if (predEnabled && IsPredGatheringMode()) {
    GatherPredictions(tb, dTblTime, kind, name, value);
    return;
  }
  const bool keep = tb.iMode == TBL_MODE_KEEP;
  TblRow& row = saTblNewLine;
  row.clear();
  row.push_back(std::to_string(iTblReplicate));
  for (int level = 0; level < 5; ++level)
    row.push_back(TblIdCell(tarvex.IdText(restartId.data[level])));
  if (TTB) {
    if ((kind != TBL_PREDICTION && !SameModelTime(dTblTime, lastTime)) || thatWasSS ||
        tblStateChanged)
      varCache.clear();
    tblStateChanged = false;
    // Lines still held belong to an earlier time once the first queue's front is at another time,
    // so they are written before this row is added. GetPreds passes mayDump as false to keep its
    // own rows from triggering this.
    if (predEnabled && mayDump) {
      std::deque<Pred>* q0 = PredQueue(0);
      if (q0 && !q0->empty() && !SameModelTime(q0->front().dTime, dTblTime))
        DumpLines(TableFile());
    }
    row.push_back(TblNumber(dTblTime));
    if (tb.specVars[SV_TAD].bOn) row.push_back(TblNumber(dTblTime - tLastDose));
  }

  // What the event is.
  const bool isObsOrPred = kind == TBL_OBSERVATION || kind == TBL_PREDICTION;
  const int predIdx = predEnabled && isObsOrPred ? Member(name, tb.predNames)
                                                 : -1;
  int obsIdx = -1, obsNum = -1;
  bool residuals = false;
  if (kind == TBL_OBSERVATION) {
    // Two numberings are in use: obsIdx is the position in the table's obs(...) list, obsNum the
    // model's own number, which keys the held rows.
    obsIdx = Member(name, tb.obsTblNames);
    obsNum = GetObservationNumber(name);
    if (obsIdx >= 0 && needPrintSpecVars[obsIdx]) {
      ComputeResiduals(tb, value, ipred, sd, vfFactor);
      residuals = true;
    }
  } else if (kind == TBL_PREDICTION) {
    obsNum = GetObservationNumber(name);
  }

  // Prediction cells.
  const int nPredCells = !predEnabled ? 0 : keep ? predCount : 1;
  for (int c = 0; c < nPredCells; ++c) {
    const int k = keep ? c : predIdx;
    if (k < 0 || k != predIdx) {
      row.emplace_back();
      continue;
    }
    std::deque<Pred>* q = PredQueue(k);
    const Pred* consumedHere = LastConsumedPred(k);
    if (q && !q->empty() && SameModelTime(q->front().dTime, dTblTime)) {
      Pred& front = q->front();
      // An observation row has already shown this prediction, so the whole row is dropped. The row
      // is a shared global and must be emptied before returning.
      if (kind == TBL_PREDICTION && front.bPrinted) {
        row.clear();
        if (!keepPred) PopPred(k);
        return;
      }
      row.push_back(TblNumber(front.dPred));
      if (kind == TBL_PREDICTION) {
        // Read before PopPred, which removes the record that front refers to. The value then
        // appears in the obs(...) cell of the same name.
        value = front.dValue;
        if (!keepPred) PopPred(k);
      } else if (!keep) {
        front.bPrinted = true;
      }
    } else if (kind == TBL_PREDICTION) {
      // No prediction left at this time (an earlier line of the time showed
      // it): the row would only carry a placeholder over the line's value.
      row.clear();
      return;
    } else if (kind == TBL_OBSERVATION && consumedHere &&
               SameModelTime(consumedHere->dTime, dTblTime)) {
      // An earlier line of this time took the prediction: the observation
      // still shows it.
      row.push_back(TblNumber(consumedHere->dPred));
    } else {
      row.push_back(HavePreds(k) ? "0" : "");
    }
  }

  // Residual cells: one group, or in mode keep one per obs(...) name.
  const int nGroups = keep ? static_cast<int>(tb.obsTblNames.size()) : 1;
  for (int g = 0; g < nGroups; ++g) {
    if (keep && TblNameSkipped(tb.obsTblNames[g])) continue;
    // In mode keep only the group of the observed variable is filled. Each value is reset once
    // written, so it cannot show up in a later row.
    const bool filled = residuals && (!keep || g == obsIdx);
    for (int v : kResidualVars) {
      CSpecVar& sv = tb.specVars[v];
      if (!sv.bOn) continue;
      if (filled) {
        row.push_back(TblNumber(sv.dValue));
        sv.dValue = MISSING_VALUE;
      } else {
        row.emplace_back();
      }
    }
  }

  if (needObsName) {
    const bool named =
        predIdx >= 0 || (obsIdx >= 0 && (!predEnabled || needSplit));
    row.push_back(named ? name : "");
  }
  // The covariate that changed shows the value handed in by the event; the others are read from
  // the model through the cache.
  for (const std::string& cov : tb.covrNames) {
    if (TblNameSkipped(cov)) continue;
    row.push_back(TblNumber(kind == TBL_COVARIATE && cov == name
                                ? value
                                : GetVarValue(cov)));
  }
  for (const std::string& dose : tb.doseNames) {
    if (TblNameSkipped(dose)) continue;
    row.push_back(kind == TBL_DOSE && dose == name ? TblNumber(value) : "");
  }
  for (const std::string& obs : tb.obsTblNames) {
    if (TblNameSkipped(obs)) continue;
    row.push_back(TblNumber(isObsOrPred && obs == name ? value
                                                       : GetVarValue(obs)));
  }
  // The observation's new row takes the place of any row held for the same variable, and of the
  // one under -1, the key OnTblEndRow uses for rows of no single variable.
  if (needSplit && kind == TBL_OBSERVATION) {
    lines.erase(-1);
    lines.erase(obsNum);
  }
  for (const std::string& var : tb.varNames) {
    if (TblNameSkipped(var)) continue;
    row.push_back(TblNumber(GetVarValue(var)));
  }

  // A split table holds each observed variable's row apart under its number. Other rows are folded
  // into the pending one: "1", "5", empty and then "1", empty, "7" become "1", "5", "7".
  if (kind == TBL_OBSERVATION && needSplit) {
    lines[obsNum] = row;
    row.clear();
  } else {
    FoldLines(saTblLineNotPrintedYet, row);
  }

  // A table without covr, dose or obs items has nothing left to write after its last listed time.
  // OutputTable has set the maximum time to that time, so for times 0, 12 and 24 the subject's run
  // can stop at 24.
  if (TTB && GetMaxTime() <= t && !anyFavorite && tb.covrNames.empty() &&
      tb.doseNames.empty() && tb.obsTblNames.empty())
    StartDroppingOut();
}

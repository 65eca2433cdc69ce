// Row event encoders for doses, observations and events.
#include <cstdio>

#include "ModelAPI.h"
#include "data/BqlFlags.h"
#include "data/EncodeInternal.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"

using namespace encode;

namespace encode {

void CheckStreamName(const std::string& name) {
  if ((int)name.size() <= kMaxStreamName) return;
  std::fprintf(stderr,
               "Error: the name '%.40s...' is %d characters long; an event "
               "stream name can have at most %d.\n",
               name.c_str(), (int)name.size(), kMaxStreamName);
  TarvexErrorExit();
}

void WriteDose(CTarvex& run, const DoseItem& d, bool withClr) {
  if (withClr) Op2(run, CLR);
  Num2(run, d.amount);
  const bool bolus = d.rate == MISSING_VALUE || d.rate <= 0;
  if (bolus) {
    Named2(run, d.kind == 1 ? BOLUS1 : BOLUS2, d.name);
  } else {
    Num2(run, d.rate);
    Named2(run, d.kind == 1 ? INF1 : INF2, d.name);
  }
}

}  // namespace encode

namespace {

// The dose item of a mapping on the current row; false when the mapping does
// not apply or its amount is missing or 0.
bool DoseOfRow(const CReadData& rd, const CColumnMappingDosepoint& m,
               DoseItem& d) {
  if (!PassesFilter(rd, m.filter) || m.iAmountCol < 0) return false;
  d.amount = RowValue(rd, m.iAmountCol);
  if (d.amount == MISSING_VALUE || d.amount == 0) return false;
  d.rate = MISSING_VALUE;
  if (m.iRateCol >= 0) {
    d.rate = RowValue(rd, m.iRateCol);
    if (m.bDuration && d.rate != MISSING_VALUE && d.rate > 0)
      d.rate = d.amount / d.rate;
  }
  d.kind = m.GetType() == CMT_Dosepoint1 ? 1 : 2;
  d.name = m.sDoseName;
  return true;
}

}  // namespace

void CReadData::HandlePossibleDoseEvents(CTarvex& run, int& doseFlag) {
  for (int at : MappingsOfType(kDosepoints)) {
    const auto& m = colmaps[at];
    auto* dp = MappingAs<CColumnMappingDosepoint>(m.get());
    if (!dp) continue;
    DoseItem d;
    if (!DoseOfRow(*this, *dp, d)) continue;
    WriteDose(run, d, true);
    doseFlag = 1;
  }
}

void CReadData::RecordDoseEvents(std::vector<double>& amounts,
                                 std::vector<double>& rates,
                                 std::vector<int>& kinds,
                                 std::vector<std::string>& names) const {
  for (int at : MappingsOfType(kDosepoints)) {
    const auto& m = colmaps[at];
    auto* dp = MappingAs<CColumnMappingDosepoint>(m.get());
    if (!dp) continue;
    DoseItem d;
    if (!DoseOfRow(*this, *dp, d)) continue;
    amounts.push_back(d.amount);
    rates.push_back(d.rate);
    kinds.push_back(d.kind);
    names.push_back(d.name);
  }
}

namespace {

// Observation v of mapping m on the current row, with its BQL state; false
// when the mapping writes nothing for the row. A row flagged in the BQL
// column without a value is censored at the model's limit, when the model
// gives one (data/BqlFlags.h warns of such rows).
bool ObservationOfRow(const CReadData& rd, const CColumnMappingObservation& m,
                      double& v, bool& bql) {
  if (!PassesFilter(rd, m.filter)) return false;
  v = RowValue(rd, m.iCol);
  bql = false;
  if (m.iBQLCol >= 0) {
    bql = BqlFlagSet(RowValue(rd, m.iBQLCol));
    if (bql && v == MISSING_VALUE && m.dLLOQ > 0) v = m.dLLOQ;
  } else if (v != MISSING_VALUE && m.dLLOQ > 0 && v <= m.dLLOQ) {
    bql = true;
    v = m.dLLOQ;
  }
  return v != MISSING_VALUE;
}

bool RowIsMissingDV(const CReadData& rd) {
  if (rd.iMDVCol < 0) return false;
  const double mdv = RowValue(rd, rd.iMDVCol);
  return mdv != 0 && mdv != MISSING_VALUE;
}

// One cell taken as the same observable by two statements on one row
// would be fitted twice (a copy of a statement, or one with a word
// translation or a filter beside one without): refused, naming both
// statements and the row. taken holds the mappings that wrote on the row.
void RefuseCellTakenTwice(const CReadData& rd, const CColumnMappingObservation& m,
                          const std::vector<const CColumnMappingObservation*>& taken) {
  for (const CColumnMappingObservation* t : taken) {
    if (t->sObsName != m.sObsName || t->iCol != m.iCol) continue;
    std::fprintf(stderr,
                 "Error: Data file '%s', line %d, column %s: the cell is taken as an "
                 "observation of %s by %s, and again by %s, so it would be fitted twice; "
                 "map a column to an observable in one statement (with its word "
                 "translation and row filter there).\n",
                 VisibleText(rd.sFileName).c_str(), rd.RowLine(rd.iCurRow),
                 VisibleText(ColumnName(rd, m.iCol)).c_str(), m.sObsName.c_str(),
                 t->sStatement.c_str(), m.sStatement.c_str());
    TarvexErrorExit();
  }
}

void WriteObservation(CTarvex& run, CColumnMappingObservation& m, double v,
                      bool bql, bool& started) {
  if (!started) Op2(run, STRTOBS);
  started = true;
  Op2(run, CLR);
  Num2(run, v);
  Named2(run, bql ? OBS_BQL : OBS, m.sObsName);
  ++m.nObs;
  if (v > 0 && v < run.dMinObs) run.dMinObs = v;
}

}  // namespace

void CReadData::HandlePossibleObservationEvents(CTarvex& run, int doseFlag) {
  if (RowIsMissingDV(*this)) return;
  bool started = false;
  std::vector<const CColumnMappingObservation*> taken;
  for (int at : MappingsOfType(CMT_Observation)) {
    const size_t i = (size_t)at;
    auto* m = MappingAs<CColumnMappingObservation>(colmaps[i].get());
    if (!m) continue;
    double v;
    bool bql;
    if (!ObservationOfRow(*this, *m, v, bql)) continue;
    const int categorical =
        i < bCategoricalObs.size() ? bCategoricalObs[i] : 0;
    // Without an MDV column, a continuous 0 on a dose row is a placeholder.
    if (iMDVCol < 0 && !categorical && doseFlag && v == 0) continue;
    RefuseCellTakenTwice(*this, *m, taken);
    taken.push_back(m);
    WriteObservation(run, *m, v, bql, started);
  }
  if (started) Op2(run, ENDOBS);
}

void CReadData::HandlePossibleObservationEventsNoTime(
    CTarvex& run, const std::vector<std::string>& rowNames,
    const std::vector<double>& rowValues) {
  if (RowIsMissingDV(*this)) return;
  bool started = false;
  std::vector<const CColumnMappingObservation*> taken;
  for (int at : MappingsOfType(CMT_Observation)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingObservation>(cm.get());
    if (!m) continue;
    double v;
    bool bql;
    if (!ObservationOfRow(*this, *m, v, bql)) continue;
    // The observation needs a value of its independent variable on the row.
    int index = GetObservationNumber(m->sObsName.c_str());
    if (index >= 0) {
      char ivar[256] = {0};  // the name buffer size models are promised
      GetIVarName(&index, ivar);
      if (ivar[0]) {
        const int k = Member(ivar, rowNames);
        if (k < 0 || rowValues[k] == MISSING_VALUE) continue;
      }
    }
    RefuseCellTakenTwice(*this, *m, taken);
    taken.push_back(m);
    WriteObservation(run, *m, v, bql, started);
  }
  if (started) Op2(run, ENDOBS);
}

void CReadData::HandlePossibleEventEvents(CTarvex& run) {
  for (int at : MappingsOfType(CMT_Event)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingEvent>(cm.get());
    if (!m || !PassesFilter(*this, m->filter)) continue;
    for (size_t i = 0; i < m->iCols.size() && i < m->eventNames.size(); ++i) {
      if (m->iCols[i] < 0) continue;
      const double v = RowValue(*this, m->iCols[i]);
      if (v == MISSING_VALUE) continue;
      Op2(run, CLR);
      Num2(run, v);
      Named2(run, EVENT, m->eventNames[i]);
    }
  }
}

int CReadData::is_categorical(const std::string& obsName) {
  int index = GetObservationNumber(obsName.c_str());
  switch (GetObservationType(&index)) {
    case Multi:
    case Count:
    case Event:
    case LL_cat:
    case LL_count:
    case LL_event:
      return 1;
    default:
      return 0;
  }
}

void CReadData::GetCategoricalObservations() {
  bCategoricalObs.clear();
  for (const auto& cm : colmaps) {
    auto* m = MappingAs<CColumnMappingObservation>(cm.get());
    bCategoricalObs.push_back(m ? is_categorical(m->sObsName) : 0);
  }
}

// Preparation of one user table: the flags that shape its columns and rows,
// the maps of its prediction store and its header line.
#include <string>

#include "ModelAPI.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "output/UserTables.h"

// Holds the state of the one user table being written and sets it up. InitTbl points ptb at the
// table, derives the flags from its mode and name lists, builds the prediction maps and, if asked,
// writes the header. The subject-event handlers read these globals, so InitTbl has to come before
// the subjects are run and FinishTbl after them. Two tables cannot be prepared at once.
CColumnMappingTable* ptb = nullptr;
int iTblReplicate = 0;
bool TTB = false;
bool not_ttb = false;
bool predEnabled = false;
int predCount = 0;
bool anyFavorite = false;
bool needObsName = false;
bool needSplit = false;
std::vector<bool> needPrintSpecVars;
bool hasDoses = false;
bool bTblInit1Done = false;
// Set when a covariate of the table arrives before OnTblInit1, which then takes one row at time 0
// for all such covariates together.
bool bTblCallAnyWhenInit1 = false;

namespace {

// The residual quantities in the order of their columns.
const int kResidualVars[3] = {SV_IRES, SV_WEIGHT, SV_IWRES};

bool AnyResidualOn(const CColumnMappingTable& t) {
  for (int v : kResidualVars)
    if (t.specVars[v].bOn) return true;
  return false;
}

// With residuals on, obs(A) beside a prediction of A needs no split, as both belong to one
// observation. obs(A) beside a prediction of B does, and so does obs(A, B) with no prediction;
// obs(A) alone does not.
bool ComputeNeedSplit(const CColumnMappingTable& t) {
  if (t.iMode == TBL_MODE_KEEP) return false;
  if (predCount > 1) return true;
  if (!anyFavorite) return false;
  if (t.obsTblNames.size() == 1 && t.predNames.size() == 1 &&
      t.obsTblNames[0] == t.predNames[0])
    return false;
  return t.obsTblNames.size() >= 2 || predEnabled;
}

// The forward map leads from a prediction's place in the table to the model's observation number,
// the back map from the observation number to the table, with a negative entry for an observation
// the table does not predict.
void MapPredictions(const CColumnMappingTable& t) {
  InitPredStore();
  predForwardMap.clear();
  for (const std::string& name : t.predNames)
    predForwardMap.push_back(GetObservationNumber(name.c_str()));
  const int nObs = GetNumObservations();
  // A negative count would become a huge size, so it is taken as 0.
  predBackMap.assign(nObs > 0 ? nObs : 0, -1);
  for (int i = 0; i < nObs; ++i) {
    const char* name = GetObservationName(&i);
    predBackMap[i] = Member(name ? name : "", t.predNames);
  }
}

void MarkGaussianObservations(const CColumnMappingTable& t) {
  needPrintSpecVars.assign(t.obsTblNames.size(), false);
  for (size_t j = 0; j < t.obsTblNames.size(); ++j) {
    int num = GetObservationNumber(t.obsTblNames[j].c_str());
    // The sign test comes first so that the type is not asked for a name the model does not know.
    needPrintSpecVars[j] = num >= 0 && GetObservationType(&num) == Gaussian;
  }
}

void AppendNames(std::string& header, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (!TblNameSkipped(name)) header += "," + name;
}

// The columns of the table's covr(...), dose(...), obs(...) and bare-name
// lists that a name heads.
int NameColumns(const CColumnMappingTable& t, const std::string& name) {
  // A listed name counts itself once, so only a count above 1 means a clash.
  int n = 0;
  for (const auto* list : {&t.covrNames, &t.doseNames, &t.obsTblNames, &t.varNames})
    for (const std::string& other : *list) n += other == name;
  return n;
}

// The names of a covr(...), dose(...) or obs(...) list: a name that heads
// another column too (dose(Aa) beside the bare name Aa) is written with the
// list's word in front (dose_Aa), so that no two columns share a heading.
void AppendListNames(std::string& header, const CColumnMappingTable& t,
                     const std::vector<std::string>& names, const char* word) {
  for (const std::string& name : names) {
    if (TblNameSkipped(name)) continue;
    header += ",";
    if (NameColumns(t, name) > 1) header += std::string(word) + "_";
    header += name;
  }
}

// A time-based table outside keep mode with covr(wt), obs(C), a prediction of C and no TAD or
// residuals gets "# repl,id1,id2,id3,id4,id5,time,PRED,ObsName,wt,C".
std::string HeaderLine(const CColumnMappingTable& t) {
  std::string h = "# repl,id1,id2,id3,id4,id5";
  if (TTB) {
    h += ",time";
    if (t.specVars[SV_TAD].bOn) h += ",TAD";
  }
  // Keep mode gives each prediction and each observation columns of its own, named after it. The
  // other modes share one set, and ObsName tells which observation a row belongs to.
  if (t.iMode == TBL_MODE_KEEP) {
    for (const std::string& name : t.predNames) h += ",PRED_" + name;
    for (const std::string& obs : t.obsTblNames) {
      if (TblNameSkipped(obs)) continue;
      for (int v : kResidualVars)
        if (t.specVars[v].bOn) h += "," + t.specVars[v].name + "_" + obs;
    }
  } else {
    if (predEnabled) h += ",PRED";
    for (int v : kResidualVars)
      if (t.specVars[v].bOn) h += "," + t.specVars[v].name;
  }
  if (needObsName) h += ",ObsName";
  AppendListNames(h, t, t.covrNames, "covr");
  AppendListNames(h, t, t.doseNames, "dose");
  AppendListNames(h, t, t.obsTblNames, "obs");
  AppendNames(h, t.varNames);
  if (hasDoses) h += ",TableSource";
  return h;
}

}  // namespace

// These names already have their columns at the front of the row. The answer depends on TTB, so it
// holds only once InitTbl has set that flag.
bool TblNameSkipped(const std::string& name) {
  return name == "id" || (TTB && name == "time");
}

void CReadData::InitTbl(CColumnMappingTable& table, int replicate,
                        bool writeHeader, bool allowSource) const {
  hasDoses = allowSource && table.iMode == TBL_MODE_KEEP;
  bTblInit1Done = false;
  bTblCallAnyWhenInit1 = false;
  ptb = &table;
  iTblReplicate = replicate;
  // Set before not_ttb and the header, which both depend on it.
  TTB = TrulyTimeBased() != 0;
  not_ttb = !(TTB && !table.times.empty()) && table.doseNames.empty() &&
            table.obsTblNames.empty();
  predEnabled = !table.predNames.empty();
  predCount = static_cast<int>(table.predNames.size());
  anyFavorite = AnyResidualOn(table) && !table.obsTblNames.empty();
  needObsName = table.iMode != TBL_MODE_KEEP && (anyFavorite || predEnabled);
  MapPredictions(table);
  MarkGaussianObservations(table);
  // Reads predCount, anyFavorite and predEnabled, so it has to follow them.
  needSplit = ComputeNeedSplit(table);
  varCache.clear();
  if (writeHeader) {
    FILE* f = TableFile();
    std::fputs(HeaderLine(table).c_str(), f);
    std::fputc('\n', f);
    FlushTableFile(f);
  }
}

// The event handlers use ptb without a null test, so no table event may arrive between this call
// and the next InitTbl.
void CReadData::FinishTbl() const { ptb = nullptr; }

// Tying the mappings' column names to data columns, and checking the mapped
// covariate, dose point and observation names against the model's.
#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "driver/TarvexOptimizationProcess.h"

namespace {

// Generous room for a name the compiled model copies out.
const int kModelNameRoom = 4096;

// Counts a mapped name in its list; false when the model has no such name.
bool CountName(const std::string& name, const ModelNameList& names,
               ModelNameCounts& counts, int* index = nullptr) {
  int i = Member(name, names);
  if (i < 0) return false;
  if (i < (int)counts.size() && counts[i] < 0xFFFF) counts[i]++;
  if (index) *index = i;
  return true;
}

// A covariate the model does not have: its values go nowhere, and the run
// goes on. The warning names the statement and its line when the mapping
// was read from a column-definition file.
void WarnCovariateUndefined(const CColumnMappingCovariate& c, const ModelNameList& names) {
  if (c.sStatement.empty()) {
    std::fprintf(stderr, "Warning: covariate '%s' undefined\n", VisibleText(c.sCovName).c_str());
    return;
  }
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  std::fprintf(stderr,
               "Warning: covariate '%s' undefined: %s names no covariate of the model (its "
               "covariates: %s); its values are not used.\n",
               VisibleText(c.sCovName).c_str(), VisibleText(c.sStatement).c_str(),
               all.empty() ? "none" : all.c_str());
}

// A covariate mapped by several statements: on a data row where more than
// one of them gives a value, each writes its setting and the last one
// written, that of the last statement, is the one the model keeps. The
// warning names every statement and, when they are of one dataset, the
// column whose value wins.
void WarnCovariateMappedTwice(const std::string& name,
                              const std::vector<const CReadData*>& datasets) {
  std::string statements;
  const CColumnMappingCovariate* last = nullptr;
  int files = 0;
  for (const CReadData* rd : datasets) {
    bool inThisFile = false;
    for (const auto& m : rd->colmaps) {
      const auto* c = MappingAs<CColumnMappingCovariate>(m.get());
      if (!c || c->sCovName != name) continue;
      statements += (statements.empty() ? "" : "; ") +
                    (c->sStatement.empty() ? "covr(" + c->sCovName + " = " + c->sColName + ")"
                                           : c->sStatement);
      last = c;
      inThisFile = true;
    }
    files += inThisFile ? 1 : 0;
  }
  const std::string used =
      files == 1 && last ? "the last one's: column " + last->sColName
                         : "the last one's of its column definition file";
  std::fprintf(stderr,
               "Warning: covariate '%s' mapped multiple times: %s. On a data row where more "
               "than one of them gives a value, the model takes %s.\n",
               VisibleText(name).c_str(), VisibleText(statements).c_str(),
               VisibleText(used).c_str());
}

}  // namespace

void CReadData::GetModelCovariatesCompartmentsAndObservations(
    ModelNameList& covNames, ModelNameCounts& covCounts,
    ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
    ModelNameList& obsNames, std::vector<double>& obsBqlLimits,
    ModelNameCounts& obsCounts) {
  covNames.clear();
  covCounts.clear();
  cmtNames.clear();
  cmtCounts.clear();
  obsNames.clear();
  obsBqlLimits.clear();
  obsCounts.clear();
  std::vector<char> name(kModelNameRoom + 1);
  for (int i = 0, n = GetNumCovariates(); i < n; i++) {
    name[0] = '\0';
    GetCovariateName(&i, name.data());
    name[kModelNameRoom] = '\0';
    covNames.push_back(name.data());
    covCounts.push_back(0);
  }
  for (int i = 0, n = GetNumCompartments(); i < n; i++) {
    name[0] = '\0';
    GetCompartmentName(&i, name.data());
    name[kModelNameRoom] = '\0';
    cmtNames.push_back(name.data());
    cmtCounts.push_back(0);
  }
  for (int i = 0, n = GetNumObservations(); i < n; i++) {
    double limit = 0.0;
    GetObservationBqlLimit(&i, &limit);
    obsBqlLimits.push_back(limit);
    const char* obs = GetObservationName(&i);
    obsNames.push_back(obs ? obs : "");
    obsCounts.push_back(0);
  }
}

void CReadData::InitColumnMappingIndexes(
    ModelNameList& covNames, ModelNameCounts& covCounts,
    ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
    ModelNameList& obsNames, std::vector<double>& obsBqlLimits,
    ModelNameCounts& obsCounts) {
  // A name the statement did not give (no rate column, no filter) finds no
  // column, not even an unnamed one of a file without a column-name line.
  auto col = [this](const std::string& name) {
    return name.empty() ? -1 : ColNameIndex(name.c_str(), 1);
  };
  for (const auto& m : colmaps) {
    switch (m->GetType()) {
      case CMT_Covariate: {
        auto* c = static_cast<CColumnMappingCovariate*>(m.get());
        // A name that differs from a model covariate only in letter case is
        // judged once all datasets are read, unless this dataset maps the
        // model's covariate itself (RefuseCaseOnlyCovariates).
        if (!CountName(c->sCovName, covNames, covCounts) && !IsCaseOnlyMappingDeferred(*this, *c) &&
            IsFirstProcess())
          WarnCovariateUndefined(*c, covNames);
        c->iCol = col(c->sColName);
        c->filter.iCol = col(c->filter.sColName);
        break;
      }
      case CMT_Carry: {
        auto* c = static_cast<CColumnMappingCarry*>(m.get());
        c->iCol = col(c->sColName);
        c->filter.iCol = col(c->filter.sColName);
        break;
      }
      case CMT_Dosepoint1:
      case CMT_Dosepoint2: {
        auto* d = static_cast<CColumnMappingDosepoint*>(m.get());
        if (!CountName(d->sDoseName, cmtNames, cmtCounts) && IsFirstProcess())
          std::fprintf(stderr, "Warning: dosepoint '%s' undefined\n",
                       VisibleText(d->sDoseName).c_str());
        d->iAmountCol = col(d->sAmountColName);
        d->iRateCol = col(d->sRateColName);
        d->filter.iCol = col(d->filter.sColName);
        break;
      }
      case CMT_Event: {
        auto* e = static_cast<CColumnMappingEvent*>(m.get());
        for (const auto& name : e->colNames) e->iCols.push_back(col(name));
        e->filter.iCol = col(e->filter.sColName);
        break;
      }
      case CMT_Observation: {
        auto* o = static_cast<CColumnMappingObservation*>(m.get());
        int i = -1;
        if (CountName(o->sObsName, obsNames, obsCounts, &i)) {
          if (i < (int)obsBqlLimits.size()) o->dLLOQ = obsBqlLimits[i];
        } else if (IsFirstProcess()) {
          std::fprintf(stderr, "Warning: observation '%s' undefined\n",
                       VisibleText(o->sObsName).c_str());
        }
        o->iCol = col(o->sColName);
        o->iBQLCol = col(o->sBQLColName);
        o->filter.iCol = col(o->filter.sColName);
        break;
      }
      case CMT_Id: {
        auto* id = static_cast<CColumnMappingId*>(m.get());
        for (const auto& name : id->colNames) id->iCols.push_back(col(name));
        break;
      }
#define TARVEX_SIMPLE_COLUMN(code, type)               \
  case code: {                                         \
    auto* s = static_cast<type*>(m.get());             \
    s->iCol = col(s->sColName);                        \
    break;                                             \
  }
        TARVEX_SIMPLE_COLUMN(CMT_Date, CColumnMappingDate)
        TARVEX_SIMPLE_COLUMN(CMT_Time, CColumnMappingTime)
        TARVEX_SIMPLE_COLUMN(CMT_MDV, CColumnMappingMDV)
        TARVEX_SIMPLE_COLUMN(CMT_Reset, CColumnMappingReset)
        TARVEX_SIMPLE_COLUMN(CMT_SteadyState, CColumnMappingSteadyState)
        TARVEX_SIMPLE_COLUMN(CMT_ADDL, CColumnMappingADDL)
        TARVEX_SIMPLE_COLUMN(CMT_SSCol, CColumnMappingSSCol)
        TARVEX_SIMPLE_COLUMN(CMT_SSOffCol, CColumnMappingSSOffCol)
        TARVEX_SIMPLE_COLUMN(CMT_IICol, CColumnMappingIICol)
        TARVEX_SIMPLE_COLUMN(CMT_ADDLCol, CColumnMappingADDLCol)
#undef TARVEX_SIMPLE_COLUMN
      default:  // output tables name no data columns
        break;
    }
  }
}

void CReadData::GetWarningsAboutCovariatesCompartmentsAndObservations(
    ModelNameList& covNames, ModelNameCounts& covCounts,
    ModelNameList& /*cmtNames*/, ModelNameCounts& /*cmtCounts*/,
    const std::vector<const CReadData*>& datasets) const {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (size_t i = 0; i < covNames.size(); i++) {
    unsigned count = i < covCounts.size() ? covCounts[i] : 0;
    if (count == 0)
      std::fprintf(stderr, "Warning: covariate '%s' not mapped\n",
                   covNames[i].c_str());
    else if (count > 1)
      WarnCovariateMappedTwice(covNames[i],
                               datasets.empty() ? std::vector<const CReadData*>{this}
                                                : datasets);
  }
}

int CReadData::GetCovariateColumnIndex(const std::string& name,
                                       int bCaseSensitive) const {
  for (const auto& m : colmaps) {
    auto* c = dynamic_cast<const CColumnMappingCovariate*>(m.get());
    if (!c) continue;
    if (bCaseSensitive ? c->sCovName == name
                       : strcasecmp(c->sCovName.c_str(), name.c_str()) == 0)
      return c->iCol;
  }
  return -1;
}

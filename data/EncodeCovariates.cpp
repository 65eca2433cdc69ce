// Row event encoders for covariates (first values, interval settings, and
// the values of subjects without time) and carried values.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "data/CovariateCarryBack.h"
#include "data/EncodeInternal.h"
#include "data/InputChecks.h"
#include "data/SortKeys.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"

using namespace encode;

void CovariateLinks::Build(const std::vector<std::string>& names) {
  const int n = (int)names.size();
  next.assign(n, -1);
  prev.assign(n, -1);
  // The last entry of each name: a block names few covariates, so their
  // list is searched directly; past kFew names an index takes over (a
  // statement may name thousands).
  constexpr size_t kFew = 16;
  std::vector<std::pair<const std::string*, int>> few;
  std::unordered_map<std::string_view, int> index;
  bool indexed = false;
  for (int k = 0; k < n; ++k) {
    int* last = nullptr;
    if (!indexed) {
      for (auto& entry : few)
        if (*entry.first == names[k]) {
          last = &entry.second;
          break;
        }
    } else {
      const auto it = index.find(names[k]);
      if (it != index.end()) last = &it->second;
    }
    if (last) {
      prev[k] = *last;
      next[*last] = k;
      *last = k;
    } else if (!indexed) {
      few.emplace_back(&names[k], k);
      if (few.size() > kFew) {
        indexed = true;
        for (const auto& entry : few) index.emplace(*entry.first, entry.second);
      }
    } else {
      index.emplace(names[k], k);
    }
  }
}

namespace {

bool Selected(const CColumnMappingCovariate& m, int mode) {
  return m.bForward ? (mode & 1) != 0 : (mode & 2) != 0;
}

// The covariate mapping of cm when the mode selects it, its column exists,
// its filter passes on the current row and the row has a value (in *v);
// null otherwise. The filter applies in both passes, so that the second pass
// meets the same mapping-and-row pairs as the first and its record cursor
// stays in step with the lists.
// An empty cell is noted in the first pass (`noteEmpty`): before the
// covariate's first value in the block, it is a row that will take that value.
CColumnMappingCovariate* PresentCovariate(CReadData& rd,
                                          const std::shared_ptr<CColumnMapping>& cm,
                                          int mode, double* v, bool noteEmpty = false) {
  auto* m = MappingAs<CColumnMappingCovariate>(cm.get());
  if (!m || !Selected(*m, mode) || m->iCol < 0) return nullptr;
  if (!PassesFilter(rd, m->filter)) return nullptr;
  *v = RowValue(rd, m->iCol);
  if (*v != MISSING_VALUE) return m;
  if (noteEmpty) NoteCovariateEmptyBeforeFirst(rd, *m);
  return nullptr;
}

}  // namespace

// First value of each covariate of the block as COVR; later values are only
// collected (and offered to the predictive-check capture when they change).
void CReadData::HandlePossibleGetCovariateEvents(
    CTarvex& run, double t, double id1, double id2, double id3, double id4,
    double id5, std::vector<double>& covTimes,
    std::vector<std::string>& covNames, std::vector<double>& covValues,
    FILE* iniCovr, int block, int mode) {
  for (int at : MappingsOfType(CMT_Covariate)) {
    const auto& cm = colmaps[at];
    double v;
    CColumnMappingCovariate* m = PresentCovariate(*this, cm, mode, &v, true);
    if (!m) continue;
    covTimes.push_back(t);
    covNames.push_back(m->sCovName);
    covValues.push_back(v);
    const char* name = m->sCovName.c_str();
    if (!m->bMarked) {
      // Written before the block's timed records, the first value stands
      // from the block's start, over the empty cells before it.
      NoteCovariateFirstValue(*this, *m, block);
      Op2(run, CLR);
      Num2(run, v);
      Named2(run, COVR, m->sCovName);
      m->bMarked = 1;
      m->dLastValue = v;
      if (block == 0) {
        RecordSubjectInitialCovariate(run, id1, id2, id3, id4, id5, name, v,
                                      iniCovr);
        RecordSubjectInitialCovariateForBootstrapStrat(run, id1, id2, id3, id4,
                                                       id5, name, v, iniCovr);
      }
      RecordSubjectCovariateForPredCheckStrat(run, id1, id2, id3, id4, id5,
                                              name, v, iniCovr);
    } else if (v != m->dLastValue) {
      m->dLastValue = v;
      RecordSubjectCovariateForPredCheckStrat(run, id1, id2, id3, id4, id5,
                                              name, v, iniCovr);
    }
  }
}

namespace {

// A covariate's next setting in the block lies before the current row: the
// rows are out of time order, and the message names the subject and the two
// lines, then the process ends at once (status 1).
[[noreturn]] void TimeGoesBack(const CTarvex& run, const CReadData& rd,
                               const CColumnMappingCovariate& m, double t,
                               double tn) {
  const int ids[5] = {(int)run.GetId1(), (int)run.GetId2(), (int)run.GetId3(),
                      (int)run.GetId4(), (int)run.GetId5()};
  // The row of the earlier time: the next row of the subject in this
  // dataset that gives the covariate at that time.
  int later = -1;
  for (int r = rd.iCurRow + 1; r < rd.nRow && later < 0; ++r) {
    const size_t base = (size_t)r * rd.nCol;
    bool same = true;
    for (int k = 0; k < 5 && same; ++k)
      same = rd.iIdCol[k] < 0 || (int)rd.data[base + rd.iIdCol[k]] == ids[k];
    if (!same) break;
    if (m.iCol >= 0 && rd.data[base + m.iCol] != MISSING_VALUE &&
        sortkeys::TimeKey(rd, r) == tn)
      later = r;
  }
  // The times as the user wrote them (dates and clock times as in the
  // cells, not hours from the date origin).
  const std::string now = RowTimeWords(rd, rd.iCurRow, t);
  char hours[32];
  std::snprintf(hours, sizeof hours, "%g", tn);
  const std::string next = later >= 0 ? RowTimeWords(rd, later, tn) : hours;
  std::fprintf(stderr,
               "Error: Next time %s is less than current time %s. (Was reset "
               "intended?)\n",
               next.c_str(), now.c_str());
  // Whichever covariate met them first, it is the rows that are out of
  // order: the covariate is named only when no row of this data set shows
  // the earlier time.
  const std::string subject = SubjectWords(ids), file = VisibleText(rd.sFileName);
  if (later >= 0)
    std::fprintf(stderr, "  %s: data file '%s', line %d (time %s) comes after line %d (time %s)\n",
                 subject.c_str(), file.c_str(), rd.RowLine(later), next.c_str(),
                 rd.RowLine(rd.iCurRow), now.c_str());
  else
    std::fprintf(stderr,
                 "  %s: data file '%s', line %d (time %s) comes before the setting of %s at "
                 "time %s\n",
                 subject.c_str(), file.c_str(), rd.RowLine(rd.iCurRow), now.c_str(),
                 m.sCovName.c_str(), next.c_str());
  NoteRowsOutOfOrder(run, &rd, rd.iCurRow, later >= 0 ? &rd : nullptr, later);
  TarvexErrorExit();
}

}  // namespace

// Interval settings: each present value, with the time and value of the
// covariate's next setting in the block, as DCOVR (value applies backward) or
// FCOVR (forward). The record cursor walks the first pass's lists in step.
void CReadData::HandleCovariateSettingEvents(
    CTarvex& run, int& recordCursor, double t,
    const std::vector<double>& covTimes,
    const std::vector<std::string>& covNames,
    const std::vector<double>& covValues, int suppress, int mode,
    const CovariateLinks* links) {
  const int n = (int)covNames.size();
  const bool linked = links && (int)links->next.size() == n &&
                      (int)links->prev.size() == n;
  for (int at : MappingsOfType(CMT_Covariate)) {
    const auto& cm = colmaps[at];
    double v;
    CColumnMappingCovariate* m = PresentCovariate(*this, cm, mode, &v);
    if (!m) continue;
    const int k = recordCursor;
    // The links answer for the entry under the cursor when it is this
    // covariate's (the passes in step); otherwise the lists are searched.
    const bool useLinks = linked && k < n && covNames[k] == m->sCovName;
    double tn = t, vn = v;
    bool hasNext = false;
    if (useLinks) {
      const int j = links->next[k];
      if (j >= 0) {
        tn = covTimes[j];
        vn = covValues[j];
        hasNext = true;
      }
    } else {
      for (int j = k + 1; j < n; ++j) {
        if (covNames[j] != m->sCovName) continue;
        tn = covTimes[j];
        vn = covValues[j];
        hasNext = true;
        break;
      }
    }
    if (hasNext && t > tn) TimeGoesBack(run, *this, *m, t, tn);
    // The previous setting is searched down to the block's first record: a
    // forward covariate whose second value differs from its first and equals
    // its third must still reach stream 1, or the change is never applied.
    double vp = k < n ? covValues[k] : v;
    if (useLinks) {
      if (links->prev[k] >= 0) vp = covValues[links->prev[k]];
    } else {
      for (int j = k - 1; j >= 0; --j) {
        if (j < n && covNames[j] == m->sCovName) {
          vp = covValues[j];
          break;
        }
      }
    }
    if (!suppress) {
      const unsigned char op = m->bForward ? FCOVR : DCOVR;
      const bool changes =
          m->bForward ? (v != vp || v != vn) : (hasNext && vn != v);
      auto write = [&](DataBuffer& s) {
        Op(s, CLR);
        Num(s, v);
        Num(s, tn - t);
        Num(s, vn);
        Named(s, op, m->sCovName);
      };
      if (changes) write(run.stream1);
      write(run.stream2);
    }
    recordCursor = k + 1;
  }
}

namespace {

// Marking, the record file and both captures for a covariate value of a
// subject without time.
void NoteValueNoTime(CTarvex& run, CReadData& rd, CColumnMappingCovariate& m,
                     double v, double id1, double id2, double id3, double id4,
                     double id5, FILE* iniCovr) {
  const char* name = m.sCovName.c_str();
  if (!m.bMarked) {
    m.bMarked = 1;
    m.dLastValue = v;
    rd.RecordSubjectInitialCovariate(run, id1, id2, id3, id4, id5, name, v,
                                     iniCovr);
    rd.RecordSubjectInitialCovariateForBootstrapStrat(run, id1, id2, id3, id4,
                                                      id5, name, v, iniCovr);
    rd.RecordSubjectCovariateForPredCheckStrat(run, id1, id2, id3, id4, id5,
                                               name, v, iniCovr);
  } else if (v != m.dLastValue) {
    m.dLastValue = v;
    rd.RecordSubjectCovariateForPredCheckStrat(run, id1, id2, id3, id4, id5,
                                               name, v, iniCovr);
  }
}

}  // namespace

void CReadData::HandlePossibleGetCovariateEventsNoTime(
    CTarvex& run, double id1, double id2, double id3, double id4, double id5,
    std::vector<std::string>& names, std::vector<double>& values,
    FILE* iniCovr) {
  for (int at : MappingsOfType(CMT_Covariate)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingCovariate>(cm.get());
    if (!m || m->iCol < 0 || !PassesFilter(*this, m->filter)) continue;
    const double v = RowValue(*this, m->iCol);
    if (v == MISSING_VALUE) {
      NoteCovariateEmptyBeforeFirst(*this, *m);
      continue;
    }
    names.push_back(m->sCovName);
    values.push_back(v);
    if (!m->bMarked) {
      NoteCovariateFirstValue(*this, *m, 0);
      Op2(run, CLR);
      Num2(run, v);
      Named2(run, COVR, m->sCovName);
    }
    NoteValueNoTime(run, *this, *m, v, id1, id2, id3, id4, id5, iniCovr);
  }
}

void CReadData::HandleCovariateSettingEventsNoTime(
    CTarvex& run, double id1, double id2, double id3, double id4, double id5,
    FILE* iniCovr, int notFirstRow, std::vector<std::string>& rowNames,
    std::vector<double>& rowValues) {
  for (int at : MappingsOfType(CMT_Covariate)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingCovariate>(cm.get());
    if (!m || m->iCol < 0 || !PassesFilter(*this, m->filter)) continue;
    const double v = RowValue(*this, m->iCol);
    if (v == MISSING_VALUE) continue;
    rowNames.push_back(m->sCovName);
    rowValues.push_back(v);
    if (!notFirstRow) continue;
    Op2(run, CLR);
    Num2(run, v);
    Named2(run, COVR, m->sCovName);
    NoteValueNoTime(run, *this, *m, v, id1, id2, id3, id4, id5, iniCovr);
  }
}

void CReadData::HandlePossibleGetCarryEvents(CTarvex& run, double id1,
                                             double id2, double id3,
                                             double id4, double id5,
                                             FILE* iniCarry, int block) {
  for (int at : MappingsOfType(CMT_Carry)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingCarry>(cm.get());
    if (!m || m->iCol < 0 || m->bMarked) continue;
    const double v = RowValue(*this, m->iCol);
    if (v == MISSING_VALUE) continue;
    m->bMarked = 1;
    if (block == 0)
      RecordSubjectInitialCarry(run, id1, id2, id3, id4, id5,
                                m->sColName.c_str(), v, iniCarry);
  }
}

void CReadData::HandlePossibleGetCarryEventsNoTime(CTarvex& run, double id1,
                                                   double id2, double id3,
                                                   double id4, double id5,
                                                   FILE* iniCarry) {
  HandlePossibleGetCarryEvents(run, id1, id2, id3, id4, id5, iniCarry, 0);
}

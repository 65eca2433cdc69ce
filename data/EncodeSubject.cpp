// Subject encoding: the id records, the choice between subjects with and
// without time, the multi-valued covariate check and the files written after
// the last subject.
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/BootstrapStrata.h"
#include "data/EncodeInternal.h"
#include "data/EncodeSubjectInternal.h"
#include "driver/ModelException.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/RunStart.h"
#include "driver/Utilities.h"

using namespace encode;

namespace encode {

// The five ids of the current row, read at once from the dataset that owns
// it (GetId1 to GetId5 in one step: -1 for a level without a column, and
// for all without a dataset).
SubjectIds CurrentIds(const CTarvex& run) {
  SubjectIds ids;
  const CReadData* rd = run.getRD();
  if (!rd) return ids;
  const int n = (int)rd->curRow.size();
  for (int k = 0; k < 5; ++k) {
    const int col = rd->iIdCol[k];
    if (col >= 0 && col < n) ids.v[k] = rd->curRow[col];
  }
  return ids;
}

bool RowBelongsToSubject(const CTarvex& run, const SubjectIds& ids) {
  if (run.iRow < 0 || run.iRow >= (int)run.rowOrder.size()) return false;
  const CReadData* rd = run.getRD();
  const int n = rd ? (int)rd->curRow.size() : 0;
  for (int k = 0; k < 5; ++k) {
    const int col = rd ? rd->iIdCol[k] : -1;
    const double v = col >= 0 && col < n ? rd->curRow[col] : -1.0;
    if (v != ids.v[k]) return false;
  }
  return true;
}

void SetCursorRow(CTarvex& run) {
  run.whichRD = (run.iRow >= 0 && run.iRow < (int)run.rowOrder.size())
                    ? run.rowOrder[run.iRow]
                    : 0;
  run.validatowhich();
  run.LoadCurrentRows();
}

}  // namespace encode

void CTarvex::GetUniqueCovariateNamesAndMultiValuesFlag(
    const std::vector<std::string>& names, const std::vector<double>& values,
    std::vector<std::string>& uniqueNames,
    std::vector<unsigned short>& multiFlags) {
  // One pass over the subject's values, each name found among the unique
  // names: a name's first value of this subject is its reference, and any
  // other value marks it multi-valued. (Scanning the values once per name
  // was quadratic in a statement of thousands of covariates.) Few unique
  // names are searched directly; past kFew an index takes over.
  constexpr size_t kFew = 16;
  std::unordered_map<std::string_view, size_t> index;
  bool indexed = false;
  auto find = [&](const std::string& name) -> size_t {
    if (indexed) {
      const auto it = index.find(name);
      return it == index.end() ? uniqueNames.size() : it->second;
    }
    for (size_t u = 0; u < uniqueNames.size(); ++u)
      if (uniqueNames[u] == name) return u;
    return uniqueNames.size();
  };
  auto buildIndex = [&]() {
    indexed = true;
    index.clear();
    for (size_t u = 0; u < uniqueNames.size(); ++u)
      index.emplace(uniqueNames[u], u);
  };
  // The index holds views of uniqueNames: room first, so that no name moves.
  if (uniqueNames.capacity() < uniqueNames.size() + names.size())
    uniqueNames.reserve(std::max(2 * uniqueNames.capacity(),
                                 uniqueNames.size() + names.size()));
  if (uniqueNames.size() > kFew) buildIndex();
  std::vector<size_t> slot(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    size_t u = find(names[i]);
    if (u == uniqueNames.size()) {
      uniqueNames.push_back(names[i]);
      multiFlags.push_back(0);
      if (indexed)
        index.emplace(uniqueNames.back(), u);
      else if (uniqueNames.size() > kFew)
        buildIndex();
    }
    slot[i] = u;
  }
  std::vector<char> haveRef(uniqueNames.size(), 0);
  std::vector<double> ref(uniqueNames.size(), 0.0);
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t u = slot[i];
    if (!haveRef[u]) {
      haveRef[u] = 1;
      ref[u] = values[i];
    } else if (values[i] != ref[u]) {
      multiFlags[u] = 1;
    }
  }
}

void CTarvex::ReadDataFileOneIdWithoutTime(
    int& cursor, double id1, double id2, double id3, double id4, double id5,
    std::vector<std::string>& uniqueNames,
    std::vector<unsigned short>& multiFlags, FILE* iniCovr, FILE* iniCarry) {
  const SubjectIds ids{{id1, id2, id3, id4, id5}};
  const int saved[4] = {cursor, iRow1, iRow2, iRow4};
  SetCursorRow(*this);
  for (CReadData* rd : {&rd1, &rd2, &rd4}) {
    rd->UnmarkCovariateColmaps();
    rd->UnmarkCarryColmaps();
  }
  std::vector<std::string> names;
  std::vector<double> values;
  while (RowBelongsToSubject(*this, ids)) {
    HandlePossibleGetCovariateEventsNoTime(id1, id2, id3, id4, id5, names,
                                           values, iniCovr);
    HandlePossibleGetCarryEventsNoTime(id1, id2, id3, id4, id5, iniCarry);
    StepRow();
  }
  GetUniqueCovariateNamesAndMultiValuesFlag(names, values, uniqueNames,
                                            multiFlags);

  cursor = saved[0];
  iRow1 = saved[1];
  iRow2 = saved[2];
  iRow4 = saved[3];
  SetCursorRow(*this);
  bool first = true;
  while (RowBelongsToSubject(*this, ids)) {
    const int before = stream1.nBytes;
    std::vector<std::string> rowNames;
    std::vector<double> rowValues;
    HandleCovariateSettingEventsNoTime(id1, id2, id3, id4, id5, iniCovr,
                                       !first, rowNames, rowValues);
    HandlePossibleObservationEventsNoTime(rowNames, rowValues);
    if (stream1.nBytes > before) Op(stream1, ENDROW);
    Op(stream2, ENDROW);
    first = false;
    StepRow();
  }
}

void CTarvex::ReadDataFile_Phase2() {
  dMinObs = dMinObsStart;
  ResultFile iniCovrFile("IniCovr.txt", ResultFile::Staged);
  ResultFile iniCarryFile("IniCarry.txt", ResultFile::Staged);
  FILE* iniCovr = iniCovrFile.fp();
  FILE* iniCarry = iniCarryFile.fp();
  // Written through large buffers and flushed when closed.
  for (FILE* f : {iniCovr, iniCarry}) std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  iRow = iRow1 = iRow2 = iRow4 = 0;
  SetCursorRow(*this);

  rd1.GetCategoricalObservations();
  rd2.GetCategoricalObservations();
  rd4.GetCategoricalObservations();

  if (iBootSeed >= 0)
    FindBootstrapStratColumns(rd1);
  else
    WarnOfStrataWithoutBootstrap();

  const bool withoutTime =
      (rd1.nRow > 0 && rd1.iDateCol < 0 && rd1.iTimeCol < 0) ||
      (rd2.nRow > 0 && rd2.iDateCol < 0 && rd2.iTimeCol < 0);
  std::vector<std::string> uniqueNames;
  std::vector<unsigned short> multiFlags;
  SubjectIds previous;
  bool firstSubject = true;
  int subjectsEncoded = 0;
  while (iRow < (int)rowOrder.size()) {
    const SubjectIds ids = CurrentIds(*this);
    // Id records from the outermost level that changed.
    int from = 0;
    if (!firstSubject)
      while (from < 4 && ids.v[from] == previous.v[from]) ++from;
    for (int k = from; k < 5; ++k) {
      Op2(*this, (unsigned char)(ID1 + k));
      stream1.PutLong((int)ids.v[k]);
      stream2.PutLong((int)ids.v[k]);
    }
    ++nid5;
    const double* v = ids.v;
    if (withoutTime)
      ReadDataFileOneIdWithoutTime(iRow, v[0], v[1], v[2], v[3], v[4],
                                   uniqueNames, multiFlags, iniCovr, iniCarry);
    else
      ReadDataFileOneIdWithTime(iRow, v[0], v[1], v[2], v[3], v[4],
                                uniqueNames, multiFlags, iniCovr, iniCarry);
    if (iBootSeed >= 0) EndBootstrapStratSubject(++subjectsEncoded, ids.v[4]);
    previous = ids;
    firstSubject = false;

    if (iMethod == 1 || iMethod == 7) {
      for (size_t u = 0; u < uniqueNames.size(); ++u) {
        if (!multiFlags[u] || !GetCovariateIsInCMatrix(uniqueNames[u].c_str()))
          continue;
        const int pos = (int)ids.v[4];
        // One line, with the ways out: a method that takes covariates that
        // change within a subject, or the covariate kept out of the C matrix.
        std::fprintf(stderr,
                     "Error: The selected engine cannot work with covariate effects "
                     "where the covariate, in this case `%s`, has multiple values for "
                     "subject '%s': method %d (%s) takes a covariate in the C matrix "
                     "only when it has one value per subject; choose another method, "
                     "such as /m 3 or /m 5, or keep %s out of the C matrix of the "
                     "model.\n",
                     VisibleText(uniqueNames[u]).c_str(),
                     VisibleText(pos >= 0 && pos < nIds ? idTable[pos] : "").c_str(), iMethod,
                     iMethod == 1 ? "ZUDOD" : "SAEM", VisibleText(uniqueNames[u]).c_str());
        TarvexErrorExit();
      }
    }
  }

  bCMatrixCovariateVaries = false;
  for (size_t u = 0; u < uniqueNames.size(); ++u)
    if (multiFlags[u] && GetCovariateIsInCMatrix(uniqueNames[u].c_str()))
      bCMatrixCovariateVaries = true;
  stream1.PutByte(OP_END);
  stream2.PutByte(OP_END);
  ResultFile mult("MultCovr.txt", ResultFile::Staged);
  for (size_t u = 0; u < uniqueNames.size(); ++u)
    std::fprintf(mult.fp(), "\"%s\", %d\n", uniqueNames[u].c_str(), (int)multiFlags[u]);
  // Complete, they replace the files of the run before once the run is
  // accepted (driver/RunStart.h).
  for (ResultFile* f : {&iniCovrFile, &iniCarryFile, &mult}) {
    f->Finish();
    HoldUntilAccepted(*f);
  }
  if (dMinObs < dMinObsStart) {
    double floor = dMinObs * 0.25;
    SetLogFloor(&floor);
  }
}

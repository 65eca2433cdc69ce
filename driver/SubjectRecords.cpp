// The subject records (array `subjects`) and the layout of the random
// effects in the parameter vector, built by one walk of event stream 1 with a
// cursor on stream 2 following it; then, for a bootstrap replicate, the
// resampling of the records.
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/BootstrapStrata.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/Random.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "eval/EventStream.h"
#include "eval/Interp.h"

int nSubjectRecords = 0;

namespace {

// The bootstrap stratification values in use, tried in this order.
const std::vector<double>* const kStratValues[3] = {
    &daBootStrat1Val, &daBootStrat2Val, &daBootStrat3Val};

// Whether subject a goes before subject b (equal keys keep their order).
bool StratFirst(int a, int b) {
  for (const std::vector<double>* values : kStratValues) {
    if (static_cast<size_t>(a) >= values->size() ||
        static_cast<size_t>(b) >= values->size())
      continue;
    const double va = (*values)[a];
    const double vb = (*values)[b];
    if (va < vb) return true;
    if (vb < va) return false;
  }
  return true;
}

bool SameStratum(int a, int b) {
  const int columns[3] = {jBootStrat1, jBootStrat2, jBootStrat3};
  for (int k = 0; k < 3; ++k) {
    if (columns[k] < 0) continue;
    const std::vector<double>& values = *kStratValues[k];
    const double va = static_cast<size_t>(a) < values.size() ? values[a] : 0.0;
    const double vb = static_cast<size_t>(b) < values.size() ? values[b] : 0.0;
    if (!(va == vb)) return false;
  }
  return true;
}

// A stratum of one subject redraws that subject: on a continuous covariate
// (every subject its own stratum) the replicate is the data set itself.
void WarnOfSingleSubjectStrata(int single, int strata, int n) {
  const std::string by = BootstrapStratOptionsInUse();
  std::fprintf(stderr,
               "Warning: %s makes %d %s of one subject (of %d strata for %d subjects): a "
               "stratum of one subject can only redraw that subject, so %s not "
               "resampled. Stratify by a covariate whose values are each shared by several "
               "subjects.\n",
               by.c_str(), single, single == 1 ? "stratum" : "strata", strata, n,
               single == 1 ? "that subject is" : "those subjects are");
}

int Draw(int n) {
  int k = static_cast<int>(GetUniform() * n);
  return k < n ? k : n - 1;
}

// Record i keeps the level-5 row of place i of the layout, whichever subject
// was drawn into it: every drawn copy is a subject with random effects of its
// own, at the row where the engines (eta + i x nEta5) look for them.
void KeepOwnRows(const std::vector<SubjectRecord>& work, int n) {
  for (int i = 0; i < n; ++i) subjects[i].rows[4] = work[i].rows[4];
}

// Draws the replicate from the n records of the walk.
void Resample(const std::vector<SubjectRecord>& work, int n) {
  SetRandomSeed(iBootSeed);
  GetUniform();  // one draw is discarded
  if (jBootStrat1 < 0 && jBootStrat2 < 0 && jBootStrat3 < 0) {
    for (int i = 0; i < n; ++i) subjects[i] = work[Draw(n)];
    KeepOwnRows(work, n);
    return;
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  MergeSortSubjectsByCovariate(order.data(), 0, n);
  int m = 0, strata = 0, single = 0;
  while (m < n) {
    int g = 1;
    while (m + g < n && SameStratum(order[m + g], order[m])) ++g;
    for (int i = 0; i < g; ++i) subjects[m + i] = work[order[m + Draw(g)]];
    m += g;
    ++strata;
    if (g == 1) ++single;
  }
  KeepOwnRows(work, n);
  if (single > 0 && IsFirstProcess()) WarnOfSingleSubjectStrata(single, strata, n);
}

}  // namespace

void MergeSortSubjectsByCovariate(int* order, int start, int count) {
  if (count <= 1) return;
  const int left = count / 2;
  MergeSortSubjectsByCovariate(order, start, left);
  MergeSortSubjectsByCovariate(order, start + left, count - left);
  std::vector<int> merged;
  merged.reserve(count);
  int i = start, j = start + left;
  const int iEnd = start + left, jEnd = start + count;
  while (i < iEnd && j < jEnd)
    merged.push_back(StratFirst(order[i], order[j]) ? order[i++] : order[j++]);
  while (i < iEnd) merged.push_back(order[i++]);
  while (j < jEnd) merged.push_back(order[j++]);
  for (int k = 0; k < count; ++k) order[start + k] = merged[k];
}

double* PointLevelRow(int level, double* slot, double* vectorEnd) {
  const int rowSize[6] = {0, nEta1, nEta2, nEta3, nEta4, nEta5};
  if (rowSize[level] > 0 && (!slot || slot + rowSize[level] > vectorEnd))
    ThrowModelException(
        "The random effects of the data do not fit in the parameter vector");
  args[level] = slot;
  return slot ? slot + rowSize[level] : slot;
}

void CTarvex::GetSubjectSpecificArrays() const {
  delete[] subjects;
  nSubjectRecords = 0;
  subjects = new SubjectRecord[nid5 > 0 ? nid5 : 1];
  std::vector<SubjectRecord> work(nid5 > 0 ? nid5 : 0);

  iSubj = 0;
  double* const vectorStart = args[0];
  double* const vectorEnd = vectorStart ? vectorStart + nParamCount : nullptr;
  double* slot = vectorStart ? vectorStart + GetNFixef() + GetNError() : nullptr;

  const unsigned char* p1 = stream1.byteBuf;
  const unsigned char* p2 = stream2.byteBuf;
  SubjectId ids = {{-1, -1, -1, -1, -1}};
  int level = 0;
  if (p1 && stream1.nBytes > 0 && *p1 == ID1) {
    while (OpIsIdRecord(*p1) && *p1 <= level + 1) {
      level = *p1;
      ids.data[level - 1] = StreamReadInt(p1 + 1);
      p1 += kIdRecordSize;
      if (p2 && *p2 == level) p2 += kIdRecordSize;
      slot = PointLevelRow(level, slot, vectorEnd);
      if (level < ID5) continue;

      if (iSubj >= nid5)
        ThrowModelException(
            "The event stream holds more subjects than the data input "
            "counted");
      SubjectRecord& r = work[iSubj];
      r.id = ids;
      r.pos1 = p1;
      r.pos2 = p2;
      r.etaNext = slot;
      r.index = iSubj;
      for (int k = 0; k < 5; ++k) r.rows[k] = args[k + 1];
      if (iSubj == 0) eta = args[5];
      ++iSubj;
      ScanOneSubject(&p1);
      if (p2) ScanOneSubject(&p2);
      level = ID5;
      if (!OpIsIdRecord(*p1)) break;
    }
  }
  for (int i = 0; i < iSubj; ++i) subjects[i] = work[i];
  nSubjectRecords = iSubj;
  if (iBootSeed >= 0 && iSubj > 0) Resample(work, iSubj);
}

void CountRecordSubjObs(int& nSubj, int& nObs, double& maxTime) {
  nSubj = 0;
  nObs = 0;
  for (int i = 0; i < nSubjectRecords && subjects; ++i) {
    const unsigned char* p = subjects[i].pos1;
    double t = -1.0;
    ScanOneSubjectCountObs(&p, &nObs, &t);
    if (t > maxTime) maxTime = t;
    ++nSubj;
  }
}

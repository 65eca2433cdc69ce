// Engine bridge: the observation counts of one subject (quantified and
// censored), by scans of its part of event stream 1 that call no model.
#include "driver/SubjectRecord.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"

namespace {

// Subject i's part of event stream 1; null for an unknown subject (subjects
// count from 1).
const unsigned char* SubjectStart(int i) {
  if (!subjects || i < 1 || i > nid5) return nullptr;
  return subjects[i - 1].pos1;
}

}  // namespace

void getnobs1_(int* i, int* n) {
  *n = 0;
  const unsigned char* p = SubjectStart(*i);
  if (!p) return;
  double maxTime = -1.0;
  ScanOneSubjectCountObs(&p, n, &maxTime);
}

void getncensored1_(int* i, int* n) {
  *n = 0;
  const unsigned char* p = SubjectStart(*i);
  if (p) ScanOneSubjectCountCensored(&p, n);
}

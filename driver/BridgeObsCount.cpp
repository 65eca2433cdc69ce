// Engine bridge: the observation count of one subject, by a scan of its part
// of event stream 1 that calls no model.
#include "driver/SubjectRecord.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"

void getnobs1_(int* i, int* n) {
  *n = 0;
  // Subjects count from 1; an unknown subject has no observations.
  if (!subjects || *i < 1 || *i > nid5) return;
  const unsigned char* p = subjects[*i - 1].pos1;
  if (!p) return;
  double maxTime = -1.0;
  ScanOneSubjectCountObs(&p, n, &maxTime);
}

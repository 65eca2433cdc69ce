// The subject runners of the result writers that watch a subject's events
// through their own callback table.
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "output/OutputRoutines.h"

namespace {

// The record of the current subject; a number outside the records ends the
// run rather than read past them.
const SubjectRecord& CurrentRecord() {
  if (!subjects || iSubj < 0 || iSubj >= nSubjectRecords)
    ThrowModelException("result output: subject number " +
                        std::to_string(iSubj) + " is out of range");
  return subjects[iSubj];
}

void RunLikelihood(const unsigned char* start, const SubjectId& id) {
  const unsigned char* p = start;
  int nObs = 0;
  double ll = 0.0, grad = 0.0;
  LLOneSubject(0, &nObs, &p, id, nullptr, &ll, &grad);
}

}  // namespace

void RUNSUBJ() {
  const SubjectRecord& r = CurrentRecord();
  restartId = r.id;
  RunLikelihood(r.pos1, r.id);
}

void RUNSUBJTBLS() {
  const SubjectRecord& r = CurrentRecord();
  restartId = r.id;
  RunLikelihood(r.pos2, r.id);
}

void SIMSUBJ(double* maxTime, int* flagA, int* flagB) {
  const SubjectRecord& r = CurrentRecord();
  restartId = r.id;
  const double saved = GetMaxTime();
  SetMaxTime(*maxTime);
  const unsigned char* p = r.pos2;
  int ok = 1;
  SimOneSubject(&p, r.id, &ok, 1, *flagA, *flagB);
  // The limit belongs to this subject only, whether or not its run
  // succeeded.
  SetMaxTime(saved);
  if (!ok) throw new CSubjectModelException(SubjectFailureText(r.id.data[4]));
}

const unsigned char* RunEta5(const unsigned char* cursor) {
  const unsigned char* p = cursor;
  int nObs = 0;
  double ll = 0.0, grad = 0.0;
  LLOneSubject(0, &nObs, &p, restartId, nullptr, &ll, &grad);
  return p;
}

// Sizing the parameter vector, counting the subjects of event stream 1 and
// the initial-covariate pass of one subject.
#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"

void CountSubjObs(int& nSubj, int& nObs, double& maxTime) {
  CountStreamSubjObs(tarvex.stream1.byteBuf, tarvex.stream1.nBytes, nSubj,
                     nObs, maxTime);
}

void CTarvex::CalcParamCount() {
  const int nFixef = GetNFixef();
  const int nError = GetNError();
  const int nRanef5 = GetNRanef5();
  CheckOmega5Allocated(nRanef5);
  int nSubj = 0;
  int nObs = 0;
  double maxTime = -1.0;
  CountSubjObs(nSubj, nObs, maxTime);
  // In mode 3 dSimMax can raise the counted maximum time but never lower it.
  if (iMode == 3 && maxTime < dSimMax) maxTime = dSimMax;
  // Padding each factor by ten keeps the size positive even with no subjects or random effects: 2
  // random effects, 5 subjects, 3 fixed effects and 1 error give 12 * 15 + 3 + 1 + 10 = 194.
  nParamCount = (nRanef5 + 10) * (nSubj + 10) + nFixef + nError + 10;
  SetMaxTime(maxTime);
}

void InitSubjectCovariates(int i) {
  // The call gets the address of this local copy, so pos1 itself cannot be moved through it.
  const unsigned char* p = subjects[i].pos1;
  int ok = 1;
  Init1OneSubject(&p, subjects[i].id, &ok);
}

#include "eval/ODEErrorReporterSubject.h"

#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"

// Referenced weakly: a program without a run state (a solver test) links, and
// then simply has no current subject.
#pragma weak tarvex
#pragma weak subjects
#pragma weak iSubj
#pragma weak nid5

bool ReporterCurrentSubject(SubjectId* id) {
  if (!&iSubj || !&nid5 || !&subjects) return false;
  // The subject number is tested before the subject records are read.
  if (iSubj < 0 || iSubj >= nid5 || !subjects) return false;
  *id = subjects[iSubj].id;
  return true;
}

std::string ReporterIdText(int index) {
  if (!&tarvex) return std::string();
  if (index < 0 || index >= tarvex.nIds || !tarvex.idTable || !tarvex.idTable[index])
    return std::string();
  return tarvex.idTable[index];
}

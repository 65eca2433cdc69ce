#include "eval/ODEErrorReporterSubject.h"

#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"

bool ReporterCurrentSubject(SubjectId* id) {
  // The subject number is tested before the subject records are read.
  if (iSubj < 0 || iSubj >= nid5 || !subjects) return false;
  *id = subjects[iSubj].id;
  return true;
}

std::string ReporterIdText(int index) { return tarvex.IdText(index); }

#pragma once
// "StrCov.txt" written along another writer's pass over the subjects (the
// dose file's), from the state each subject's run leaves: Begin opens the
// file, Subject writes the lines of the subject just run, End closes it.
#include "mutil/Subject.h"

void StrCovBegin();
void StrCovSubject(const SubjectId& id);
void StrCovEnd();

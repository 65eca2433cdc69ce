#pragma once
// What the result writers that re-run the subjects share: pointing the
// random-effect entries of args at a subject's rows, and a subject's id texts
// as the comma-separated files print them.
#include <string>

#include "mutil/Subject.h"

// Points args[1..5] at the random-effect rows of subject record i, so that
// the subject runs with its estimated random effects; without records, the
// level-5 row is taken from the parameter vector behind the fixed effects
// and error terms.
void PointArgsAtSubject(int i, int nFixef, int nError);

// The id text of one level of id; "" for a level that is not used or an
// index outside the id table.
std::string IdLevelText(const SubjectId& id, int level);

// The five ids as a row's first five cells: each id between double quotes
// when it is not empty, an empty cell otherwise, joined by commas.
std::string MaybeQuotedIdCells(const SubjectId& id);

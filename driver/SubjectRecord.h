#pragma once
// One record per subject of the run, in event-stream order (array
// `subjects`, built by the subject preparation).
#include <vector>

#include "mutil/Subject.h"

// A span of the independent variable; subject records keep a list of them
// that nothing fills.
struct TimeInterval {
  double tStart = 0.0;
  double tEnd = 0.0;
};

struct SubjectRecord {
  SubjectId id;                    // id-table indices of levels 1..5
  const unsigned char* pos1 = nullptr;  // first instruction in stream 1
  const unsigned char* pos2 = nullptr;  // first instruction in stream 2
  double* etaNext = nullptr;  // just past the subject's level-5 eta slot
  int index = 0;              // number in stream order, from 0
  std::vector<TimeInterval> intervals;  // always empty
  // The random-effect rows of levels 1..5 with which the subject is
  // evaluated (entries 1..5 of args). The level-5 row belongs to the record's
  // place, not to the drawn subject, so that a subject drawn twice by the
  // bootstrap has two rows of its own: row i of the layout is record i's.
  double* rows[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// Number of records in `subjects` (the subjects of event stream 1; nid5 when
// the data input counted them right).
extern int nSubjectRecords;

// Counts the subjects and observations of the subject records (after any
// bootstrap resampling, so a subject drawn twice counts twice); maxTime is
// raised to the latest time met.
void CountRecordSubjObs(int& nSubj, int& nObs, double& maxTime);

// Points args[level] (level 1 to 5) at the random-effect row of that level
// that starts at slot, and returns the position behind the row. The rows of
// a walk over an event stream follow each other behind the fixed effects and
// error terms, one per id record, in stream order. A row that does not end
// by vectorEnd ends the run through a CModelException.
double* PointLevelRow(int level, double* slot, double* vectorEnd);

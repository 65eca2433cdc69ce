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
};

#pragma once
// The walk of the run modes over an event stream: unit by unit, level by
// level, each level-5 unit one subject.
#include <functional>

#include "mutil/Subject.h"

// Walks the stream of `size` bytes from `stream`: it must begin with a
// level-1 id record; a record of level k may follow one of level k - 1 or
// lower; anything else ends the walk. onUnit(k) is called at every id record
// of level k (1 to 5); at every level-5 record onSubject receives the five
// latest id indices and the subject's first instruction. The walk goes on
// behind the subject's part of the stream whatever its run did, so a subject
// that fails part-way leaves the following subjects to be run.
void WalkStreamSubjects(
    const unsigned char* stream, long size,
    const std::function<void(int level)>& onUnit,
    const std::function<void(const SubjectId& id, const unsigned char* start)>&
        onSubject);

// Runs one walked subject in simulation mode with residual errors drawn,
// under its own OK flag (restartId names it for the interpreter and the ODE
// error reporter). A subject whose run fails is named, with the model's
// message, in a "Warning: " line on the standard error stream; the result
// says whether the run succeeded.
bool SimulateWalkedSubject(const SubjectId& id, const unsigned char* start);

// The random-effect rows of a walk: consecutive slices of the storage behind
// the fixed effects and error terms of the parameter vector, one per id
// record (the subject records lay them out the same way). Point(k) points
// the args entry of level k at the next slice.
class StreamEtaRows {
 public:
  StreamEtaRows(int nFixef, int nError, int paramCount);
  void Point(int level);

 private:
  double* next_;
  double* end_;
};

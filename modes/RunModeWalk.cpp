/*
 * Runs the subjects of an event stream one after another and turns failed runs into warnings or
 * exceptions. The walk decodes id records, points each level at its row of random effects, runs
 * the subject at level 5 and lets the caller's function decide whether to go on. The warning
 * variant wraps this walk and never stops early; the count it returns is what the closing
 * exception reports. Progress is shared with other code through iSubj and restartId.
 */
#include "modes/RunModeWalk.h"

#include <cstdio>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "eval/EventStream.h"
#include "eval/Interp.h"

ScopedCallbacks::ScopedCallbacks(ModelCallbackTable* table) {
  SetCallbacks(table);
}

// Clears the table rather than restoring an earlier one, so these objects must not be nested.
ScopedCallbacks::~ScopedCallbacks() { SetCallbacks(nullptr); }

void WalkRunModeSubjects(const CTarvex& state, int sampleResiduals,
                         const AfterWalkSubject& afterSubject) {
  iSubj = 0;
  InitHist();
  const unsigned char* p = state.stream1.byteBuf;
  if (!p || state.stream1.nBytes <= 0) return;

  double* const vectorStart = args[0];
  double* const vectorEnd =
      vectorStart ? vectorStart + state.GetParamCount() : nullptr;
  // The random effects begin behind the fixed effects and error terms; without a parameter vector
  // both pointers stay null.
  double* slot =
      vectorStart ? vectorStart + GetNFixef() + GetNError() : nullptr;

  const unsigned char* const end = p + state.stream1.nBytes;
  SubjectId id = {{-1, -1, -1, -1, -1}};
  int level = 0;
  // A record may go at most one level deeper: after level 2, levels 1 to 3 are accepted. Every
  // level below a changed outer id is therefore read again before the next subject runs.
  while (end - p >= kIdRecordSize && OpIsIdRecord(*p) && *p <= level + 1) {
    level = *p;
    id.data[level - 1] = StreamReadInt(p + 1);
    p += kIdRecordSize;
    slot = PointLevelRow(level, slot, vectorEnd);
    if (level < ID5) continue;

    restartId = id;
    int ok = 1;
    const unsigned char* run = p;
    SimOneSubject(&run, id, &ok, sampleResiduals, 0, 0);
    // Stopping here leaves iSubj at the index of the subject that ended the walk, not one past it.
    if (!afterSubject(id, ok)) return;
    ++iSubj;
    // The next unit lies behind the subject's part of the stream, wherever
    // its run stopped.
    ScanOneSubject(&p);
  }
}

// ok is only ever cleared here, so the caller must set it to 1 beforehand.
int WalkRunModeSubjectsWarning(const CTarvex& state, int* ok,
                               const std::function<void()>& afterSubject,
                               const char* items, const std::string& output) {
  int failed = 0;
  WalkRunModeSubjects(state, 1, [&](const SubjectId& id, int subjectOK) {
    if (!subjectOK) {
      std::fprintf(stderr, "Warning: %s\n",
                   FailedSubjectWarning(SubjectFailureText(id.data[4]), items,
                                        "'" + VisibleText(output) + "'")
                       .c_str());
      std::fflush(stderr);
      ++failed;
      *ok = 0;
    }
    afterSubject();
    return true;
  });
  return failed;
}

void ThrowWalkSubjectFailure(const SubjectId& id, const char* during) {
  // Returns only when the model stored no message for the subject; the general text below then
  // takes over.
  ThrowSubjectModelException(id.data[4]);
  ThrowModelException(std::string("Subject \"") + tarvex.IdText(id.data[4]) +
                      "\": its run failed in the " + during +
                      " and the model gave no reason");
}

void ThrowFailedSubjects(int failed, int nSubjects, const char* run, const char* items,
                         const std::string& output) {
  // With 3 failures among 10 subjects this begins "3 of 10 subjects failed in the".
  const std::string count = std::to_string(failed) + " of " + std::to_string(nSubjects) +
                            " subjects failed in the " + run + "; ";
  if (EverySubjectFailed(failed, nSubjects))
    ThrowModelException(count + "no result is written, and an earlier '" + VisibleText(output) +
                        "' is left as it was");
  ThrowModelException(count + "their " + items + " in '" + VisibleText(output) +
                      "' end where their run failed");
}

#pragma once
// The subject walk of the run modes that simulate from the data (simulation,
// binning of the predictive check, predictive-check replicates): event
// stream 1 from its first byte, level by level, every subject run once in
// simulation mode with the random effects held in the random-effect storage.
#include <functional>
#include <string>

#include "mutil/Subject.h"

class CTarvex;
class ModelCallbackTable;

// Installs a callback table for as long as the object lives, so that the
// table is removed also when a subject's failure ends a run by an exception.
class ScopedCallbacks {
 public:
  explicit ScopedCallbacks(ModelCallbackTable* table);
  ~ScopedCallbacks();
  ScopedCallbacks(const ScopedCallbacks&) = delete;
  ScopedCallbacks& operator=(const ScopedCallbacks&) = delete;
};

// Called after each subject with its id and its run flag (0 when the model
// failed); true goes on with the next subject, false ends the walk.
using AfterWalkSubject = std::function<bool(const SubjectId& id, int ok)>;

// Sets iSubj to 0, empties the model's value history (InitHist) and walks
// event stream 1 of state. Every id record of level k points args[k] at the
// next nEtak values of the random-effect storage (the parameter vector behind
// the fixed effects and error terms), which so holds one row per record in
// depth-first order: one row of nEta5 values per subject, in stream order,
// when only the subjects have random effects. Each level-5 record is a
// subject, run with SimOneSubject(cursor, id, ok, sampleResiduals, 0, 0)
// under the ids of the five latest records (restartId is set to them); then
// afterSubject runs, and iSubj advances. The walk goes on behind the
// subject's part of the stream wherever its run stopped, and ends at the
// first byte that is no id record of the next level or an outer one (the
// stream's end byte). A random-effect row that does not fit in the parameter vector ends
// the run through a CModelException.
void WalkRunModeSubjects(const CTarvex& state, int sampleResiduals,
                         const AfterWalkSubject& afterSubject);

// The failure of one subject of a walk: raises the subject's model exception
// ("Subject \"<id>\": <message>"); when the model stored no message it raises
// "Subject \"<id>\": its run failed" instead, so that a failed subject never
// leaves a walk's results short without a word. `during` names the run in
// that text ("binning run", ...).
[[noreturn]] void ThrowWalkSubjectFailure(const SubjectId& id,
                                          const char* during);

// The walk of the simulation and plot modes, residual errors drawn: a
// subject whose run fails (also past its last data row, where the grid or
// sweep times lie) is named, with the model's message, in a "Warning: " line
// on the standard error stream that says that its `items` ("rows",
// "curves") in `output` end where its run failed, and the walk goes on.
// afterSubject runs after each subject. ok is cleared when any subject
// failed; the result is the number that failed.
int WalkRunModeSubjectsWarning(const CTarvex& state, int* ok,
                               const std::function<void()>& afterSubject,
                               const char* items, const std::string& output);

// Whether every subject of a walk failed (and it had one): the run's output
// then holds nothing of use, and must not replace an earlier one.
inline bool EverySubjectFailed(int failed, int nSubjects) {
  return nSubjects > 0 && failed == nSubjects;
}

// The end of a simulation or plot run (`run`: "simulation", "plot run") in
// which `failed` of nSubjects subjects failed: a CModelException that says
// how many and, when every subject failed, that no result is written and an
// earlier `output` is left as it was; otherwise that the failed subjects'
// `items` ("rows", "curves") in `output` end where their run failed.
[[noreturn]] void ThrowFailedSubjects(int failed, int nSubjects, const char* run,
                                      const char* items, const std::string& output);

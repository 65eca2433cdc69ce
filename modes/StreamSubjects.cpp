/*
 * Steps through a stream of nested id records and hands each level-5 unit to a callback, then
 * moves behind that unit with ScanOneSubject. SimulateWalkedSubject runs a unit on its own copy of
 * the start pointer, so the walk's position does not depend on how far the run got. StreamEtaRows
 * relies on Point being called in record order, since each call uses up the next slice.
 */
#include "modes/StreamSubjects.h"

#include <cstdio>

#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "eval/EventStream.h"
#include "eval/Interp.h"

void WalkStreamSubjects(
    const unsigned char* stream, long size,
    const std::function<void(int level)>& onUnit,
    const std::function<void(const SubjectId& id, const unsigned char* start)>&
        onSubject) {
  if (stream == nullptr || size <= 0 || *stream != ID1) return;
  const unsigned char* const end = stream + size;
  const unsigned char* p = stream;
  SubjectId ids = {{-1, -1, -1, -1, -1}};
  int level = 0;
  while (end - p >= kIdRecordSize && OpIsIdRecord(*p) && *p <= level + 1) {
    level = *p;
    // Deeper entries keep old ids until their own records arrive. The level rises by at most one
    // per record, so levels 1 to 4 are set before a level 5 is reported.
    ids.data[level - 1] = StreamReadInt(p + 1);
    p += kIdRecordSize;
    onUnit(level);
    if (level < ID5) continue;
    onSubject(ids, p);
    ScanOneSubject(&p);
  }
}

bool SimulateWalkedSubject(const SubjectId& id, const unsigned char* start) {
  restartId = id;
  const unsigned char* p = start;
  int ok = 1;
  SimOneSubject(&p, id, &ok, 1, 0, 0);
  if (ok) return true;
  const char* message = GetErrorMsg();
  std::fprintf(stderr, "Warning: Subject \"%s\": %s\n", tarvex.IdText(id.data[4]),
               message && *message ? message : "its simulation failed");
  std::fflush(stderr);
  return false;
}

StreamEtaRows::StreamEtaRows(int nFixef, int nError, int paramCount)
    : next_(args[0] ? args[0] + nFixef + nError : nullptr),
      end_(args[0] ? args[0] + paramCount : nullptr) {}

void StreamEtaRows::Point(int level) {
  const int size[6] = {0, nEta1, nEta2, nEta3, nEta4, nEta5};
  // A level without random effects passes even when there is no parameter vector, and uses up no
  // storage.
  if (size[level] > 0 && (!next_ || next_ + size[level] > end_))
    ThrowModelException(
        "The random effects of the data do not fit in the parameter vector");
  args[level] = next_;
  if (next_) next_ += size[level];
}

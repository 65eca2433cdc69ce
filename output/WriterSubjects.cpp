// Shared pieces of the result writers that re-run the subjects.
#include "output/WriterSubjects.h"

#include <cstddef>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

void PointArgsAtSubject(int i, int nFixef, int nError) {
  if (subjects && i >= 0 && i < nSubjectRecords) {
    // The record's own rows: right for every nesting level, and for a
    // subject drawn twice by the bootstrap.
    for (int k = 0; k < 5; ++k) args[k + 1] = subjects[i].rows[k];
    return;
  }
  if (args[0])
    args[5] = args[0] + nFixef + nError + static_cast<std::ptrdiff_t>(i) * nEta5;
}

std::string IdLevelText(const SubjectId& id, int level) {
  if (level < 0 || level > 4) return "";
  return tarvex.IdText(id.data[level]);
}

std::string MaybeQuotedIdCells(const SubjectId& id) {
  std::string cells = MaybeQuote(IdLevelText(id, 0));
  for (int level = 1; level < 5; ++level)
    cells += "," + MaybeQuote(IdLevelText(id, level));
  return cells;
}

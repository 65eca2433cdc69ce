#pragma once
// The subject encoder's view of the merged-row cursor.
#include "driver/Tarvex.h"

namespace encode {

struct SubjectIds {
  double v[5] = {-1, -1, -1, -1, -1};
};

// The five id values of the current row.
SubjectIds CurrentIds(const CTarvex& run);
// True while the cursor is on a row of the subject with these ids.
bool RowBelongsToSubject(const CTarvex& run, const SubjectIds& ids);
// whichRD from the cursor, then the current row of every dataset.
void SetCursorRow(CTarvex& run);

}  // namespace encode

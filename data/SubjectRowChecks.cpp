// Subjects whose rows are not together, rows without an id, and ids that
// differ from those of the rows around them only by a stray character: each
// changes the number of subjects without a word otherwise.
#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "data/EdgeMarks.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

typedef std::array<int, 5> IdKey;  // id-table position per level, -1 unused

IdKey RowIds(const CReadData& rd, int r) {
  IdKey key;
  for (int k = 0; k < 5; ++k)
    key[k] = rd.iIdCol[k] >= 0 ? (int)rd.data[(size_t)r * rd.nCol + rd.iIdCol[k]] : -1;
  return key;
}

bool IdCellsEmpty(const CReadData& rd, int r) {
  for (int k = 0; k < 5; ++k)
    if (rd.iIdCol[k] >= 0 && !rd.cellText[(size_t)r * rd.nCol + rd.iIdCol[k]].empty())
      return false;
  return true;
}

}  // namespace

std::string RowSubjectWords(const CReadData& rd, int r) {
  if (r < 0 || r >= rd.nRow) return "subject \"\"";
  return SubjectWords(RowIds(rd, r).data());
}

void WarnSplitSubjectsAndEmptyIds(const CReadData& rd) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  if (rd.iIdCol[4] < 0 || rd.nRow == 0) return;
  std::set<IdKey> seen, warned;
  int emptyRows = 0, firstEmpty = -1;
  IdKey previous{};
  for (int r = 0; r < rd.nRow; ++r) {
    const bool empty = IdCellsEmpty(rd, r);
    if (empty && emptyRows++ == 0) firstEmpty = r;
    const IdKey ids = RowIds(rd, r);
    if (r > 0 && ids == previous) continue;
    // A new run of rows: a subject seen before comes back here. Rows
    // without an id have a warning of their own.
    if (!seen.insert(ids).second && !empty && warned.insert(ids).second)
      std::fprintf(stderr,
                   "Warning: Data file '%s', line %d: %s comes back after rows of "
                   "other subjects; its rows are read as two subjects (keep a "
                   "subject's rows together, or use /sort).\n",
                   VisibleText(rd.sFileName).c_str(), rd.RowLine(r),
                   SubjectWords(ids.data()).c_str());
    previous = ids;
  }
  if (emptyRows > 0)
    std::fprintf(stderr,
                 "Warning: Data file '%s', line %d: the id cells of the row are "
                 "empty; %s read as a subject with an empty id.\n",
                 VisibleText(rd.sFileName).c_str(), rd.RowLine(firstEmpty),
                 emptyRows == 1 ? "it is"
                                : ("it and " + std::to_string(emptyRows - 1) +
                                   " later such rows are")
                                      .c_str());
}

void RefuseIdsDifferingByMarks(const CReadData& rd) {
  for (int k = 0; k < 5; ++k) {
    const int col = rd.iIdCol[k];
    if (col < 0) continue;
    for (int r = 1; r < rd.nRow; ++r) {
      const std::string_view before = rd.cellText[(size_t)(r - 1) * rd.nCol + col];
      const std::string_view here = rd.cellText[(size_t)r * rd.nCol + col];
      if (!DifferOnlyByEdgeMarks(before, here)) continue;
      // The one with more characters around its letters and digits is the
      // one a character strayed into.
      const bool hereMarked = here.size() - WithoutEdgeMarks(here).size() >=
                              before.size() - WithoutEdgeMarks(before).size();
      const std::string_view marked = hereMarked ? here : before,
                             plain = hereMarked ? before : here;
      const int markedLine = rd.RowLine(hereMarked ? r : r - 1);
      const int plainLine = rd.RowLine(hereMarked ? r - 1 : r);
      std::fflush(stdout);
      std::fprintf(stderr,
                   "Error: Data file '%s', line %d, column %s: the id '%s' differs from the id "
                   "'%s' of line %d only by %s. Ids are texts, so its row would be read as a "
                   "subject of its own, apart from the rows of \"%s\"; write the id as the "
                   "subject's other rows do.\n",
                   VisibleText(rd.sFileName).c_str(), markedLine,
                   VisibleText(ColumnName(rd, col)).c_str(), VisibleText(marked).c_str(),
                   VisibleText(plain).c_str(), plainLine, EdgeMarksWords(marked, plain).c_str(),
                   VisibleText(plain).c_str());
      TarvexErrorExit();
    }
  }
}

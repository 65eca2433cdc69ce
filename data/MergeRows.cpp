// Dataset merge: the order of the rows of the main, dosing and parameters
// datasets, subject by subject, reset block by reset block and by time.
#include "data/MergeRows.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data/EdgeMarks.h"
#include "data/EncodeInternal.h"
#include "data/InputChecks.h"
#include "data/LargeBlocks.h"
#include "data/ReadData.h"
#include "data/SortKeys.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

namespace {

// Per-side bookkeeping of the reset blocks of the current subject.
struct Side {
  const CReadData& rd;
  const CColumnMappingReset* reset;  // the first reset mapping, or null
  int row = 0;                       // next unread row
  int lastReset = 0;                 // row that started the current block
  int block = 1;
  bool HasRow() const { return row < rd.nRow; }
};

const CColumnMappingReset* FirstReset(const CReadData& rd) {
  for (const auto& m : rd.colmaps)
    if (auto* r = dynamic_cast<const CColumnMappingReset*>(m.get())) return r;
  return nullptr;
}

// Compares the id keys of one level; past-the-end rows sort after every row
// whatever bytes the ids hold.
int CompareIds(const Side& a, const Side& b, const bool* text) {
  const bool aEnd = !a.HasRow(), bEnd = !b.HasRow();
  if (aEnd || bEnd) return aEnd == bEnd ? 0 : (aEnd ? 1 : -1);
  return sortkeys::CompareIdKeys(a.rd, a.row, b.rd, b.row, text);
}

bool sameId(const CReadData& d, int row, const bool* text) {
  if (row <= 0 || row >= d.nRow) return false;
  return sortkeys::CompareIdKeys(d, row, d, row - 1, text) == 0;
}

bool StartsBlock(const Side& s) {
  if (s.reset) {
    if (s.reset->iCol < 0) return false;
    const double v = s.rd.data[(size_t)s.row * s.rd.nCol + s.reset->iCol];
    return s.reset->dLow <= v && v <= s.reset->dHigh;
  }
  return s.rd.timeSortKey[s.row - 1] > s.rd.timeSortKey[s.row];
}

// Two datasets that end a subject in different reset blocks: the subject
// (that of a's row before the mismatch, or of b's when a has none) and, per
// dataset, the line that begins its last block.
[[noreturn]] void RefuseBlockMismatch(const Side& a, const Side& b) {
  const Side& before = a.row > 0 ? a : b;
  std::fprintf(stderr,
               "Error: Reset block mismatch. %s: data file '%s', line %d begins its reset "
               "block #%d, data file '%s', line %d its block #%d; the datasets must start a "
               "subject's reset blocks at the same times\n",
               RowSubjectWords(before.rd, before.row - 1).c_str(),
               VisibleText(a.rd.sFileName).c_str(),
               a.rd.RowLine(a.lastReset), a.block, VisibleText(b.rd.sFileName).c_str(),
               b.rd.RowLine(b.lastReset), b.block);
  TarvexErrorExit();
}

void UpdateBlock(Side& s, Side& other, bool isA, const bool* text) {
  if (!s.HasRow()) return;  // a used-up side keeps its bookkeeping
  if (!sameId(s.rd, s.row, text)) {
    if (isA && other.HasRow() && !sameId(other.rd, other.row, text) &&
        s.block != other.block)
      RefuseBlockMismatch(s, other);
    // The subject's first row begins its first block.
    s.block = 1;
    s.lastReset = s.row;
  } else if (s.lastReset < s.row && StartsBlock(s)) {
    s.lastReset = s.row;
    ++s.block;
  }
}

int compareRows(Side& a, Side& b, int useTime, const bool* text) {
  const int ids = CompareIds(a, b, text);
  if (ids != 0) return ids;
  if (!useTime) return 0;
  UpdateBlock(a, b, true, text);
  UpdateBlock(b, a, false, text);
  const bool aRow = a.HasRow(), bRow = b.HasRow();
  if (aRow && a.block <= b.block) {
    if (!bRow || a.block < b.block) return -1;
    const double ta = a.rd.timeSortKey[a.row], tb = b.rd.timeSortKey[b.row];
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
  }
  if (aRow) return bRow ? 1 : 0;
  return (!bRow || a.block < b.block) ? 0 : 1;
}

// The merge walks the datasets side by side and takes the row of the lower
// id first: it pairs each subject's rows only when every dataset lists its
// subjects in ascending order of their ids. A file that goes down would have
// its rows joined to another subject's (or its subjects split), so the run
// stops at the first row whose id sorts before the row's above it.
void RefuseSubjectsOutOfIdOrder(const CReadData& rd, const bool* text) {
  for (int r = 1; r < rd.nRow; ++r) {
    if (sortkeys::CompareIdKeys(rd, r - 1, rd, r, text) <= 0) continue;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Data file '%s', line %d: %s comes after %s (line %d), though its "
                 "id sorts before that one. The rows of the /d2 and /d4 data sets are "
                 "joined with the main data set's subject by subject in ascending order of "
                 "the ids (as numbers while every id is a number, else byte by byte as "
                 "texts), so each file must list its subjects in that order: give /sort, "
                 "which sorts them.\n",
                 VisibleText(rd.sFileName).c_str(), rd.RowLine(r),
                 RowSubjectWords(rd, r).c_str(), RowSubjectWords(rd, r - 1).c_str(),
                 rd.RowLine(r - 1));
    TarvexErrorExit();
  }
}

typedef std::array<int, 5> SubjectKey;  // id-table position per level, -1 none

SubjectKey KeyOf(const CReadData& rd, int r) {
  SubjectKey key;
  for (int k = 0; k < 5; ++k) key[k] = rd.idSortText[k].empty() ? -1 : rd.idSortText[k][r];
  return key;
}

// Whether two id texts write one number ("1.0" and "1"), or differ only by
// marks at their ends ("1!" and "1").
bool IdsAlike(const std::string& a, const std::string& b) {
  if (DifferOnlyByEdgeMarks(a, b)) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
  return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

// The rows of the /d2 and /d4 data sets join the main data set's subjects;
// a subject the main data set does not have is one of its own (a dosing
// file shared by several studies may hold more subjects than the main
// data set). But where its id writes one of the main data set's ids
// another way ("1.0" for "1", "1!" for "1"), its rows were meant for that
// subject, which would go without them: the run ends at its first row,
// naming both spellings.
void RefuseIdsSpeltApart(const CTarvex& run) {
  const CReadData& main = run.rd1;
  std::set<SubjectKey> subjects;
  std::vector<int> firstRows;  // the first row of each of the main data set's subjects
  for (int r = 0; r < main.nRow; ++r)
    if (subjects.insert(KeyOf(main, r)).second) firstRows.push_back(r);
  for (const CReadData* rd : {&run.rd2, &run.rd4}) {
    std::set<SubjectKey> seen;
    for (int r = 0; r < rd->nRow; ++r) {
      const SubjectKey key = KeyOf(*rd, r);
      if (subjects.count(key) || !seen.insert(key).second) continue;
      const std::string id = key[4] >= 0 ? run.IdText(key[4]) : "";
      for (int m : firstRows) {
        const SubjectKey other = KeyOf(main, m);
        const std::string otherId = other[4] >= 0 ? run.IdText(other[4]) : "";
        if (!IdsAlike(id, otherId)) continue;
        std::fflush(stdout);
        std::fprintf(stderr,
                     "Error: Data file '%s', line %d: %s of the %s data set is no subject of "
                     "the main data set (data file '%s'): its rows would be read as a subject "
                     "of their own, without the main data set's rows. Ids are texts: \"%s\" "
                     "and \"%s\" (data file '%s', line %d) are different ids; write the id as "
                     "the main data set does.\n",
                     VisibleText(rd->sFileName).c_str(), rd->RowLine(r),
                     RowSubjectWords(*rd, r).c_str(), rd == &run.rd2 ? "/d2" : "/d4",
                     VisibleText(main.sFileName).c_str(), VisibleText(id).c_str(),
                     VisibleText(otherId).c_str(), VisibleText(main.sFileName).c_str(),
                     main.RowLine(m));
        TarvexErrorExit();
      }
    }
  }
}

}  // namespace

void MergeDatasets(CTarvex& run, const bool textFlags[5]) {
  run.rowOrder.clear();
  const bool hasDosing = run.rd2.nRow > 0, hasParams = run.rd4.nRow > 0;
  if (!hasDosing && !hasParams) {
    ReserveLarge(run.rowOrder, (size_t)run.rd1.nRow);
    run.rowOrder.assign(run.rd1.nRow, 1);
  } else {
    RefuseIdsSpeltApart(run);
    for (const CReadData* rd : {&run.rd1, &run.rd2, &run.rd4})
      RefuseSubjectsOutOfIdOrder(*rd, textFlags);
    Side main{run.rd1, FirstReset(run.rd1)};
    Side dosing{run.rd2, FirstReset(run.rd2)};
    Side params{run.rd4, FirstReset(run.rd4)};
    while (main.HasRow() || dosing.HasRow() || params.HasRow()) {
      Side* taken = &main;
      int code = 1;
      bool mainFirst = true;
      if (hasDosing) {
        if (compareRows(main, dosing, 1, textFlags) >= 0) {
          mainFirst = false;
          if (hasParams && compareRows(dosing, params, 0, textFlags) >= 0) {
            taken = &params;
            code = 4;
          } else {
            taken = &dosing;
            code = 2;
          }
        }
      }
      if (mainFirst && hasParams &&
          compareRows(main, params, 0, textFlags) >= 0) {
        taken = &params;
        code = 4;
      }
      run.rowOrder.push_back((std::uint16_t)code);
      ++taken->row;
    }
  }
  run.nRows = (int)run.rowOrder.size();
}

// ---- the cursor over the merged rows ----

void CTarvex::LoadCurrentRows() {
  rd1.GetCurrentRowData(iRow1);
  rd2.GetCurrentRowData(iRow2);
  rd4.GetCurrentRowData(iRow4);
}

void CTarvex::StepRow() {
  if (whichRD == 1)
    ++iRow1;
  else if (whichRD == 2)
    ++iRow2;
  else if (whichRD == 4)
    ++iRow4;
  ++iRow;
  whichRD = (iRow >= 0 && iRow < (int)rowOrder.size()) ? rowOrder[iRow] : 0;
  LoadCurrentRows();
}

void CTarvex::HandlePossibleResetEvent() {
  if (!HasReset() || !GetReset()) return;
  encode::Op2(*this, CLR);
  encode::Op2(*this, RESET);
}

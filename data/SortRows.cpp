// Row sorting: id cells to subject-table positions, the stable order by the
// five id levels and time (with /sort), and the per-row sort keys that the
// merge and the replication compare.
#include <cmath>
#include <cstring>
#include <utility>

#include "data/LargeBlocks.h"
#include "data/ReadData.h"
#include "data/SortKeys.h"
#include "data/TextScan.h"
#include "driver/Tarvex.h"

namespace sortkeys {

double NumberKey(const char* text) {
  const char* p = text;
  double v = 0;
  if (!SeeNum(p, v, false) || v == MISSING_VALUE || std::isnan(v)) return 0;
  return v;
}

void obtain_row_id(int col, int row, int nCol, const std::vector<double>& data,
                   std::vector<int>& texts, std::vector<double>& nums) {
  if (col < 0) return;
  const double pos = data[(size_t)row * nCol + col];
  const bool inTable = pos >= 0 && pos < tarvex.nIds;
  texts[row] = inTable ? (int)pos : -1;
  nums[row] = NumberKey(inTable ? tarvex.idTable[(int)pos] : "");
}

const char* IdKeyText(int pos) {
  return pos >= 0 && pos < tarvex.nIds ? tarvex.idTable[pos] : "";
}

double TimeKey(const CReadData& rd, int row) {
  const size_t base = (size_t)row * rd.nCol;
  const double date = rd.iDateCol >= 0 ? rd.data[base + rd.iDateCol] : 0.0;
  const double time = rd.iTimeCol >= 0 ? rd.data[base + rd.iTimeCol] : 0.0;
  return date * 24 + time;
}

void RebuildSortKeys(CReadData& rd) {
  for (int k = 0; k < 5; ++k) {
    if (rd.iIdCol[k] < 0) {
      // A level without a column keeps no per-row keys: every row's key is
      // the empty text and 0 (CompareIdKeys reads it so), which saves two
      // lists of nRow entries per unused level.
      std::vector<int>().swap(rd.idSortText[k]);
      std::vector<double>().swap(rd.idSortNum[k]);
    } else {
      // Every entry is written below.
      ReserveLarge(rd.idSortText[k], (size_t)rd.nRow);
      ReserveLarge(rd.idSortNum[k], (size_t)rd.nRow);
      rd.idSortText[k].resize(rd.nRow);
      rd.idSortNum[k].resize(rd.nRow);
    }
  }
  ReserveLarge(rd.timeSortKey, (size_t)rd.nRow);
  rd.timeSortKey.resize(rd.nRow);
  for (int k = 0; k < 5; ++k) {
    const int col = rd.iIdCol[k];
    if (col < 0) continue;
    for (int i = 0; i < rd.nRow; ++i) {
      // Rows of one subject repeat its id: take the keys of the row before.
      const size_t cell = (size_t)i * rd.nCol + col;
      if (i > 0 && rd.data[cell] == rd.data[cell - rd.nCol]) {
        rd.idSortText[k][i] = rd.idSortText[k][i - 1];
        rd.idSortNum[k][i] = rd.idSortNum[k][i - 1];
      } else {
        obtain_row_id(col, i, rd.nCol, rd.data, rd.idSortText[k],
                      rd.idSortNum[k]);
      }
    }
  }
  for (int i = 0; i < rd.nRow; ++i) rd.timeSortKey[i] = TimeKey(rd, i);
}

namespace {

// The id texts of two table positions, byte-wise as unsigned characters, a
// prefix first (the table's texts hold no NUL): -1, 0 or 1.
int CompareIdTexts(int x, int y) {
  if (x == y) return 0;  // one table entry: the same text
  const int c = std::strcmp(IdKeyText(x), IdKeyText(y));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareIdKeys(const CReadData& a, int ra, const CReadData& b, int rb,
                  const bool* text) {
  for (int k = 0; k < 5; ++k) {
    // A level without a column has no key lists: its keys are "" and 0.
    if (!text[k]) {
      const double x = a.idSortNum[k].empty() ? 0 : a.idSortNum[k][ra];
      const double y = b.idSortNum[k].empty() ? 0 : b.idSortNum[k][rb];
      if (x != y) return x < y ? -1 : 1;
      // Equal numbers: the texts decide, so that ids written otherwise
      // stay apart, as the subjects read without /sort do.
    }
    const int c = CompareIdTexts(a.idSortText[k].empty() ? -1 : a.idSortText[k][ra],
                                 b.idSortText[k].empty() ? -1 : b.idSortText[k][rb]);
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace sortkeys

using namespace sortkeys;

void CReadData::PreSortProcessing() {
  if (nRow == 0) {
    bIdText[0] = false;
    bIdText[4] = false;
    return;
  }
  // Rows of one subject repeat its id text: such a cell takes the position
  // of the row before, and needs no second number test.
  for (int r = 0; r < nRow; ++r)
    for (int k = 0; k < 5; ++k)
      if (iIdCol[k] >= 0) {
        const size_t cell = (size_t)r * nCol + iIdCol[k];
        if (r > 0 && cellText[cell] == cellText[cell - nCol])
          data[cell] = data[cell - nCol];
        else
          data[cell] = tarvex.LookupSubjectIdString(cellText[cell]);
      }
  for (int k = 0; k < 5; ++k) {
    if (iIdCol[k] < 0) continue;
    for (int r = 0; r < nRow; ++r) {
      const size_t cell = (size_t)r * nCol + iIdCol[k];
      if (r > 0 && cellText[cell] == cellText[cell - nCol]) continue;
      const char* p = cellText.c_str(cell);
      double v;
      const bool number = SeeNum(p, v, false) && v != MISSING_VALUE;
      ScanWhite(p);
      if (!number || *p) {
        bIdText[k] = true;
        break;
      }
    }
  }
}

namespace {

struct SortContext {
  bool hasId;
  const bool* text;
  const CReadData* rd;  // its sort keys describe the rows being ordered
};

// True when row l does not come after row r.
bool NotAfter(const SortContext& c, int l, int r) {
  if (c.hasId) {
    const int cmp = CompareIdKeys(*c.rd, l, *c.rd, r, c.text);
    if (cmp != 0) return cmp < 0;
  }
  return c.rd->timeSortKey[l] <= c.rd->timeSortKey[r];
}

void MergeSortIdAndTime(const SortContext& c, int start, int count,
                        std::vector<int>& order, std::vector<int>& scratch) {
  if (count < 2) return;
  const int nLeft = count / 2;
  MergeSortIdAndTime(c, start, nLeft, order, scratch);
  MergeSortIdAndTime(c, start + nLeft, count - nLeft, order, scratch);
  int i = start, j = start + nLeft, out = 0;
  const int iEnd = start + nLeft, jEnd = start + count;
  while (i < iEnd && j < jEnd)
    scratch[out++] = NotAfter(c, order[i], order[j]) ? order[i++] : order[j++];
  while (i < iEnd) scratch[out++] = order[i++];
  while (j < jEnd) scratch[out++] = order[j++];
  for (int k = 0; k < count; ++k) order[start + k] = scratch[k];
}

}  // namespace

void CReadData::SortData(bool text1, bool text2, bool text3, bool text4,
                         bool text5) {
  const bool flags[5] = {text1, text2, text3, text4, text5};
  std::vector<int> order;
  ReserveLarge(order, (size_t)nRow);
  for (int i = 0; i < nRow; ++i) order.push_back(i);
  RebuildSortKeys(*this);
  SortContext c{iIdCol[4] >= 0, flags, this};
  // Rows already in order (the usual case) are the stable sort's own
  // result: one pass over neighbours replaces the n log n merge.
  bool sorted = true;
  for (int i = 1; i < nRow && sorted; ++i) sorted = NotAfter(c, i - 1, i);
  if (!sorted) {
    std::vector<int> scratch(nRow);
    MergeSortIdAndTime(c, 0, nRow, order, scratch);
  }
  rowOrder.swap(order);
}

void CReadData::PostSortProcessing() {
  bool identity = true;
  for (int i = 0; i < nRow && identity; ++i) identity = rowOrder[i] == i;
  if (nRow > 0 && !identity) {
    // Rows move once; the texts stay where they are and only their offsets
    // move.
    std::vector<double> newData;
    std::vector<size_t> newText;
    newData.reserve((size_t)nRow * nCol);
    newText.reserve((size_t)nRow * nCol);
    for (int i = 0; i < nRow; ++i) {
      const size_t from = (size_t)rowOrder[i] * nCol;
      for (int j = 0; j < nCol; ++j) {
        newData.push_back(data[from + j]);
        newText.push_back(cellText.OffsetOf(from + j));
      }
    }
    data.swap(newData);
    cellText.SetOffsets(std::move(newText));
    if (rowLine.size() == (size_t)nRow) {
      std::vector<int> newLine(nRow);
      for (int i = 0; i < nRow; ++i) newLine[i] = rowLine[rowOrder[i]];
      rowLine.swap(newLine);
    }
  }
  RebuildSortKeys(*this);
}

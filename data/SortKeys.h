#pragma once
// Per-row sort keys shared by the sorting, the replication and the merge.
#include <string>
#include <vector>

class CReadData;

namespace sortkeys {

// The number an id text begins with, whole (ids past the int range and
// decimals keep every digit a double holds); 0 when it begins with none.
double NumberKey(const char* text);
// For col >= 0: the table position in the cell (row, col), or -1 when the
// table has none (the empty text), and the number key of its text, stored
// at entry row of the two lists.
void obtain_row_id(int col, int row, int nCol, const std::vector<double>& data,
                   std::vector<int>& texts, std::vector<double>& nums);
// date * 24 + time of a row; a missing date or time column gives 0.
double TimeKey(const CReadData& rd, int row);
// idSortText, idSortNum and timeSortKey of every row, from the tables.
void RebuildSortKeys(CReadData& rd);
// Orders row ra of a against row rb of b by their id keys, level 1 first,
// each level as text or as a number (text[k]): -1, 0 or 1. A numeric level
// orders equal numbers written otherwise ("1", "1.0", "01") by their texts:
// 0 only for ids written alike, which are one subject under every option.
int CompareIdKeys(const CReadData& a, int ra, const CReadData& b, int rb,
                  const bool* text);

}  // namespace sortkeys

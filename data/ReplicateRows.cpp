// Replication of a dataset without id column: one copy of its rows per
// subject of the main dataset, each carrying that subject's ids in added
// columns.
#include <string>
#include <utility>
#include <vector>

#include "data/ReadData.h"
#include "data/SortKeys.h"
#include "driver/Tarvex.h"

void CReadData::ReplicateDataForMultipleSubjects(CReadData& main) {
  // The levels the main dataset maps, outermost first.
  std::vector<int> levels;
  for (int k = 0; k < 5; ++k)
    if (main.iIdCol[k] >= 0) levels.push_back(k);
  const int m = (int)levels.size();

  // The subjects of the main dataset: runs of rows with equal id values.
  std::vector<std::vector<double>> subjIds;
  // Each subject's id texts join this dataset's block once; the copies of
  // the rows share them.
  std::vector<std::vector<size_t>> subjTexts;
  for (int r = 0; r < main.nRow;) {
    std::vector<double> ids;
    std::vector<size_t> texts;
    for (int k : levels) {
      const size_t cell = (size_t)r * main.nCol + main.iIdCol[k];
      ids.push_back(main.data[cell]);
      texts.push_back(cellText.Store(std::string(main.cellText[cell])));
    }
    subjIds.push_back(ids);
    subjTexts.push_back(texts);
    int next = r + 1;
    for (; next < main.nRow; ++next) {
      bool same = true;
      for (int i = 0; i < m && same; ++i)
        same = main.data[(size_t)next * main.nCol + main.iIdCol[levels[i]]] ==
               ids[i];
      if (!same) break;
    }
    r = next;
  }
  const int nSubj = (int)subjIds.size();

  const int newCol = nCol + m;
  const int newRow = nRow * nSubj;
  std::vector<double> newData((size_t)newRow * newCol, MISSING_VALUE);
  std::vector<size_t> newText((size_t)newRow * newCol);
  size_t out = 0;
  for (int s = 0; s < nSubj; ++s) {
    for (int r = 0; r < nRow; ++r) {
      const size_t from = (size_t)r * nCol;
      for (int j = 0; j < nCol; ++j, ++out) {
        newData[out] = data[from + j];
        newText[out] = cellText.OffsetOf(from + j);
      }
      for (int i = 0; i < m; ++i, ++out) {
        newData[out] = subjIds[s][i];
        newText[out] = subjTexts[s][i];
      }
    }
  }
  data.swap(newData);
  cellText.SetOffsets(std::move(newText));
  if (rowLine.size() == (size_t)nRow) {
    std::vector<int> newLine;
    newLine.reserve((size_t)newRow);
    for (int s = 0; s < nSubj; ++s)
      newLine.insert(newLine.end(), rowLine.begin(), rowLine.end());
    rowLine.swap(newLine);
  }
  nData = (int)data.size();
  for (int i = 0; i < m; ++i) iIdCol[levels[i]] = nCol + i;
  for (int i = 0; i < m; ++i) {
    colNames.push_back(main.colNames[main.iIdCol[levels[i]]]);
    colUnits.push_back(std::string());
  }
  nRow = newRow;
  nCol = newCol;
  curRow.assign(nCol, MISSING_VALUE);
  iCurRow = -1;
  sortkeys::RebuildSortKeys(*this);
}

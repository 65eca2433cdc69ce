// The dataset's construction and the small accessors of its current row.
#include <strings.h>

#include "data/ReadData.h"

CReadData::CReadData() {}

CReadData::~CReadData() {}

// Copies one row out of the flat row-by-row table: with 4 columns, row 2 is entries 8 to 11. A row
// out of range changes nothing, so the row chosen before stays current.
void CReadData::GetCurrentRowData(int row) {
  if (row < 0 || row >= nRow) return;
  iCurRow = row;
  const double* values = data.data() + (size_t)row * nCol;
  curRow.assign(values, values + nCol);
}

// Dates count in days and times in hours, so date 2 with time 1.5 gives 49.5. An unmapped column
// (index -1) adds nothing.
double CReadData::GetTime() const {
  double t = 0.0;
  if (iTimeCol >= 0 && iTimeCol < (int)curRow.size()) t = curRow[iTimeCol];
  if (iDateCol >= 0 && iDateCol < (int)curRow.size())
    t += 24.0 * curRow[iDateCol];
  return t;
}

double CReadData::GetSSOff() const {
  if (iSSOffCol < 0 || iSSOffCol >= (int)curRow.size()) return 0.0;
  double v = curRow[iSSOffCol];
  return v == MISSING_VALUE ? 0.0 : v;
}

int CReadData::ColNameIndex(const char* name, int bCaseSensitive) const {
  // Searched from the end, so a name held by several columns gives the last of them.
  for (int j = nCol - 1; j >= 0; j--) {
    const char* c = colNames[j].c_str();
    if (bCaseSensitive ? colNames[j] == name : strcasecmp(c, name) == 0)
      return j;
  }
  return -1;
}

void CReadData::IndexMappings() const {
  // Mappings are only ever appended: index the new ones.
  if (mappingsIndexed_ > colmaps.size()) {
    // Fewer mappings than were indexed means the stored positions no longer fit the list: start
    // again from the first.
    for (auto& list : mappingPositions_) list.clear();
    mappingsIndexed_ = 0;
  }
  for (; mappingsIndexed_ < colmaps.size(); ++mappingsIndexed_) {
    const int t = colmaps[mappingsIndexed_]->GetType();
    const int at = (int)mappingsIndexed_;
    // Dose points of both types also share one further list, which keeps them in statement order
    // across the two types.
    if (t > 0 && t < 21) mappingPositions_[t].push_back(at);
    if (t == CMT_Dosepoint1 || t == CMT_Dosepoint2)
      mappingPositions_[kDosepoints].push_back(at);
  }
}

void CReadData::UnmarkCovariateColmaps() {
  for (int at : MappingsOfType(CMT_Covariate)) {
    const auto& m = colmaps[at];
    if (auto* c = MappingAs<CColumnMappingCovariate>(m.get())) {
      c->bMarked = 0;
      c->dLastValue = MISSING_VALUE;
      c->iEmptyRowBeforeFirst = -1;
    }
  }
}

void CReadData::UnmarkCarryColmaps() {
  for (int at : MappingsOfType(CMT_Carry))
    if (auto* c = MappingAs<CColumnMappingCarry>(colmaps[at].get()))
      c->bMarked = 0;
}

void CReadData::CheckBufferSize() {
  // Grows by one fixed step, not to a requested size, so it has to be called again as the buffer
  // fills.
  if (nBufAlloc - nBuf < 32768) {
    nBufAlloc += 32768;
    buf.resize(nBufAlloc);
  }
}

void CReadData::CheckDataSize() {
  if (nDataAlloc - nData < 4096) {
    nDataAlloc += 4096;
    data.reserve(nDataAlloc);
  }
}

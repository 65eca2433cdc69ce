// Warnings about mapped numeric cells read only in part.
#include "data/CellWarnings.h"

#include <cstdio>

#include "data/ReadData.h"

CellWarnings::CellWarnings(const CReadData& rd)
    : numeric_(rd.nCol, 0), trailing_(rd.nCol, -1), unread_(rd.nCol) {
  auto mark = [&](int col) {
    if (col >= 0 && col < rd.nCol) numeric_[col] = 1;
  };
  for (const auto& m : rd.colmaps) {
    switch (m->GetType()) {
      case CMT_Covariate:
        mark(static_cast<const CColumnMappingCovariate*>(m.get())->iCol);
        break;
      case CMT_Carry:
        mark(static_cast<const CColumnMappingCarry*>(m.get())->iCol);
        break;
      case CMT_Event:
        for (int c : static_cast<const CColumnMappingEvent*>(m.get())->iCols)
          mark(c);
        break;
      case CMT_Observation: {
        auto* o = static_cast<const CColumnMappingObservation*>(m.get());
        mark(o->iCol);
        mark(o->iBQLCol);
        break;
      }
      case CMT_Dosepoint1:
      case CMT_Dosepoint2: {
        auto* d = static_cast<const CColumnMappingDosepoint*>(m.get());
        mark(d->iAmountCol);
        mark(d->iRateCol);
        break;
      }
      case CMT_MDV: {
        auto* d = static_cast<const CColumnMappingMDV*>(m.get());
        if (d->pairs.empty()) mark(d->iCol);
        break;
      }
      case CMT_Reset:
        mark(static_cast<const CColumnMappingReset*>(m.get())->iCol);
        break;
      case CMT_SteadyState:
        mark(static_cast<const CColumnMappingSteadyState*>(m.get())->iCol);
        break;
      case CMT_ADDL:
        mark(static_cast<const CColumnMappingADDL*>(m.get())->iCol);
        break;
      case CMT_SSCol:
        mark(static_cast<const CColumnMappingSSCol*>(m.get())->iCol);
        break;
      case CMT_SSOffCol:
        mark(static_cast<const CColumnMappingSSOffCol*>(m.get())->iCol);
        break;
      case CMT_IICol:
        mark(static_cast<const CColumnMappingIICol*>(m.get())->iCol);
        break;
      case CMT_ADDLCol:
        mark(static_cast<const CColumnMappingADDLCol*>(m.get())->iCol);
        break;
      default:
        break;
    }
  }
  // Ids are texts, and times and dates are read by their own converters.
  for (int k = 0; k < 5; ++k)
    if (rd.iIdCol[k] >= 0) numeric_[rd.iIdCol[k]] = 0;
  if (rd.iTimeCol >= 0) numeric_[rd.iTimeCol] = 0;
  if (rd.iDateCol >= 0) numeric_[rd.iDateCol] = 0;
}

namespace {

std::string ColumnName(const CReadData& rd, int col) {
  if (col < (int)rd.colNames.size() && !rd.colNames[col].empty())
    return rd.colNames[col];
  return "#" + std::to_string(col + 1);
}

}  // namespace

void CellWarnings::Print(const CReadData& rd) const {
  for (int c = 0; c < (int)numeric_.size(); ++c) {
    if (!numeric_[c]) continue;
    const int r = trailing_[c];
    if (r >= 0) {
      const size_t cell = (size_t)r * rd.nCol + c;
      char value[40] = "missing";
      if (rd.data[cell] != MISSING_VALUE)
        std::snprintf(value, sizeof value, "%.15g", rd.data[cell]);
      std::fprintf(stderr,
                   "Warning: Data file '%s', row %d, column %s: '%s' is read "
                   "as %s; the text after it is ignored (later cells of the "
                   "column are not reported).\n",
                   rd.sFileName.c_str(), r + 1, ColumnName(rd, c).c_str(),
                   rd.cellText.c_str(cell), value);
    }
    for (int row : unread_[c]) {
      const size_t cell = (size_t)row * rd.nCol + c;
      if (rd.data[cell] != MISSING_VALUE) continue;  // a category name
      std::fprintf(stderr,
                   "Warning: Data file '%s', row %d, column %s: '%s' is "
                   "neither a number nor a missing value and is read as "
                   "missing (later cells of the column are not reported).\n",
                   rd.sFileName.c_str(), row + 1, ColumnName(rd, c).c_str(),
                   rd.cellText.c_str(cell));
      break;
    }
  }
}

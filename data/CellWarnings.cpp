// Warnings about mapped numeric, time and date cells read only in part.
#include "data/CellWarnings.h"

#include <cstdio>

#include "data/ReadData.h"
#include "data/TextScan.h"

CellWarnings::CellWarnings(const CReadData& rd)
    : kind_(rd.nCol, kOther), trailing_(rd.nCol, -1), commas_(rd.nCol, -1),
      csv_(rd.bReadAsCsv), unread_(rd.nCol) {
  auto mark = [&](int col) {
    if (col >= 0 && col < rd.nCol) kind_[col] = kNumber;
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
        // Its BQL flags have their own warnings (data/BqlFlags.h), which
        // say what becomes of the rows.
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
    if (rd.iIdCol[k] >= 0) kind_[rd.iIdCol[k]] = kOther;
  if (rd.iTimeCol >= 0 && rd.iTimeCol < rd.nCol) kind_[rd.iTimeCol] = kTime;
  if (rd.iDateCol >= 0 && rd.iDateCol < rd.nCol) kind_[rd.iDateCol] = kDate;
}

bool CellWarnings::IsMissingMarker(std::string_view text) {
  const std::string cell(text);
  const char* p = cell.c_str();
  double v;
  return cell.empty() ||
         (SeeNum(p, v, true) && v == MISSING_VALUE && !HasText(p));
}

bool CellWarnings::GroupsThousands(const char* text, const char* end) {
  const char* p = text;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '-')) ++p;
  // Digits before the first comma: one to three, not a lone 0 (0,5).
  int digits = 0;
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
  if (digits < 1 || digits > 3 || *start == '0') return false;
  // Then groups of exactly three digits after each comma.
  while (p < end && *p == ',') {
    ++p;
    digits = 0;
    while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
    if (digits != 3) return false;
  }
  return true;
}

void CellWarnings::NoteTime(int row, int col, std::string_view text,
                            size_t timeLength) {
  if (kind_[col] != kTime || timeLength == text.size()) return;
  if (timeLength > 0) {
    if (trailing_[col] < 0) trailing_[col] = row;
  } else if (unread_[col].empty() && !IsMissingMarker(text)) {
    unread_[col].push_back(row);
  }
}

void CellWarnings::NoteBadDate(int row, int col, std::string_view text) {
  if (kind_[col] == kDate && unread_[col].empty() && !IsMissingMarker(text))
    unread_[col].push_back(row);
}

namespace {

std::string ColumnName(const CReadData& rd, int col) {
  if (col < (int)rd.colNames.size() && !rd.colNames[col].empty())
    return rd.colNames[col];
  return "#" + std::to_string(col + 1);
}

}  // namespace

void CellWarnings::Print(const CReadData& rd) const {
  const char* const kLater = "(later cells of the column are not reported)";
  for (int c = 0; c < (int)kind_.size(); ++c) {
    if (kind_[c] == kOther) continue;
    auto cellOf = [&](int row) { return (size_t)row * rd.nCol + c; };
    auto value = [&](int row) {
      char text[40] = "missing";
      if (rd.data[cellOf(row)] != MISSING_VALUE)
        std::snprintf(text, sizeof text, "%.15g", rd.data[cellOf(row)]);
      return std::string(text);
    };
    auto warn = [&](int row, const std::string& what) {
      std::fprintf(stderr, "Warning: Data file '%s', line %d, column %s: '%s' %s %s.\n",
                   rd.sFileName.c_str(), rd.RowLine(row), ColumnName(rd, c).c_str(),
                   rd.cellText.c_str(cellOf(row)), what.c_str(), kLater);
    };
    // The first unread cell; one that a category name turned into a value
    // does not count.
    int unread = -1;
    for (int row : unread_[c])
      if (kind_[c] != kNumber || rd.data[cellOf(row)] == MISSING_VALUE) {
        unread = row;
        break;
      }
    auto warnTrailing = [&](int row) {
      warn(row, std::string("is read as ") + (kind_[c] == kTime ? "the time " : "") +
                    value(row) + "; the text after it is ignored");
    };
    auto warnUnread = [&](int row) {
      if (kind_[c] == kTime)
        warn(row, "is not a time (hours, or a clock time such as 8:30) and is read as " +
                      value(row));
      else if (kind_[c] == kDate)
        warn(row, "is not a date in the order " + rd.sDateFormat + " and is read as day " +
                      value(row));
      else
        warn(row, "is neither a number nor a missing value and is read as missing");
    };
    // In the order of the file.
    const int trailing = trailing_[c];
    if (unread >= 0 && (trailing < 0 || unread < trailing)) warnUnread(unread);
    if (trailing >= 0) warnTrailing(trailing);
    if (unread >= 0 && trailing >= 0 && unread > trailing) warnUnread(unread);
    if (commas_[c] >= 0)
      warn(commas_[c], "is read as " + value(commas_[c]) +
                           ": a comma in a number is taken for a thousands separator, and "
                           "these commas separate no thousands (write a decimal comma as a "
                           "decimal point)");
  }
}

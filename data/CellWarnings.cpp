// Warnings about mapped numeric, time and date cells read only in part.
#include "data/CellWarnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

CellWarnings::CellWarnings(const CReadData& rd)
    : kind_(rd.nCol, kOther), trailing_(rd.nCol, -1), commas_(rd.nCol, -1),
      csv_(rd.bReadAsCsv), unread_(rd.nCol) {
  std::array<int, kFlawEnd> none;
  none.fill(-1);
  flaws_.assign(rd.nCol, none);
  timeFirst_.fill(-1);
  dateFirst_.fill(-1);
  date_.format = rd.sDateFormat;
  date_.baseYear = rd.iDateBaseYear;
  auto mark = [&](int col) {
    if (col >= 0 && col < rd.nCol) kind_[col] = kNumber;
  };
  std::vector<int> flags;  // BQL flag columns, unless another mapping reads them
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
        flags.push_back(o->iBQLCol);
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
  for (int col : flags)
    if (col >= 0 && col < rd.nCol && kind_[col] == kOther) kind_[col] = kBqlFlag;
  // Ids are texts, and times and dates are read by their own converters.
  for (int k = 0; k < 5; ++k)
    if (rd.iIdCol[k] >= 0) kind_[rd.iIdCol[k]] = kOther;
  if (rd.iTimeCol >= 0 && rd.iTimeCol < rd.nCol) kind_[rd.iTimeCol] = kTime;
  if (rd.iDateCol >= 0 && rd.iDateCol < rd.nCol) kind_[rd.iDateCol] = kDate;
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

const char* NumberFlawReason(NumberFlaw flaw) {
  switch (flaw) {
    case NumberFlaw::kBareExponent:
      return "its exponent has no digits and is ignored";
    case NumberFlaw::kOverflow:
      return "the number is too large for a double, whose largest is about 1.8e308";
    case NumberFlaw::kUnderflow:
      return "the number is not 0 but too small for a double, whose smallest is about "
             "4.9e-324";
    default:
      return "";
  }
}

void CellWarnings::Print(const CReadData& rd) const {
  // Every process of an MPI job reads the same input; the first one says it.
  if (!IsFirstProcess()) return;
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
    // Each kind's first cell, printed in the order of the file.
    std::vector<std::pair<int, std::string>> found;
    if (kind_[c] == kTime) {
      for (int d = 0; d < (int)TimeDeparture::kEnd; ++d)
        if (const int row = timeFirst_[d]; row >= 0)
          found.emplace_back(row, TimeDepartureWords(static_cast<TimeDeparture>(d),
                                                     rd.cellText[cellOf(row)],
                                                     rd.data[cellOf(row)]));
    } else if (kind_[c] == kDate) {
      for (int d = 0; d < (int)DateDeparture::kEnd; ++d)
        if (const int row = dateFirst_[d]; row >= 0)
          found.emplace_back(row, DateDepartureWords(static_cast<DateDeparture>(d),
                                                     rd.cellText[cellOf(row)],
                                                     rd.data[cellOf(row)], date_));
    } else {
      // The first unread cell; one that a category name turned into a
      // value does not count.
      for (int row : unread_[c])
        if (kind_[c] != kNumber || rd.data[cellOf(row)] == MISSING_VALUE) {
          found.emplace_back(row,
                             "is neither a number nor a missing value and is read as missing");
          break;
        }
      if (trailing_[c] >= 0)
        found.emplace_back(trailing_[c],
                           "is read as " + value(trailing_[c]) + "; the text after it is ignored");
      for (int f = 0; f < kFlawEnd; ++f)
        if (const int row = flaws_[c][f]; row >= 0)
          found.emplace_back(row, "is read as " + value(row) + ": " +
                                      NumberFlawReason(static_cast<NumberFlaw>(f)));
      if (commas_[c] >= 0)
        found.emplace_back(commas_[c],
                           "is read as " + value(commas_[c]) +
                               ": a comma in a number is taken for a thousands separator, and "
                               "these commas separate no thousands (write a decimal comma as a "
                               "decimal point)");
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, what] : found)
      std::fprintf(stderr, "Warning: Data file '%s', line %d, column %s: '%s' %s %s.\n",
                   VisibleText(rd.sFileName).c_str(), rd.RowLine(row), ColumnName(rd, c).c_str(),
                   rd.cellText.c_str(cellOf(row)), what.c_str(), kLater);
  }
}

// Warnings about mapped numeric, time and date cells read only in part.
#include "data/CellWarnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"

CellWarnings::CellWarnings(const CReadData& rd)
    : kind_(rd.nCol, kOther), trailing_(rd.nCol, -1), commas_(rd.nCol, -1),
      overrun_(rd.nCol, -1), csv_(rd.bReadAsCsv), unread_(rd.nCol) {
  std::array<int, kFlawEnd> none;
  none.fill(-1);
  flaws_.assign(rd.nCol, none);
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
                            const TimeTextShape& shape, double hours) {
  if (kind_[col] != kTime) return;
  if (shape.length == 0) {
    if (unread_[col].empty() && !IsMissingMarker(text)) unread_[col].push_back(row);
  } else if (shape.length < text.size()) {
    if (trailing_[col] < 0) trailing_[col] = row;
  } else if (shape.bareExponent) {
    NoteFlaw(row, col, kBareExponent);
  } else if (std::isinf(hours)) {
    NoteFlaw(row, col, kOverflow);
  } else if (hours == 0 && shape.nonzeroNumber) {
    NoteFlaw(row, col, kUnderflow);
  } else if (shape.minutesPast59 || shape.secondsPast59) {
    NoteFlaw(row, col, kClockField);
  } else if (shape.markerPast12) {
    NoteFlaw(row, col, kClockMarker);
  }
}

void CellWarnings::NoteBadDate(int row, int col, std::string_view text, int error) {
  if (kind_[col] != kDate) return;
  if (error == 2) {
    if (overrun_[col] < 0) overrun_[col] = row;
  } else if (unread_[col].empty() && !IsMissingMarker(text)) {
    unread_[col].push_back(row);
  }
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

std::string CellWarnings::FlawText(Flaw flaw, std::string_view cell,
                                   const std::string& value) {
  const std::string read = "is read as " + value + ": ";
  switch (flaw) {
    case kBareExponent:
    case kOverflow:
    case kUnderflow:
      return read + NumberFlawReason(static_cast<NumberFlaw>(flaw));
    case kClockField: {
      const TimeTextShape shape = ScanTimeText(cell);
      const char* fields = !shape.secondsPast59  ? "minutes are"
                           : shape.minutesPast59 ? "minutes and seconds are"
                                                 : "seconds are";
      return read + "its " + fields +
             " 60 or more and are added as they stand, where a clock time's minutes "
             "and seconds run from 0 to 59";
    }
    case kClockMarker:
      return read + "an am/pm marker follows an hour above 12, where am and pm go with "
                    "hours 1 to 12; pm adds 12 to it, am leaves it as it is";
    default:
      return read;
  }
}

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
    const std::string asTime = kind_[c] == kTime ? "the time " : "";
    // Each kind's first cell, printed in the order of the file.
    std::vector<std::pair<int, std::string>> found;
    if (unread >= 0) {
      if (kind_[c] == kTime)
        found.emplace_back(unread, "is not a time (hours, or a clock time such as 8:30) and "
                                   "is read as " + value(unread));
      else if (kind_[c] == kDate)
        found.emplace_back(unread, "is not a date in the order " + rd.sDateFormat +
                                       " and is read as day " + value(unread));
      else
        found.emplace_back(unread,
                           "is neither a number nor a missing value and is read as missing");
    }
    if (overrun_[c] >= 0) {
      const DateOverrun o = DescribeDateOverrun(rd.cellText[cellOf(overrun_[c])],
                                                rd.sDateFormat, rd.iDateBaseYear);
      found.emplace_back(overrun_[c], "is a day its month does not have (" + o.monthLength +
                                          ") and is read as " + o.readAs);
    }
    if (trailing_[c] >= 0)
      found.emplace_back(trailing_[c], "is read as " + asTime + value(trailing_[c]) +
                                           "; the text after it is ignored");
    for (int f = 0; f < kFlawEnd; ++f)
      if (flaws_[c][f] >= 0) {
        const int row = flaws_[c][f];
        found.emplace_back(row, FlawText(static_cast<Flaw>(f), rd.cellText[cellOf(row)],
                                         asTime + value(row)));
      }
    if (commas_[c] >= 0)
      found.emplace_back(commas_[c],
                         "is read as " + value(commas_[c]) +
                             ": a comma in a number is taken for a thousands separator, and "
                             "these commas separate no thousands (write a decimal comma as a "
                             "decimal point)");
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, what] : found) warn(row, what);
  }
}

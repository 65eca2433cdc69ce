// Warnings about mapped numeric, time and date cells read only in part.
#include "data/CellWarnings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

// The byte of the text where its reading as a number stops, when no number
// begins it: past leading blanks, a minus and a point.
size_t NoNumberAt(std::string_view text) {
  // Skips blanks first and then minuses and points, so "  -+40" gives 3, the index of the plus.
  // The two loops run in that order, so a blank after a minus stops the scan: "- 5" gives 1.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (i < text.size() && (text[i] == '-' || text[i] == '.')) ++i;
  // A text with nothing but blanks, minuses and points, such as "-.", leaves no byte to name.
  // Index 0 then makes the message name the first character.
  return i < text.size() ? i : 0;
}

}  // namespace

// Each column ends up with one kind, and later steps override earlier ones: numbers first, then
// BQL flags on columns still unclaimed, then ids back to kOther, then time, then date. The
// per-column vectors are sized here, so rd.nCol and the mappings must be final before
// construction.
CellWarnings::CellWarnings(const CReadData& rd)
    : kind_(rd.nCol, kOther), notWhole_(rd.nCol, -1), csv_(rd.bReadAsCsv), unread_(rd.nCol) {
  // Row 0 is a valid row, so -1 stands for "none noted yet" in all the first-row tables.
  std::array<int, kFlawEnd> none;
  none.fill(-1);
  flaws_.assign(rd.nCol, none);
  timeFirst_.fill(-1);
  dateFirst_.fill(-1);
  date_.format = rd.sDateFormat;
  date_.baseYear = rd.iDateBaseYear;
  // A negative or too large column index is ignored, so the cases below can pass optional columns
  // without testing them.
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
        // With pairs present this mapping does not claim iCol. Unless another mapping marks the
        // column, it stays kOther and Note skips its cells.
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
  // Applied only after the loop, because a mapping later in the list may still claim the column as
  // a number. Done inside the loop, the outcome would depend on the order of the mappings.
  for (int col : flags)
    if (col >= 0 && col < rd.nCol && kind_[col] == kOther) kind_[col] = kBqlFlag;
  // Ids are texts, and times and dates are read by their own converters.
  for (int k = 0; k < 5; ++k)
    if (rd.iIdCol[k] >= 0) kind_[rd.iIdCol[k]] = kOther;
  // Set last, so a column that is also mapped as a number or an id is still checked as a time. If
  // the date column is the same one, the next line wins.
  if (rd.iTimeCol >= 0 && rd.iTimeCol < rd.nCol) kind_[rd.iTimeCol] = kTime;
  if (rd.iDateCol >= 0 && rd.iDateCol < rd.nCol) kind_[rd.iDateCol] = kDate;
}

// Expects `end` to be where the number reading stopped, and is meant for numbers that contain a
// comma: a plain 1250 fails the limit of three leading digits. 1,250 passes with groups of 1 and 3
// digits, while 0,5 fails on its leading 0 and 12,50 on its group of two.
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
  // What follows the last group is not examined, so the fraction in 1,250.5 does not matter.
  return true;
}

std::string NumberNotReadWhole(std::string_view text, bool dataMode) {
  // The copy gives SeeNum a terminated string to advance through. Offsets measured in it hold for
  // `text` too, which is why the messages below can cut `text` with them.
  const std::string cell(text);
  const char* p = cell.c_str();
  double v;
  if (!SeeNum(p, v, dataMode)) {
    // A blank cell holds no number but loses nothing, so it counts as read whole.
    if (cell.find_first_not_of(" \t") == std::string::npos) return "";
    // A word is no number; a number behind another character is named by it.
    if (cell.find_first_of("0123456789") == std::string::npos &&
        std::isalpha((unsigned char)cell[cell.find_first_not_of(" \t")]))
      return "it is a word, so it is no number";
    // Reached by +40, which has digits and is named by its plus, and by a lone symbol such as #. A
    // text like x5 also comes here, since its digit keeps it from being called a word.
    return "it begins with " + CharacterInWords(text, NoNumberAt(text)) + ", so it is no number";
  }
  const size_t stop = (size_t)(p - cell.c_str());
  // Trailing blanks are no loss, so "70 " is whole. For "70 kg" the number stops at 2 and the rest
  // starts at 3, giving '70' and 'kg'; for 4O00 both are 1.
  const size_t at = cell.find_first_not_of(" \t", stop);
  if (at == std::string::npos) return "";
  return "its number, '" + VisibleText(text.substr(0, stop)) + "', ends before " +
         CharacterInWords(text, at) + ", and the rest, '" + VisibleText(text.substr(at)) +
         "', would be lost";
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

// The tables hold row indices, not texts, so rd must still have its rows, cell texts and values in
// the places they had when the cells were noted.
void CellWarnings::Print(const CReadData& rd) const {
  // Every process of an MPI job reads the same input; the first one says it.
  if (!IsFirstProcess()) return;
  const char* const kLater = "(later cells of the column are not reported)";
  for (int c = 0; c < (int)kind_.size(); ++c) {
    if (kind_[c] == kOther) continue;
    // Cells are stored row after row: with 5 columns, row 2 of column 1 is cell 11. The cast comes
    // before the multiplication so that a large file does not overflow int.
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
      // Number and BQL flag columns both come here. A first cell 1.5e yields "is read as 1.5: its
      // exponent has no digits and is ignored".
      for (int f = 0; f < kFlawEnd; ++f)
        if (const int row = flaws_[c][f]; row >= 0)
          found.emplace_back(row, "is read as " + value(row) + ": " +
                                      NumberFlawReason(static_cast<NumberFlaw>(f)));
    }
    // The entries were gathered by kind, so they are sorted by row to follow the file. Only rows
    // are compared, which keeps entries of the same row in the order of their kinds.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, what] : found)
      std::fprintf(stderr, "Warning: Data file '%s', line %d, column %s: '%s' %s %s.\n",
                   VisibleText(rd.sFileName).c_str(), rd.RowLine(row),
                   VisibleText(ColumnName(rd, c)).c_str(),
                   VisibleText(rd.cellText[cellOf(row)]).c_str(), what.c_str(), kLater);
  }
}

namespace {

// The category names of the covariate or observation mappings of column
// col, as a message lists them ("'male', 'female'"); empty when it has none.
std::string CategoryNames(const CReadData& rd, int col) {
  std::vector<std::string> names;
  // All mappings are searched, since several may read the same column; their names are joined in
  // mapping order and repeated names are kept.
  for (const auto& m : rd.colmaps) {
    const NameNumberPairs* pairs = nullptr;
    if (const auto* c = MappingAs<CColumnMappingCovariate>(m.get()); c && c->iCol == col)
      pairs = &c->pairs;
    else if (const auto* o = MappingAs<CColumnMappingObservation>(m.get()); o && o->iCol == col)
      pairs = &o->pairs;
    if (!pairs) continue;
    for (const auto& pair : *pairs) names.push_back("'" + VisibleText(pair->sName) + "'");
  }
  return ListedInWords(names);
}

// Whether a letter follows the number the text begins with ("70kg").
bool UnitFollows(std::string_view text) {
  const std::string cell(text);
  const char* p = cell.c_str();
  double v;
  if (!SeeNum(p, v, true)) return false;
  while (*p == ' ' || *p == '\t') ++p;
  // At the end of the text this tests the terminator, which is no letter, so a bare 70 gives
  // false. The cast is needed because a negative char is not a valid argument to isalpha.
  return std::isalpha((unsigned char)*p) != 0;
}

std::string InFuture(std::string words) {
  // The date wording is shared with the warnings, which describe values that were kept. Here the
  // run ends instead, so the first occurrence of each phrase is made conditional; phrases that do
  // not occur are passed over.
  for (const auto& [from, to] : {std::make_pair("is read as", "would be read as"),
                                 std::make_pair(" is ignored", " would be ignored"),
                                 std::make_pair(" are ignored", " would be ignored")})
    if (const size_t at = words.find(from); at != std::string::npos)
      words.replace(at, std::strlen(from), to);
  return words;
}

}  // namespace

void CellWarnings::RefuseCellsNotReadWhole(const CReadData& rd) const {
  // Finds the earliest refused cell over all columns. It must run after category names have been
  // turned into values, since the unread rows are judged by what rd.data holds now.
  int row = -1, col = -1;
  for (int c = 0; c < (int)kind_.size(); ++c) {
    int first = notWhole_[c];
    // Unread rows were only candidates: one whose value is no longer missing was translated by a
    // category name. The rows are in ascending order, so the first still missing settles the
    // column. With rows 3, 7 and 9 unread and 3 translated, the candidate is 7.
    for (int r : unread_[c])
      if (rd.data[(size_t)r * rd.nCol + c] == MISSING_VALUE) {
        if (first < 0 || r < first) first = r;
        break;
      }
    // The strict comparison leaves a tie on the same row with the leftmost column.
    if (first >= 0 && (row < 0 || first < row)) row = first, col = c;
  }
  if (row < 0) return;
  const size_t cell = (size_t)row * rd.nCol + col;
  const std::string_view text = rd.cellText[cell];
  const std::string shown = VisibleText(text);
  std::string why, holds;
  if (kind_[col] == kTime) {
    const TimeTextShape shape = ScanTimeText(text);
    // A minus followed by a blank, as in "- 8:30", is tested before the scanned shape so that it
    // gets its own reason. Otherwise a length of 0 means no time at all, and any other length
    // splits the cell, as 2h into '2' and 'h'.
    const size_t sign = text.find_first_not_of(" \t");
    if (sign + 1 < text.size() && text[sign] == '-' &&
        (text[sign + 1] == ' ' || text[sign + 1] == '\t'))
      why = "a blank stands between its minus sign and its digits";
    else if (shape.length == 0)
      why = "it begins with " + CharacterInWords(text, NoNumberAt(text)) + ", so it is no time";
    else
      why = "its time, '" + VisibleText(text.substr(0, shape.length)) + "', ends before " +
            CharacterInWords(text, shape.length) + ", and the rest, '" +
            VisibleText(text.substr(shape.length)) + "', would be lost";
    holds = "a time cell holds hours (0.25) or a clock time (8:30, 8:30 pm)";
  } else if (kind_[col] == kDate) {
    int error = 0;
    // Only the row was kept while reading, so the cell is converted again to recover the error
    // flag and the day count that the wording needs.
    const double days = ConvertDateToDays(text, date_.format, date_.baseYear, error);
    why = "it " + InFuture(DateDepartureWords(ClassifyDateCell(text, error, date_), text, days,
                                              date_));
    holds = "a date cell holds its day, month and year in the column's order (" +
            date_.format + "), with a separator between them, and nothing else";
  } else {
    const std::string categories = CategoryNames(rd, col);
    // An empty reason here means the number itself reads to its end, which leaves its commas as
    // the cause of the refusal.
    why = NumberNotReadWhole(text, true);
    if (why.empty()) {
      // Read whole, with commas that group no thousands.
      const char* p = rd.cellText.c_str(cell);
      double v;
      // This reading cannot fail, because NumberNotReadWhole has just read the same text in the
      // same mode. For 0,5 it gives 5, the value the message shows.
      SeeNum(p, v, true);
      char value[40];
      std::snprintf(value, sizeof value, "%.15g", v);
      why = "a comma in a number is taken for a thousands separator, and its commas separate "
            "no thousands: it would be read as " + std::string(value) +
            " (write a decimal comma as a decimal point)";
    } else if (!categories.empty() && why.find("so it is no number") != std::string::npos) {
      // The condition looks for a phrase written by NumberNotReadWhole, so rewording it there
      // would silently drop this addition.
      why += ", nor one of the column's category names";
    }
    holds = "a cell of the column holds one number, a missing value (. or NA) or nothing" +
            (categories.empty() ? std::string() : ", or one of its category names " + categories);
    if (UnitFollows(text))
      holds += "; a unit belongs on the units line";
  }
  // Pushes out buffered normal output first, so that the error appears after it when both streams
  // go to the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "Error: Data file '%s', line %d, column %s: the cell '%s' is not read "
                       "whole: %s; %s.\n",
               VisibleText(rd.sFileName).c_str(), rd.RowLine(row),
               VisibleText(ColumnName(rd, col)).c_str(), shown.c_str(), why.c_str(),
               holds.c_str());
  TarvexErrorExit();
}

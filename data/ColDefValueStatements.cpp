// The column-definition statements that hold numbers or blocks beside their
// column: date (a format and a base year), reset (a value or a range), unit
// (a scale), and ss and addl (a block of dosing instructions).
#include <cmath>
#include <string>
#include <vector>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/StatementText.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"

using namespace coldef;

namespace {

// "ss" and "addl": the column, then the raw operation text up to the
// parenthesis that closes the statement.
template <class M>
bool OperationStatement(CReadData& rd, const char*& p, const char* keyword,
                        const char* noColumn) {
  auto m = std::make_shared<M>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  if (!SeeId(p, m->sColName, 1)) {
    rd.SetErrAt(p, noColumn);
    return false;
  }
  SeeChar(p, ',');
  const char* start = p;
  // The parentheses of a comment or of a quoted column name are no part of
  // the block, as its reader passes over them too: they are not counted.
  std::vector<const char*> open;  // the "(" of the blocks not yet closed
  const char* lastClosed = nullptr;  // the "(" of the last block closed at the top
  while (*p && !(*p == ')' && open.empty())) {
    if (*p == '#') {
      while (*p && *p != '\n') p++;
      continue;
    }
    if (*p == '"') {
      const char* q = p + 1;
      while (*q && *q != '"' && *q != '\n') q++;
      if (*q == '"') {
        p = q + 1;
        continue;
      }
    }
    if (*p == '(') open.push_back(p);
    if (*p == ')') {
      if (open.size() == 1) lastClosed = open.back();
      open.pop_back();
    }
    p++;
  }
  m->sOpText.assign(start, p - start);
  if (*p != ')') {
    // The block that takes the statement's ")" for its own is named.
    std::string where;
    const char* block = open.empty() ? lastClosed : open.front();
    if (block && rd.pColDefText) {
      int line = 1, column = 1;
      LineAndColumn(rd.pColDefText, (size_t)(block - rd.pColDefText), line, column);
      where = ": the '(' at line " + std::to_string(line) + ", column " +
              std::to_string(column) + " opens a block of the " + keyword +
              "() statement that " + (open.empty() ? "takes its ')' for its own" : "is not closed");
    }
    rd.SetErrAt(p, "Expected ')'" + where);
    return false;
  }
  p++;
  // A block the interpreter cannot run would fail every subject (or dose
  // nothing) only once the data are read: it is refused here.
  return statementtext::CheckOperationText(rd, m->sOpText, start, keyword);
}

}  // namespace

namespace coldef {

bool DateStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingDate>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  if (!SeeId(p, m->sColName, 1)) {
    rd.SetErrAt(p, "expected date colname");
    return false;
  }
  if (SeeChar(p, ',')) {
    const char* format = p;
    if (!SeeId(p, m->sFormat, 1)) {
      rd.SetErrAt(p, "expected date format: ymd,ydm,myd,mdy,dym,dmy");
      return false;
    }
    // The order of day, month and year must be whole, or every date is
    // read in some other order; and the format is its letters alone, as
    // a character after them (dmy!) would not be read.
    const std::string order = DateFormatOrder(m->sFormat);
    if (order.find('d') == std::string::npos ||
        order.find('m') == std::string::npos ||
        order.find('y') == std::string::npos ||
        m->sFormat.find_first_not_of("dmyDMY") != std::string::npos) {
      ScanWhite(format);
      rd.SetErrAt(format, "Unknown date format '" + m->sFormat +
                              "'; expected date format: ymd,ydm,myd,mdy,dym,dmy");
      return false;
    }
    if (SeeChar(p, ',')) {
      double year = 0;
      ScanWhite(p);
      const char* at = p;
      const int r = ReadNumber(rd, p, year);
      if (r < 0) return false;
      // A base year is a year of the calendar, written whole: 1980.5 is no
      // year, and would be read as 1980.
      if (r == 0) {
        rd.SetErrAt(at, "expected base for 2-digit years, i.e. 1980");
        return false;
      }
      if (year != std::floor(year) || year < 1 || year > 9999) {
        rd.SetErrAt(at, "expected base for 2-digit years, i.e. 1980: a whole number from 1 "
                        "to 9999, not " + std::string(at, p));
        return false;
      }
      m->iBaseYear = (int)year;
    }
  }
  return Expect(rd, p, ')', "Expected ')'");
}

bool ResetStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingReset>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  if (!SeeId(p, m->sColName, 1)) {
    rd.SetErrAt(p, "expected reset col name");
    return false;
  }
  if (SeeChar(p, ',')) {
    double v;
    const int r = ReadNumber(rd, p, v);
    if (r < 0) return false;
    if (r > 0) {
      m->dLow = m->dHigh = v;
    } else if (SeeWord(p, "c")) {
      if (!Expect(rd, p, '(', "Expected '('")) return false;
      const int low = ReadNumber(rd, p, m->dLow);
      if (low <= 0) {
        if (low == 0) rd.SetErrAt(p, "Expected low value");
        return false;
      }
      SeeChar(p, ',');
      const int high = ReadNumber(rd, p, m->dHigh);
      if (high <= 0) {
        if (high == 0) rd.SetErrAt(p, "Expected high value");
        return false;
      }
      if (!Expect(rd, p, ')', "Expected ')'")) return false;
    } else {
      rd.SetErrAt(p, "Expected reset value or range");
      return false;
    }
  }
  return Expect(rd, p, ')', "Expected ')'");
}

bool UnitStatement(CReadData& rd, const char*& p) {
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  std::string name;
  if (!SeeId(p, name, 0)) {
    rd.SetErrAt(p, "expected unit name");
    return false;
  }
  if (SeeAssign(p)) {
    double scale;
    const int r = ReadNumber(rd, p, scale);
    if (r <= 0) {
      if (r == 0) rd.SetErrAt(p, "Expected scale value");
      return false;
    }
  }
  return Expect(rd, p, ')', "Expected ')'");
}

bool SteadyStateStatement(CReadData& rd, const char*& p) {
  return OperationStatement<CColumnMappingSteadyState>(rd, p, "ss",
                                                      "expected steady state col name");
}

bool AddlStatement(CReadData& rd, const char*& p) {
  return OperationStatement<CColumnMappingADDL>(rd, p, "addl", "expected ADDL col name");
}

}  // namespace coldef

// Row filters and name-number pairs of the column-definition statements, and
// the description of where an error lies in the column definitions.
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"

int CReadData::ParseFilter(const char*& p, CFilter& filter) {
  if (!SeeChar(p, '(')) return 1;
  if (!SeeId(p, filter.sColName, 1)) {
    SetErrAt(p, "Expected function column name");
    return 0;
  }
  if (!SeeChar(p, '=')) {
    SetErrAt(p, "Expected '='");
    return 0;
  }
  if (!SeeId(p, filter.sValue, 1)) {
    SetErrAt(p, "Expected function column value");
    return 0;
  }
  if (!SeeChar(p, ')')) {
    SetErrAt(p, "Expected ')'");
    return 0;
  }
  return 1;
}

int CReadData::ParseNameNumberPairs(const char*& p, NameNumberPairs& pairs) {
  if (!SeeChar(p, '(')) return 1;
  for (;;) {
    std::string key;
    if (!SeeString(p, key) && !SeeId(p, key, 1)) break;
    if (!SeeChar(p, '=')) {
      SetErrAt(p, "Expected '='");
      return 0;
    }
    auto pair = std::make_shared<CNameNumberPair>();
    pair->sName = key;
    if (!SeeNum(p, pair->dNumber, false)) {
      SetErrAt(p, "Expected numeric value associated with name");
      return 0;
    }
    pairs.push_back(pair);
    SeeChar(p, ',');
  }
  if (!SeeChar(p, ')')) {
    SetErrAt(p, "Expected ')'");
    return 0;
  }
  return 1;
}

namespace coldef {

bool IsPairListNext(const char* p) {
  if (!SeeChar(p, '(')) return false;
  std::string key;
  if (!SeeString(p, key) && !SeeId(p, key, 1)) return false;
  if (!SeeChar(p, '=')) return false;
  const char* afterNumber = p;
  double number;
  const bool isNumber = SeeNum(afterNumber, number, false) != 0;
  const char* afterName = p;
  std::string value;
  if (!SeeId(afterName, value, 1)) return isNumber;
  // A value that is a column name and a whole number at once ("-1") is a
  // filter's when the group closes after it.
  return isNumber && afterNumber == afterName && !SeeChar(afterName, ')');
}

std::string DescribeColDefPosition(const std::string& text, size_t offset,
                                   const std::string& path) {
  if (offset > text.size()) offset = text.size();
  int line = 1, column = 1;
  LineAndColumn(text, offset, line, column);
  // The offending text: the rest of the line, shortened when long.
  size_t end = offset;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') end++;
  std::string near = text.substr(offset, end - offset);
  if (near.size() > 40) near = near.substr(0, 40) + "...";
  std::string where = "\n  in column definition file '" + VisibleText(path) + "', line " +
                      std::to_string(line) + ", column " +
                      std::to_string(column) + ": ";
  return where + (offset >= text.size() ? std::string("end of file")
                                        : "\"" + VisibleText(near) + "\"");
}

}  // namespace coldef

// Row filters and name-number pairs of the column-definition statements, and
// the description of where an error lies in the column definitions.
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"
#include "mutil/MissingValue.h"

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
    // A value is a column-name token, which cannot begin with a digit: a
    // number written bare is named, with the way to write it.
    const char* q = p;
    double number;
    ScanWhite(q);
    const char* numberAt = q;
    SetErrAt(p, SeeNum(q, number, false)
                    ? "Expected function column value: a number in a row filter is written "
                      "in double quotes, as in (" + filter.sColName + " = \"" +
                          std::string(numberAt, q) + "\")"
                    : std::string("Expected function column value"));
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
    // A word may stand for a missing value ("." or NA), as a cell may.
    const char* marker = p;
    double missing;
    if (SeeNum(marker, missing, false) && missing == MISSING_VALUE) {
      pair->dNumber = MISSING_VALUE;
      p = marker;
    } else {
      const int r = coldef::ReadNumber(*this, p, pair->dNumber);
      if (r <= 0) {
        if (r == 0) SetErrAt(p, "Expected numeric value associated with name");
        return 0;
      }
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

namespace {

// A parenthesised group of one bare word, "=" and a bare number, as
// (ID = 3) or (ID = -3): where a word translation is read, a translation by
// the grammar, but as likely a row filter whose number was not quoted. key
// and value receive the two as written.
bool IsBareNumberPair(const char* p, std::string& key, std::string& value) {
  if (!SeeChar(p, '(')) return false;
  ScanWhite(p);
  if (*p == '"') return false;  // a quoted word is a translation's
  if (!SeeId(p, key, 1) || !SeeChar(p, '=')) return false;
  ScanWhite(p);
  const char* start = p;
  double number;
  if (!SeeNum(p, number, false)) return false;
  value.assign(start, p);
  return SeeChar(p, ')') != 0;
}

}  // namespace

bool ReadTranslation(CReadData& rd, const char*& p, NameNumberPairs& pairs,
                     const std::string& statement, const std::string& column) {
  std::string key, value;
  if (IsBareNumberPair(p, key, value)) {
    ScanWhite(p);
    rd.SetErrAt(p, "(" + key + " = " + value + ") in " + statement +
                       " reads as a word translation (a cell of " + column +
                       " holding the word " + key + " read as " + value +
                       "), not as a row filter: write (" + key + " = \"" + value +
                       "\") for the rows whose " + key + " is " + value + ", or (\"" + key +
                       "\" = " + value + ") for the translation");
    return false;
  }
  return rd.ParseNameNumberPairs(p, pairs) != 0;
}

bool CovariateFilterFirst(CReadData& rd, const char* p, const std::string& statement) {
  ScanWhite(p);
  const char* start = p;
  CReadData probe;
  CFilter filter;
  const char* asPairs = p;
  NameNumberPairs pairs;
  if (*p != '(' || !probe.ParseFilter(p, filter) || probe.ParseNameNumberPairs(asPairs, pairs))
    return false;
  rd.SetErrAt(start, std::string(start, p) + " in " + statement +
                         " is a row filter where covr() reads its word translation: the "
                         "translation comes first, and a filter alone follows an empty one, "
                         "as in " + statement.substr(0, statement.size() - 1) + " () " +
                         std::string(start, p) + ")");
  return true;
}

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

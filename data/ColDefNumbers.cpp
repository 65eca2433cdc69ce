// Numbers of the column-definition statements: each is read whole, as
// written, or refused where it stands (an exponent without digits, a value
// no double holds, letters glued to the digits).
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "mutil/MissingValue.h"

namespace coldef {

namespace {

bool GluedToNumber(char c) { return IsAlphanum(c) || c == '_' || c == '.'; }

}  // namespace

std::string NumberAsWrittenProblem(const char* start, const char* end, NumberFlaw flaw) {
  const std::string number(start, end);
  if (flaw == NumberFlaw::kBareExponent)
    return "'" + number + "' is not a number as written: its exponent has no digits";
  if (flaw == NumberFlaw::kOverflow)
    return "'" + number + "' is not a number as written: it lies beyond the largest number";
  if (flaw == NumberFlaw::kUnderflow)
    return "'" + number +
           "' is not a number as written: it lies below the smallest number, and would "
           "be read as 0";
  const char* glued = end;
  while (GluedToNumber(*glued)) ++glued;
  if (glued != end)
    return "'" + std::string(start, glued) + "' is not a number as written: the number " +
           number + " runs on into '" + std::string(end, glued) + "'";
  return "";
}

int ReadNumber(CReadData& rd, const char*& p, double& value) {
  const char* q = p;
  ScanWhite(q);
  const char* start = q;
  double v;
  NumberFlaw flaw;
  // "." and "NA" are the data's missing values, no numbers.
  if (!SeeNum(q, v, false, &flaw) || v == MISSING_VALUE) {
    p = start;
    return 0;
  }
  const std::string problem = NumberAsWrittenProblem(start, q, flaw);
  if (!problem.empty()) {
    rd.SetErrAt(start, problem);
    return -1;
  }
  value = v;
  p = q;
  return 1;
}

}  // namespace coldef

// Unit expressions, scanning family: evaluates the product and quotient of
// the factors against named scales (a name without a scale counts 1).
#include "data/TextScan.h"
#include "data/UnitExpr.h"
#include "data/UnitExprInternal.h"

int UnitNestingGuard::depth_ = 0;

namespace {

bool EndsOddUnit(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         c == ',';
}

}  // namespace

// An odd unit: an optional opening quote, then everything up to the matching
// quote, a blank, a comma or the end of the text. Shared with the tree
// family through the name it leaves in *text.
int ScanOddballUnitText(const char*& p, std::string* text) {
  ScanWhite(p);
  const char* q = p;
  char quote = 0;
  if (*q == '\'' || *q == '"') quote = *q++;
  const char* start = q;
  while (!EndsOddUnit(*q) && !(quote && *q == quote)) q++;
  const char* end = q;
  if (quote && *q == quote) q++;
  if (q == p && *q != '\0') return 0;  // stopped at a blank or comma at once
  if (text) text->assign(start, end - start);
  p = q;
  return 1;
}

int ParsOddballUnit(const char*& p, const std::vector<std::string>&,
                    const std::vector<double>&, double& scale) {
  if (!ScanOddballUnitText(p, nullptr)) return 0;
  scale = 1.0;
  return 1;
}

int ParsUnitPrim(const char*& p, const std::vector<std::string>& names,
                 const std::vector<double>& values, double& scale) {
  UnitNestingGuard guard;
  if (guard.TooDeep()) return 0;
  ScanWhite(p);
  double v;
  if (SeeNum(p, v, false)) {
    scale = v;
    return 1;
  }
  std::string id;
  if (SeeId(p, id, 0)) {
    scale = 1.0;
    for (size_t i = names.size(); i-- > 0;)
      if (names[i] == id && i < values.size()) {
        scale = values[i];
        break;
      }
    return 1;
  }
  ScanWhite(p);
  const char* open = p;
  if (SeeChar(p, '(')) {
    // An unclosed (or unreadable) parenthesis fails the primary with the
    // cursor back on the "(", not read on as an odd unit.
    double inner;
    if (ParsUnitExpr(p, names, values, inner) && SeeChar(p, ')')) {
      scale = inner;
      return 1;
    }
    p = open;
    return 0;
  }
  return ParsOddballUnit(p, names, values, scale);
}

int ParsUnitProduct(const char*& p, const std::vector<std::string>& names,
                    const std::vector<double>& values, double& scale) {
  const char* start = p;
  double value;
  if (!ParsUnitPrim(p, names, values, value)) {
    p = start;
    return 0;
  }
  for (;;) {
    bool multiply;
    if (SeeChar(p, '*'))
      multiply = true;
    else if (SeeChar(p, '/'))
      multiply = false;
    else
      break;
    double next;
    if (!ParsUnitPrim(p, names, values, next)) {
      p = start;
      return 0;
    }
    value = multiply ? value * next : value / next;
  }
  scale = value;
  return 1;
}

int ParsUnitExpr(const char*& p, const std::vector<std::string>& names,
                 const std::vector<double>& values, double& scale) {
  return ParsUnitProduct(p, names, values, scale);
}

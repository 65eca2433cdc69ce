#include "data/DataLineSplit.h"

#include "data/TextScan.h"
#include "data/UnitExpr.h"

namespace datafile {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

void TrimTrailingSpaces(std::string& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') n--;
  s.resize(n);
}

}  // namespace

void SplitCsvRow(const char* q, std::vector<std::string>& cells) {
  cells.clear();
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    std::string cell;
    bool quoted = false;
    for (; *q; q++) {
      if (quoted) {
        if (*q == '"') {
          if (q[1] == '"') {
            cell += '"';
            q++;
          } else {
            quoted = false;
          }
        } else {
          cell += *q;
        }
      } else if (*q == '"') {
        quoted = true;
      } else if (*q == ',' || *q == '\r' || *q == '\n') {
        break;
      } else {
        cell += *q;
      }
    }
    TrimTrailingSpaces(cell);
    cells.push_back(cell);
    if (*q != ',') break;
    q++;  // a comma at the end of the line is followed by an empty cell
  }
}

void SplitBlankRow(const char* q, std::vector<std::string>& cells) {
  cells.clear();
  bool slotOpen = true;   // a comma here encloses an empty cell
  bool afterComma = false;
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    if (*q == '\0' || *q == '\r' || *q == '\n') {
      if (afterComma) cells.push_back(std::string());
      break;
    }
    if (*q == ',') {
      if (slotOpen) cells.push_back(std::string());
      q++;
      slotOpen = true;
      afterComma = true;
      continue;
    }
    const char* start = q;
    while (*q && !IsSpaceOrTab(*q) && *q != ',' && *q != '\r' && *q != '\n') q++;
    cells.push_back(std::string(start, q - start));
    slotOpen = false;
    afterComma = false;
  }
}

void SplitCsvHeader(const char* q, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    if (*q == '\0') break;
    const char* start = q;
    while (*q && *q != ',') q++;
    std::string name(start, q - start);
    TrimTrailingSpaces(name);
    names.push_back(name);
    if (*q != ',') break;
    q++;  // a comma at the end of the line adds no name
  }
}

void SplitBlankHeader(const char* p, std::vector<std::string>& names,
                      const std::vector<std::string>& unitNames,
                      const std::vector<double>& unitScales) {
  names.clear();
  for (;;) {
    std::string name;
    if (!SeeId(p, name, 1)) break;
    names.push_back(name);
    // An optional unit in parentheses after the name is read and dropped.
    const char* q = p;
    ScanWhite(q);
    if (*q == '(') {
      double scale;
      if (ParsUnitPrim(q, unitNames, unitScales, scale)) p = q;
    }
    SeeChar(p, ',');
  }
}

void SplitUnits(const char* p, std::vector<std::string>& units,
                const std::vector<std::string>& unitNames,
                const std::vector<double>& unitScales) {
  units.clear();
  for (;;) {
    ScanWhite(p);
    if (*p == '\0') break;
    const char* start = p;
    double scale;
    if (ParsUnitExpr(p, unitNames, unitScales, scale)) {
      units.push_back(std::string(start, p - start));
    } else if (*p == ',') {
      units.push_back(std::string());
    } else {
      break;
    }
    SeeChar(p, ',');
  }
}

}  // namespace datafile

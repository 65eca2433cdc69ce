#include "data/DataLineSplit.h"

#include <cstring>

#include "data/TextScan.h"
#include "data/UnitExpr.h"

namespace datafile {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsBlank(char c) { return IsSpaceOrTab(c) || c == '\r' || c == '\n'; }

void TrimTrailingSpaces(std::string& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') n--;
  s.resize(n);
}

}  // namespace

void SplitCsvRowInPlace(char* q, std::vector<CellSpan>& cells) {
  cells.clear();
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    // The unquoted text is written from the cell's start: the writing never
    // passes the reading.
    char* const start = q;
    char* w = q;
    bool quoted = false;
    for (; *q; q++) {
      if (quoted) {
        if (*q == '"') {
          if (q[1] == '"') {
            *w++ = '"';
            q++;
          } else {
            quoted = false;
          }
        } else {
          *w++ = *q;
        }
      } else if (*q == '"') {
        quoted = true;
      } else if (*q == ',' || *q == '\r' || *q == '\n') {
        break;
      } else {
        *w++ = *q;
      }
    }
    size_t n = (size_t)(w - start);
    while (n > 0 && start[n - 1] == ' ') n--;  // trailing blanks go
    cells.push_back(CellSpan{start, n});
    if (*q != ',') break;
    q++;  // a comma at the end of the line is followed by an empty cell
  }
}

void SplitBlankRowInPlace(char* q, std::vector<CellSpan>& cells) {
  cells.clear();
  bool slotOpen = true;   // a comma here encloses an empty cell
  bool afterComma = false;
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    if (*q == '\0' || *q == '\r' || *q == '\n') {
      if (afterComma) cells.push_back(CellSpan{q, 0});
      break;
    }
    if (*q == ',') {
      if (slotOpen) cells.push_back(CellSpan{q, 0});
      q++;
      slotOpen = true;
      afterComma = true;
      continue;
    }
    char* const start = q;
    while (*q && !IsSpaceOrTab(*q) && *q != ',' && *q != '\r' && *q != '\n') q++;
    cells.push_back(CellSpan{start, (size_t)(q - start)});
    slotOpen = false;
    afterComma = false;
  }
}

namespace {

// Splits a copy of the line with the in-place rules.
void SplitCopy(const char* line, std::vector<std::string>& cells,
               void (*split)(char*, std::vector<CellSpan>&)) {
  std::vector<char> copy(line, line + std::strlen(line) + 1);
  std::vector<CellSpan> spans;
  split(copy.data(), spans);
  cells.clear();
  for (const CellSpan& c : spans) cells.emplace_back(c.text, c.size);
}

}  // namespace

void SplitCsvRow(const char* line, std::vector<std::string>& cells) {
  SplitCopy(line, cells, SplitCsvRowInPlace);
}

void SplitBlankRow(const char* line, std::vector<std::string>& cells) {
  SplitCopy(line, cells, SplitBlankRowInPlace);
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

const char* SplitBlankHeader(const char* p, std::vector<std::string>& names,
                             const std::vector<std::string>& unitNames,
                             const std::vector<double>& unitScales) {
  names.clear();
  for (;;) {
    while (IsBlank(*p)) p++;
    // A "#" ends the names: the caller tells a comment from a "#" written
    // inside a name.
    if (*p == '\0' || *p == '#') return p;
    std::string name;
    if (!SeeId(p, name, 1)) return p;
    names.push_back(name);
    // An optional unit in parentheses after the name is read and dropped.
    const char* q = p;
    while (IsBlank(*q)) q++;
    if (*q == '(') {
      double scale;
      if (ParsUnitPrim(q, unitNames, unitScales, scale)) p = q;
    }
    while (IsBlank(*p)) p++;
    if (*p == ',') p++;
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

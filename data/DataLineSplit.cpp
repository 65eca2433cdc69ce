#include "data/DataLineSplit.h"

#include <cstring>

#include "data/TextScan.h"
#include "data/UnitExpr.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace datafile {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsBlank(char c) { return IsSpaceOrTab(c) || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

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
  bool afterComma = false;
  for (;;) {
    while (IsSpaceOrTab(*q)) q++;
    if (*q == '\0') {
      // A comma at the end of the line is followed by an empty name, as it
      // is followed by an empty cell in a row.
      if (afterComma) names.emplace_back();
      break;
    }
    const char* start = q;
    while (*q && *q != ',') q++;
    std::string name(start, q - start);
    TrimTrailingSpaces(name);
    names.push_back(name);
    if (*q != ',') break;
    q++;
    afterComma = true;
  }
}

const char* SplitBlankHeader(const char* p, std::vector<std::string>& names) {
  names.clear();
  // Commas place the names as they place the cells of a row: two commas
  // with only blanks between them, or a comma at either end of the line,
  // enclose an empty name.
  bool slotOpen = true;
  bool afterComma = false;
  for (;;) {
    while (IsBlank(*p)) p++;
    // A "#" ends the names: the caller tells a comment from a "#" written
    // inside a name.
    if (*p == '\0' || *p == '#') {
      if (afterComma) names.emplace_back();
      return p;
    }
    if (*p == ',') {
      if (slotOpen) names.emplace_back();
      p++;
      slotOpen = afterComma = true;
      continue;
    }
    std::string name;
    if (!SeeId(p, name, 1)) return p;
    names.push_back(name);
    slotOpen = afterComma = false;
    // An optional unit in parentheses after the name is read and dropped
    // (only a parenthesis that closes: "(h" is no unit of the name).
    const char* q = p;
    while (IsBlank(*q)) q++;
    if (*q == '(') {
      CUNode* unit = nullptr;
      const char* open = q;
      if (ParsUnitPrim(q, unit) && q > open && q[-1] == ')') p = q;
      delete unit;
    }
  }
}

namespace {

// Whether the character at byte i of the text is one no unit holds: a
// control byte, or a character a reader cannot see (a no-break space, a
// zero-width space, a byte-order mark).
bool IsHiddenCharacter(const char* text, size_t i) {
  const unsigned char c = (unsigned char)text[i];
  if (c < 32 || c == 127) return true;
  if (c < 0x80) return false;
  const TextCharacter ch = CharacterAt(text, i);
  return ch.valid && IsInvisibleCode(ch.code);
}

// The end of the unit place that begins at p: the next comma, a "#" after a
// blank (a comment), or the end of the line.
const char* PlaceEnd(const char* p) {
  const char* q = p;
  while (*q && *q != ',' && !(*q == '#' && q > p && IsSpaceOrTab(q[-1]))) ++q;
  return q;
}

}  // namespace

bool SplitUnits(const char* p, std::vector<std::string>& units, std::string& why,
                std::string* comment) {
  units.clear();
  why.clear();
  if (comment) comment->clear();
  bool slotOpen = true;  // a comma here gives an empty unit
  for (;;) {
    while (IsSpaceOrTab(*p)) p++;
    if (*p == '#' && comment) *comment = p;
    if (*p == '\0' || *p == '#') return true;
    if (*p == ',') {
      if (slotOpen) units.emplace_back();
      p++;
      slotOpen = true;
      continue;
    }
    // The place, read alone: the unit parsers skip "#" comments, and must
    // not read past the place.
    const char* end = PlaceEnd(p);
    const std::string place(p, end);
    for (size_t i = 0; i < place.size(); ++i) {
      if (IsHiddenCharacter(place.c_str(), i)) {
        why = CharacterInWords(place, i) + " stands in the unit '" + VisibleText(place) + "'";
        return false;
      }
      if (place[i] == '#') {
        why = "'#' stands in the unit '" + VisibleText(place) +
              "' (a comment begins with a '#' after a blank or a comma)";
        return false;
      }
    }
    // Units separated by blanks alone share a place.
    const char* q = place.c_str();
    while (*q) {
      const char* start = q;
      CUNode* root = nullptr;
      if (!ParsUnitExpr(q, root)) {
        why = "'" + VisibleText(Trimmed(start)) + "' is no unit expression";
        return false;
      }
      delete root;
      std::string unit(start, q);
      units.push_back(Trimmed(unit));
      const bool blankBefore = q > start && IsSpaceOrTab(q[-1]);
      while (IsSpaceOrTab(*q)) q++;
      if (*q && !blankBefore) {
        why = "the unit '" + VisibleText(units.back()) + "' ends before " +
              CharacterInWords(q, 0) + ", and a unit is separated from the next by a comma";
        units.pop_back();
        return false;
      }
    }
    p = end;
    slotOpen = false;
  }
}

}  // namespace datafile

// Likely causes of a row whose cell count is not the names line's.
#include "data/CellCountCauses.h"

#include <string>

#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"

namespace {

bool HasLetterOrDigit(std::string_view text) {
  for (char c : text)
    if (IsAlphanum(c)) return true;
  return false;
}

std::string Quoted(std::string_view text) { return "'" + VisibleText(text) + "'"; }

// The names or cells of a line, at most twelve, quoted and joined.
std::string Listed(const std::vector<std::string_view>& items) {
  std::string list;
  // Thirteen items give twelve quoted ones and then the dots.
  for (size_t i = 0; i < items.size() && i < 12; ++i) list += (i ? ", " : "") + Quoted(items[i]);
  if (items.size() > 12) list += ", ...";
  return list;
}

// Two neighbouring items of the text (at `a` and `b`, with their sizes)
// with only blanks between them, in a text that has a comma elsewhere.
bool SideBySide(std::string_view text, std::string_view a, std::string_view b) {
  // Empty items are refused first because they may be placeholders that point nowhere in the text.
  // Without a comma in the text, blanks are its ordinary separators and say nothing about a split
  // name.
  if (a.empty() || b.empty() || text.find(',') == std::string_view::npos) return false;
  // The gap is measured between pointers, so both items must be views into this same text, not
  // copies. In "ID,Body Weight" the gap between Body and Weight is one blank and passes, while the
  // one between ID and Body holds a comma and fails.
  const char* gap = a.data() + a.size();
  if (b.data() <= gap) return false;
  const std::string_view between(gap, (size_t)(b.data() - gap));
  return between.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

size_t ThousandsNumberAt(std::string_view text, size_t i) {
  // A start inside a number is refused: in "14,000" the text from the 4 on would otherwise pass as
  // "4,000".
  if (i > 0 && (IsNumeric(text[i - 1]) || text[i - 1] == '.')) return 0;
  size_t b = i;
  while (b < text.size() && IsNumeric(text[b])) ++b;
  const size_t lead = b - i;
  // A lone 0 does not lead a grouped number, so "0,500" is left as two cells.
  if (lead == 0 || lead > 3 || (lead == 1 && text[i] == '0')) return 0;
  size_t groups = 0;
  // Each group: a comma and exactly three digits.
  while (b + 3 < text.size() && text[b] == ',' && IsNumeric(text[b + 1]) &&
         IsNumeric(text[b + 2]) && IsNumeric(text[b + 3]) &&
         !(b + 4 < text.size() && IsNumeric(text[b + 4]))) {
    // For "12,500,000" b moves from 2 to 6 to 10 with two groups, and the length returned is 10.
    // In "1,234,5678" the second group has a fourth digit, so the loop stops after "1,234".
    b += 4;
    ++groups;
  }
  // A point after the last group rejects the whole match: "4,000.5" gives 0.
  if (groups == 0 || (b < text.size() && text[b] == '.')) return 0;
  return b - i;
}

std::string ThousandsSeparatorNote(std::string_view text, bool csv) {
  // Going from the left finds a number at its first digit, before any of its later groups could
  // match by themselves. Separate cells such as 1 and 250 in "1,250" fit the pattern too, hence
  // the cautious wording of the note.
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t n = ThousandsNumberAt(text, i);
    if (n == 0) continue;
    const std::string number(text.substr(i, n));
    std::string plain;
    for (char c : number)
      if (c != ',') plain += c;
    return "  " + Quoted(number) +
           " seems to be one number written with a comma (a thousands separator, or a decimal "
           "comma), which the reader takes for a separator of cells: write " + plain +
           " (or the number with a decimal point)" +
           (csv ? ", or \"" + number + "\" in double quotes for " + plain : "");
  }
  return "";
}

std::string QuotedCellNote(std::string_view text, bool csv) {
  if (csv) return "";
  const size_t open = text.find('"');
  if (open == std::string_view::npos) return "";
  const size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return "";
  const std::string_view quoted = text.substr(open, close - open + 1);
  // Only the first pair of quotes is examined. Without a comma, blank or tab between them, the
  // quotes cannot have split a cell.
  if (quoted.find_first_of(", \t") == std::string_view::npos) return "";
  return "  the double quotes of " + Quoted(quoted) +
         " do not hold a cell together in a file read without /csv: commas and blanks "
         "inside them separate cells (give /csv to read a comma-separated file with quoted "
         "cells)";
}

std::string SideBySideNamesNote(const CReadData& rd) {
  const std::string& line = rd.sHeaderLine;
  // The size check keeps substr(2) from throwing on a shorter line.
  if (rd.bReadAsCsv || line.size() < 2) return "";
  const std::string_view text = std::string_view(line).substr(2);
  // Each name where it stands, searched from the end of the one before.
  std::vector<std::string_view> at;
  // Moving on past each name found lets a repeated name match its own later place instead of the
  // first one again.
  size_t from = 0;
  for (const std::string& name : rd.colNames) {
    const size_t pos = name.empty() ? std::string_view::npos : text.find(name, from);
    if (pos == std::string_view::npos) {
      // The empty placeholder keeps the positions in step with colNames, and SideBySide refuses
      // it, so the names on either side of a missing one are not paired.
      at.emplace_back();
      continue;
    }
    at.push_back(text.substr(pos, name.size()));
    from = pos + name.size();
  }
  for (size_t k = 1; k < at.size(); ++k)
    if (SideBySide(text, at[k - 1], at[k]))
      return "  its names line, line " + std::to_string(rd.iHeaderLine) + ", holds " +
             Quoted(at[k - 1]) + " and " + Quoted(at[k]) +
             " side by side without a comma: a blank separates names as a comma does, so a "
             "name with a blank in it is written in double quotes (\"" +
             VisibleText(std::string(at[k - 1]) + " " + std::string(at[k])) + "\")";
  return "";
}

std::string SideBySideCellsNote(std::string_view text, bool csv) {
  if (csv) return "";
  std::vector<std::string> cells;
  std::vector<std::string_view> at;
  // The blank-separated runs of the row, where they stand.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
    // Separators at the end of the row leave start at the text's end, and no empty run is stored.
    // The runs stay views into text because SideBySide measures the gap between them.
    if (i > start) at.push_back(text.substr(start, i - start));
  }
  for (size_t k = 1; k < at.size(); ++k)
    if (SideBySide(text, at[k - 1], at[k]))
      return "  its cells " + Quoted(at[k - 1]) + " and " + Quoted(at[k]) +
             " stand side by side without a comma: a blank separates cells as a comma does";
  return "";
}

std::string NamesLineNote(const CReadData& rd) {
  if (rd.sHeaderLine.empty()) return "";
  std::vector<std::string_view> names(rd.colNames.begin(), rd.colNames.end());
  const size_t n = rd.colNames.size();
  std::string note = "  its names line, line " + std::to_string(rd.iHeaderLine) + ", reads as " +
                     std::to_string(n) + (n == 1 ? " column" : " columns") +
                     (n == 0 ? "" : ", " + Listed(names));
  for (size_t k = 0; k < n; ++k) {
    const std::string& name = rd.colNames[k];
    // Tested before the letter-or-digit check, which an empty name would fail as well and so get
    // the wrong wording. The first column with either defect ends the note.
    if (name.empty())
      return note + ": column " + std::to_string(k + 1) + " has no name";
    if (!HasLetterOrDigit(name))
      return note + ": column " + std::to_string(k + 1) + ", " + Quoted(name) +
             ", has no letter or digit in its name";
  }
  return note;
}

std::string CellsNote(const std::vector<std::string_view>& cells) {
  return "  its cells: " + Listed(cells);
}

std::string UnclosedQuoteNote(std::string_view text, bool csv) {
  if (!csv) return "";
  size_t quotes = 0;
  // Parity is enough here: a doubled quote inside a quoted cell adds two, so "a ""b"" c" counts
  // six and passes, while an odd count leaves one quote open.
  for (char c : text) quotes += c == '"';
  if (quotes % 2 == 0) return "";
  return "  a double quote (\") opens a quoted cell that no quote closes on the line, so the "
         "rest of the line is read as one cell";
}

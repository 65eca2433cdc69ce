// A column-definition file as text: its preparation for the readers (NUL
// bytes refused, line ends), and the word that ends the statements when it
// is no keyword.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace coldef {

void LineAndColumn(const std::string& text, size_t offset, int& line,
                   int& column) {
  line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) {
      ++line;
      lineStart = i + 1;
    }
  column = (int)(offset - lineStart) + 1;
}

}  // namespace coldef

void PrepareColumnDefinitionText(std::string& text, const std::string& path) {
  text.erase(0, ByteOrderMarkSize(text));
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    int line = 1, column = 1;
    coldef::LineAndColumn(text, nul, line, column);
    std::fprintf(stderr,
                 "Error: Column definition file '%s' holds a NUL byte at line %d, "
                 "column %d; a column definition file must be plain text.\n",
                 VisibleText(path).c_str(), line, column);
    TarvexErrorExit();
  }
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
}

int ColumnDefinitionLine(const std::string& text, size_t offset) {
  int line = 1, column = 1;
  coldef::LineAndColumn(text, offset, line, column);
  return line;
}

namespace coldef {

namespace {

std::string Lower(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return word;
}

// Whether a (a word in small letters) is the keyword k misspelt by one
// edit: two neighbouring letters swapped (mvd for mdv), or, for keywords of
// four letters or more, one letter changed, added or left out (dosr, doses,
// dse for dose). Shorter keywords are one edit from too many words.
bool OneEditFrom(const std::string& a, const std::string& k) {
  if (a == k) return true;
  if (a.size() == k.size()) {
    std::vector<size_t> differ;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != k[i]) differ.push_back(i);
    if (differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == k[differ[1]] &&
        a[differ[1]] == k[differ[0]])
      return true;
    return k.size() >= 4 && differ.size() == 1;
  }
  if (k.size() < 4) return false;
  const std::string& longer = a.size() > k.size() ? a : k;
  const std::string& shorter = a.size() > k.size() ? k : a;
  if (longer.size() != shorter.size() + 1) return false;
  size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

// The keyword that a word spells in other letter case or misspelt by one
// edit, or null.
const char* KeywordSpelt(const std::string& word) {
  for (const char* keyword : StatementKeywords())
    if (strcasecmp(word.c_str(), keyword) == 0) return keyword;
  const std::string lower = Lower(word);
  for (const char* keyword : StatementKeywords())
    if (OneEditFrom(lower, keyword)) return keyword;
  return nullptr;
}

bool IsNameChar(char c) { return IsAlphanum(c) || c == '_'; }

// The first statement in the text from p on (comments passed over), at the
// start of a word: one that no letter, digit or "_" precedes, so that a
// character glued before a statement (*mdv(MDV)) does not hide it, while a
// word that ends in a keyword (update) is no statement. Null when none.
const char* FirstStatementFrom(const char* p) {
  const char* q = p;
  for (;;) {
    ScanWhite(q);
    if (*q == '\0') return nullptr;
    if ((q == p || !IsNameChar(q[-1])) && StatementAt(q)) return q;
    ++q;
  }
}

// The text of the line from p up to its end or its comment, without the
// blanks at its end.
std::string RestOfLine(const char* p) {
  const char* e = p;
  while (*e && *e != '\n' && *e != '#') ++e;
  while (e > p && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
  return std::string(p, e);
}

// Whether the text left after a statement on its line reads as the rest of
// one: a statement keyword among its words (in any letter case), a
// parenthesis, or an "=" or "<-" that ties a name to a column.
bool ReadsAsStatementText(const std::string& tail) {
  if (tail.find_first_of("()=") != std::string::npos ||
      tail.find("<-") != std::string::npos)
    return true;
  for (size_t i = 0; i < tail.size();) {
    if (!IsNameChar(tail[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < tail.size() && IsNameChar(tail[j])) ++j;
    const std::string word = tail.substr(i, j - i);
    for (const char* keyword : StatementKeywords())
      if (strcasecmp(word.c_str(), keyword) == 0) return true;
    i = j;
  }
  return false;
}

std::string Shortened(const std::string& text) {
  return VisibleText(text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

}  // namespace

bool EndAtUnknownWord(CReadData& rd, const std::string& text, const char* p,
                      const std::string& path, size_t previousStart, size_t previousEnd) {
  const size_t offset = (size_t)(p - text.c_str());
  int line = 1, column = 1;
  LineAndColumn(text, offset, line, column);
  std::string word;
  const char* q = p;
  const bool name = SeeId(q, word, 0) != 0;
  // A character that begins no name stands where a statement would: it is
  // named in words, as blanks of other kinds and marks no one sees would
  // not show in the text itself.
  const std::string stray = name ? std::string() : CharacterInWords(text, offset);
  if (!name) {
    size_t end = offset;
    while (end < text.size() && end < offset + 20 && text[end] != '\n' &&
           text[end] != ' ' && text[end] != '\t')
      ++end;
    word = text.substr(offset, end - offset);
    q = text.c_str() + end;
  }
  const std::string shown = name ? "'" + VisibleText(word) + "'" : stray;
  if (name && SeeChar(q, '(')) {
    // A misspelt keyword, or one in capitals, begins a statement that would
    // be lost; another word followed by "(" is a note when nothing follows.
    const char* keyword = KeywordSpelt(word);
    if (keyword || FirstStatementFrom(q)) {
      const bool capitals = keyword && strcasecmp(word.c_str(), keyword) == 0;
      rd.SetErrAt(p, shown + " is not a statement of the column definitions" +
                         (capitals ? std::string(" (keywords are written in small letters: ") +
                                         keyword + ")"
                          : keyword ? std::string(" (meant: ") + keyword + "?)"
                                    : std::string()) +
                         ", so the statement it begins would be lost, with every one after "
                         "it: correct it, or remove it");
      return false;
    }
  }
  if (const char* next = FirstStatementFrom(p + (name ? word.size() : 0))) {
    int nextLine = 1, nextColumn = 1;
    LineAndColumn(text, (size_t)(next - text.c_str()), nextLine, nextColumn);
    std::string keyword;
    const char* k = next;
    SeeId(k, keyword, 0);
    const std::string first = " (the first, " + keyword + "(), at line " +
                              std::to_string(nextLine) + ") would be lost";
    rd.SetErrAt(p, name ? shown + " is not a statement, and the column definitions end at "
                                  "it: the statements after it" + first +
                              ": remove it, or make it a comment with '#'"
                        : shown + " stands where a statement begins, and the column "
                                  "definitions end at it: the statements from it on" +
                              first + ": remove it");
    return false;
  }
  // Text left on the line of the statement before it, which reads as the
  // rest of a statement (a parenthesis that ended it early, a keyword): it
  // would be lost.
  if (previousEnd <= offset && text.find_first_of("\n", previousEnd) >= offset) {
    const std::string tail = RestOfLine(p);
    if (ReadsAsStatementText(tail)) {
      std::string keyword;
      const char* k = text.c_str() + previousStart;
      SeeId(k, keyword, 0);
      int endLine = 1, endColumn = 1;
      LineAndColumn(text, previousEnd - 1, endLine, endColumn);
      rd.SetErrAt(p, "'" + Shortened(tail) + "' after the " + keyword +
                         "() statement is not read: that statement ends before it, at its ')' "
                         "in column " + std::to_string(endColumn) +
                         ", and the column definitions end at it; correct the statement, or "
                         "make the text a comment with '#'");
      return false;
    }
  }
  if (!IsFirstProcess()) return true;  // the first process of a job warns
  std::fprintf(stderr,
               "Warning: column definition file '%s', line %d: %s is not a "
               "statement; it and everything after it are ignored.\n",
               VisibleText(path).c_str(), line,
               name ? ("'" + VisibleText(word) + "'").c_str() : stray.c_str());
  return true;
}

}  // namespace coldef

// A column-definition file as text: its preparation for the readers (NUL
// bytes refused, line ends), and the word that ends the statements when it
// is no keyword.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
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

// The keyword that a word spells in other letter case, or null.
const char* KeywordIgnoringCase(const std::string& word) {
  for (const char* keyword : StatementKeywords())
    if (strcasecmp(word.c_str(), keyword) == 0) return keyword;
  return nullptr;
}

// The first statement in the text from p on (its blanks and comments
// skipped, then word by word), or null.
const char* FirstStatementFrom(const char* p) {
  for (;;) {
    ScanWhite(p);
    if (*p == '\0') return nullptr;
    if (StatementAt(p)) return p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
  }
}

}  // namespace

bool EndAtUnknownWord(CReadData& rd, const std::string& text, const char* p,
                      const std::string& path) {
  const size_t offset = (size_t)(p - text.c_str());
  int line = 1, column = 1;
  LineAndColumn(text, offset, line, column);
  std::string word;
  const char* q = p;
  const bool name = SeeId(q, word, 0) != 0;
  if (!name) {
    size_t end = offset;
    while (end < text.size() && end < offset + 20 && text[end] != '\n' &&
           text[end] != ' ' && text[end] != '\t')
      ++end;
    word = text.substr(offset, end - offset);
    q = text.c_str() + end;
  }
  const std::string shown = "'" + VisibleText(word) + "'";
  if (name && SeeChar(q, '(')) {
    const char* keyword = KeywordIgnoringCase(word);
    rd.SetErrAt(p, shown + " is not a statement of the column definitions" +
                       (keyword ? std::string(" (keywords are written in small letters: ") +
                                      keyword + ")"
                                : std::string()) +
                       ", so the statement it begins would be lost, with every one after it: "
                       "correct it, or remove it");
    return false;
  }
  if (const char* next = FirstStatementFrom(q)) {
    int nextLine = 1, nextColumn = 1;
    LineAndColumn(text, (size_t)(next - text.c_str()), nextLine, nextColumn);
    std::string keyword;
    const char* k = next;
    SeeId(k, keyword, 0);
    rd.SetErrAt(p, shown + " is not a statement, and the column definitions end at it: the "
                           "statements after it (the first, " + keyword + "(), at line " +
                           std::to_string(nextLine) +
                           ") would be lost: remove it, or make it a comment with '#'");
    return false;
  }
  if (!IsFirstProcess()) return true;  // the first process of a job warns
  std::fprintf(stderr,
               "Warning: column definition file '%s', line %d: '%s' is not a "
               "statement; it and everything after it are ignored.\n",
               VisibleText(path).c_str(), line, VisibleText(word).c_str());
  return true;
}

}  // namespace coldef

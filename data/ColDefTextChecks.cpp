// A column-definition file as text: its preparation for the readers (NUL
// bytes refused, line ends), and the word that ends the statements when it
// is no keyword.
#include <cstdio>
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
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

void WarnUnknownStatement(const std::string& text, const char* p,
                          const std::string& path) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  const size_t offset = (size_t)(p - text.c_str());
  int line = 1, column = 1;
  LineAndColumn(text, offset, line, column);
  std::string word;
  const char* q = p;
  if (!SeeId(q, word, 0)) {
    size_t end = offset;
    while (end < text.size() && end < offset + 20 && text[end] != '\n' &&
           text[end] != ' ' && text[end] != '\t')
      ++end;
    word = text.substr(offset, end - offset);
  }
  std::fprintf(stderr,
               "Warning: column definition file '%s', line %d: '%s' is not a "
               "statement; it and everything after it are ignored.\n",
               VisibleText(path).c_str(), line, VisibleText(word).c_str());
}

}  // namespace coldef

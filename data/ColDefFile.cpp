// The column-definition file: read whole, statement by statement, with the
// checks that follow each statement and the end of the reading; and where a
// stored error stands.
#include <cstdio>
#include <string>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

using namespace coldef;

namespace {

bool HasResetMapping(const CReadData& rd) {
  for (const auto& m : rd.colmaps)
    if (m->GetType() == CMT_Reset) return true;
  return false;
}

}  // namespace

int CReadData::InitColumnMapping(const std::string& path) {
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "Error: Cannot open column definition file '%s'.\n",
                 VisibleText(path).c_str());
    TarvexErrorExit();
  }
  // The whole file is the text: cutting it at a fixed size could drop
  // statements without a word.
  std::string text;
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  const bool unreadable = std::ferror(f) != 0;  // a directory, for one
  std::fclose(f);
  if (unreadable) {
    std::fprintf(stderr, "Error: Cannot open column definition file '%s'.\n",
                 VisibleText(path).c_str());
    TarvexErrorExit();
  }
  PrepareColumnDefinitionText(text, path);

  sColDefFileName = path;
  pColDefText = text.c_str();
  nErrOffset = -1;
  sErr.clear();
  const char* p = text.c_str();
  FirstStatements first;
  size_t previousStart = std::string::npos, previousEnd = std::string::npos;
  for (;;) {
    ScanWhite(p);
    if (*p == '\0') break;
    const char* start = p;
    const size_t firstMapping = colmaps.size();
    int r = Statement(*this, p);
    if (HasResetMapping(*this)) bHasReset = true;
    // A word that is no keyword ends the reading: with a warning where what
    // it leaves holds no statement, refused where it would drop one.
    if (r == 0 && !EndAtUnknownWord(*this, text, p, path, previousStart, previousEnd)) r = -1;
    // A statement that stored an error ends the reading with its message.
    if (r == 1 && IsErrSet()) r = -1;
    // An error at the end of the file: the statement that is not closed.
    if (r < 0 && nErrOffset == (long)text.size() && sErr.find(':') == std::string::npos) {
      std::string keyword;
      const char* k = start;
      SeeId(k, keyword, 0);
      int line = 1, column = 1;
      LineAndColumn(text, (size_t)(start - text.c_str()), line, column);
      sErr += ": the " + keyword + "() statement of line " + std::to_string(line) +
              " is not closed before the end of the file";
    }
    if (r == 1 && !CheckStatementRead(*this, text, (size_t)(start - text.c_str()),
                                      (size_t)(p - text.c_str()), firstMapping, first))
      r = -1;
    if (r <= 0) break;
    previousStart = (size_t)(start - text.c_str());
    previousEnd = (size_t)(p - text.c_str());
  }
  if (IsErrSet() && nErrOffset >= 0) {
    // A character no statement takes, where the error stands, is named in
    // words: a blank of another kind, or a mark no one sees, does not show
    // in the text quoted below.
    const size_t at = (size_t)nErrOffset;
    for (size_t k = at; k < text.size() && k < at + 40; ++k) {
      const unsigned char c = (unsigned char)text[k];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
      if (c >= 0x80 || c < 0x20 || c == 0x7F) {
        const std::string words = CharacterInWords(text, k);
        if (sErr.find(words) == std::string::npos)
          sErr += ": " + words + (k == at ? " stands there" : " stands in the text there");
        break;
      }
    }
    sErr += DescribeColDefPosition(text, at, path);
  }
  pColDefText = nullptr;
  return IsErrSet() ? 0 : 1;
}

bool CReadData::TextMapsAnId(const std::string& text) {
  CReadData probe;
  probe.pColDefText = text.c_str();
  const char* p = text.c_str();
  for (;;) {
    ScanWhite(p);
    if (*p == '\0' || Statement(probe, p) <= 0) break;
  }
  for (const auto& m : probe.colmaps)
    if (MappingAs<CColumnMappingId>(m.get())) return true;
  return false;
}

void CReadData::SetErrAt(const char* p, const std::string& message) {
  SetErr(message);
  nErrOffset = (pColDefText && p) ? (long)(p - pColDefText) : -1;
}

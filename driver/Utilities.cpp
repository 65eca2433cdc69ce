/*
 * Sorts and searches arrays of doubles, looks up names, turns text into CSV or displayable form,
 * and reads lines from, removes and owns stdio files. GetMedian sorts through MergeSortDoubles;
 * CsvField and both forms of MaybeQuote share CsvQuoted, whose output SplitCsvLine undoes;
 * FileHandler shows a path it cannot open through VisibleText. The only state kept at file level
 * is the ring of strings behind the pointer form of MaybeQuote, which is used without a lock.
 */
#include "driver/Utilities.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/TextCharacters.h"

// ---------------------------------------------------------------- sorting

namespace {

// The merge sort of a[0 .. count), merging through scratch (count doubles,
// shared by the recursion: a half is sorted before its parent merges).
void MergeSortRange(double* a, int count, double* scratch) {
  const int nLeft = count / 2;
  const int nRight = count - nLeft;
  // Halves of 0 or 1 element are sorted already, which ends the recursion; a count of 5 splits
  // into 2 and 3.
  if (nLeft >= 2) MergeSortRange(a, nLeft, scratch);
  if (nRight >= 2) MergeSortRange(a + nLeft, nRight, scratch);
  const double* left = a;
  const double* right = a + nLeft;
  int i = 0, j = 0, k = 0;
  while (i < nLeft && j < nRight) {
    // Taking the left element on ties keeps equal values in their order.
    if (left[i] <= right[j])
      scratch[k++] = left[i++];
    else
      scratch[k++] = right[j++];
  }
  while (i < nLeft) scratch[k++] = left[i++];
  while (j < nRight) scratch[k++] = right[j++];
  // The parent call merges from a, so the result goes back there, which also frees scratch for the
  // next range.
  std::memcpy(a, scratch, sizeof(double) * count);
}

}  // namespace

void MergeSortDoubles(double* a, int start, int count) {
  // Also keeps a negative count from becoming a huge size in the cast below.
  if (count < 2) return;
  std::vector<double> scratch(static_cast<size_t>(count));
  MergeSortRange(a + start, count, scratch.data());
}

double GetMedian(double* a, int n) {
  if (n < 1) return std::nan("");  // nothing to take a median of
  if (n > 1) MergeSortDoubles(a, 0, n);
  if (n % 2 == 1) return a[(n - 1) / 2];
  // For n = 4 these are a[1] and a[2], the two middle values: 1, 2, 3, 4 gives 2.5.
  return (a[n / 2 - 1] + a[n / 2]) * 0.5;
}

int BinSearchDoubles(double x, const double* a, int start, int count, int& pos) {
  // The recursive halving written as a loop: same probes, same result.
  while (count > 1) {
    // half is at least 1 and less than count, so the range shrinks on each pass. In 1, 3, 5, 7 a
    // search for 3 probes index 2, keeps the first two elements and then finds index 1. Among
    // equal values the first one probed is returned, not necessarily the lowest index.
    const int half = count / 2;
    const int mid = start + half;
    if (a[mid] == x) {
      pos = mid;
      return 1;
    }
    if (x >= a[mid]) {
      start = mid;
      count -= half;
    } else {
      count = half;
    }
  }
  // The last element left may never have been probed, as when x is the first value of the range.
  if (count == 1 && a[start] == x) {
    pos = start;
    return 1;
  }
  return 0;
}

// ----------------------------------------------------------------- names

int Member(const char* name, const std::vector<std::string>& names) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

int Member(const std::string& name, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// --------------------------------------------------------------- quoting

namespace {
constexpr int kQuoteRing = 16;
std::string g_quoteRing[kQuoteRing];
int g_quoteNext = 0;
}  // namespace

std::string CsvQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string ListedInWords(const std::vector<std::string>& items) {
  std::string text;
  // The first item is tested for before the last, so a lone item gets no separator.
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char code[16];
  for (size_t i = 0; i < text.size();) {
    const TextCharacter c = CharacterAt(text, i);
    // Tested before the control characters, which would show a NUL as \x00.
    if (c.code == 0) {
      out += "\\0";
    } else if (!c.valid || c.code < 32 || (c.code >= 127 && c.code < 0xA0)) {
      // A control character (a C1 one is two bytes) or a byte that starts no
      // character: its bytes.
      for (size_t k = 0; k < c.length; ++k) {
        // The cast stops a signed char from widening to a negative int, which would print B5 as
        // FFFFFFB5. U+0085 comes out as \xC2\x85.
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[i + k]));
        out += code;
      }
    } else if (IsInvisibleCode(c.code)) {
      std::snprintf(code, sizeof code, "\\u%04lX", c.code);
      out += code;
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

std::string CsvField(std::string_view text) {
  const bool plain =
      text.find_first_of(",\"\r\n") == std::string_view::npos &&
      (text.empty() || (text.front() != ' ' && text.front() != '\t' &&
                        text.back() != ' ' && text.back() != '\t'));
  return plain ? std::string(text) : CsvQuoted(text);
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  // One field exists from the start, so an empty line gives one empty field and a,,b gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote stands for one quote and a single one ends the quoted part, so "a""b",c
      // gives a"b and c. Commas in here are plain text.
      if (c != '"')
        fields.back() += c;
      else if (i + 1 < line.size() && line[i + 1] == '"')
        fields.back() += line[++i];
      else
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string MaybeQuote(const std::string& s) {
  if (s.empty()) return std::string();
  return CsvQuoted(s);
}

char* MaybeQuote(const char* s, char* buf) {
  const std::string quoted = MaybeQuote(std::string(s ? s : ""));
  if (buf != nullptr) {
    // The extra char is the terminating NUL: a"b becomes "a""b", 6 chars, and needs 7.
    std::memcpy(buf, quoted.c_str(), quoted.size() + 1);
    return buf;
  }
  // The caller does not own the returned pointer; its text holds until this slot comes round
  // again, 16 calls later.
  std::string& slot = g_quoteRing[g_quoteNext];
  g_quoteNext = (g_quoteNext + 1) % kQuoteRing;
  slot = quoted;
  return &slot[0];
}

// ---------------------------------------------------------- file removal

int RemoveFile(const char* path) {
  if (path == nullptr) return -1;
  struct stat st;
  const int exists = stat(path, &st);
  if (exists != 0) return exists;
  const int rc = std::remove(path);
  if (rc != 0) {
    std::printf("Cannot delete old file %s. The system reported error %i.\n",
                path, rc);
    return rc;
  }
  return 0;
}

// ----------------------------------------------------------- FileHandler

namespace {
const char* OpenText(FileHandler::Mode mode) {
  switch (mode) {
    case FileHandler::Read: return "r";
    case FileHandler::Write: return "w";
    case FileHandler::Append: return "a";
  }
  return "r";
}
const char* ModeWord(FileHandler::Mode mode) {
  switch (mode) {
    case FileHandler::Read: return "reading";
    case FileHandler::Write: return "writing";
    case FileHandler::Append: return "appending";
  }
  return "reading";
}
}  // namespace

FileHandler::FileHandler(const char* path, Mode mode)
    : m_path(path ? path : "") {
  // A null path was turned into an empty one, so it fails here like any file that cannot be
  // opened. Write mode empties an existing file as it opens.
  m_fp = std::fopen(m_path.c_str(), OpenText(mode));
  if (m_fp == nullptr)
    ThrowModelException("Unable to open file '" + VisibleText(m_path) + "' for " +
                        ModeWord(mode));
  // Not cleared by close, so that check_is_open can tell a closed file from one that was never
  // opened.
  m_wasOpened = true;
}

FileHandler::~FileHandler() { close(); }

void FileHandler::swap(FileHandler& other) noexcept {
  std::swap(m_fp, other.m_fp);
  m_path.swap(other.m_path);
  std::swap(m_wasOpened, other.m_wasOpened);
}

void FileHandler::close() {
  if (m_fp != nullptr) {
    std::fclose(m_fp);
    // Makes a second close, or the destructor after a close, do nothing; closing one stream twice
    // is undefined.
    m_fp = nullptr;
  }
}

void FileHandler::check_is_open() const {
  if (m_fp != nullptr) return;
  ThrowModelException(std::string("File ") +
                      (m_wasOpened ? "is already closed" : "was not open") +
                      ": " + m_path);
}

bool ReadWholeLine(std::FILE* file, std::string& line) {
  // LF, CRLF and CR alone all end a line (files saved by old spreadsheets
  // end lines with CR); the end is given back as one LF.
  line.clear();
  bool any = false;
  // c is an int so that EOF stays distinct from a byte FF. The unlocked read needs the stream to
  // be used by one thread at a time.
  for (int c; (c = getc_unlocked(file)) != EOF;) {
    any = true;
    if (c == '\r') {
      const int next = getc_unlocked(file);
      // The character after a lone CR belongs to the next line, so it is pushed back for the next
      // call to read.
      if (next != '\n' && next != EOF) ungetc(next, file);
      c = '\n';
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  // True for a last line without a line end, which is given back without an LF; only a call that
  // reads nothing gives false.
  return any;
}

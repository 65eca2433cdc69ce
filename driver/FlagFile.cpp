// Words of a flag file ("@file" on the command line), read as the command
// line's words are: what a shell would give a program for the same line, or
// a refusal where a word's end or its characters cannot be told for sure.
#include <string>
#include <vector>

#include "data/TextScan.h"
#include "driver/CommandLine.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A character no word of a flag file holds: a control byte other than the
// separators (a NUL among them), and a character a reader cannot see or
// tells from a blank only by its code (a no-break space, a zero-width
// space, a byte-order mark past the start, ...).
bool IsUnseenCharacter(const std::string& text, size_t pos) {
  const TextCharacter c = CharacterAt(text, pos);
  if (!c.valid) return false;
  if (c.code < 32 || (c.code >= 127 && c.code < 0xA0)) return !IsSeparator(text[pos]);
  return IsInvisibleCode(c.code);
}

// Scans one line into words, or says what cannot be read as written.
class LineWords {
 public:
  explicit LineWords(const std::string& line) : line_(line) {}

  // Appends the words to `words`; false with `problem` set when the line
  // cannot be read (nul set, and problem the word, for a NUL byte).
  bool Read(size_t from, std::vector<std::string>& words, std::string& problem, bool& nul) {
    size_t i = from;
    const size_t n = line_.size();
    while (i < n) {
      if (IsSeparator(line_[i])) {
        ++i;
        continue;
      }
      const size_t start = i;
      std::string word;
      if (line_[i] == '"') {
        const size_t close = line_.find('"', i + 1);
        if (close == std::string::npos) {
          problem = "the double quote that begins '" + VisibleText(line_.substr(i)) +
                    "' is not closed on its line, so where the word ends is not known; a "
                    "quoted word ends with a double quote on its own line, as in "
                    "/out_file \"my report.txt\"";
          return false;
        }
        word = line_.substr(i + 1, close - i - 1);
        i = close + 1;
        if (i < n && !IsSeparator(line_[i])) {
          size_t end = i;
          while (end < n && !IsSeparator(line_[end])) ++end;
          problem = "'" + VisibleText(line_.substr(i, end - i)) + "' follows the quoted word '" +
                    VisibleText(line_.substr(start, i - start)) +
                    "' with no blank between, so it is not known whether it belongs to the "
                    "word; a quoted word is set apart from the next by a blank";
          return false;
        }
      } else {
        while (i < n && !IsSeparator(line_[i])) ++i;
        word = line_.substr(start, i - start);
        const size_t quote = word.find('"');
        if (quote != std::string::npos) {
          problem = "the word '" + VisibleText(word) +
                    "' holds a double quote after its start, so it is not known where a "
                    "quoted word begins; a quoted word begins with its double quote and is set "
                    "apart by blanks, as in /out_file \"my report.txt\"";
          return false;
        }
      }
      // A word cut short at its NUL would be another option, value or file
      // name than the one written: said apart, as a file that is no plain
      // text.
      if (word.find('\0') != std::string::npos) {
        nul = true;
        problem = word;
        return false;
      }
      for (size_t k = 0; k < word.size(); k += CharacterAt(word, k).length) {
        if (IsUnseenCharacter(word, k)) {
          problem = "the word '" + VisibleText(word) + "' holds " + CharacterInWords(word, k) +
                    ", which separates no words and belongs to no option, value or file name "
                    "a flag file can give; words are separated by blanks, tabs and line ends";
          return false;
        }
      }
      words.push_back(word);
    }
    return true;
  }

 private:
  const std::string& line_;
};

}  // namespace

std::vector<std::string> TokenizeFlagFile(FILE* file, FlagFileProblem* problem,
                                          std::vector<int>* lines) {
  std::vector<std::string> words;
  std::string line;
  bool first = true;
  int number = 0;
  while (ReadWholeLine(file, line)) {
    ++number;
    const size_t before = words.size();
    // A byte-order mark (editors on some systems write one) is no word.
    const size_t from = first ? ByteOrderMarkSize(line) : 0;
    first = false;
    // The line without its end, which ReadWholeLine gives as one LF.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::string text;
    bool nul = false;
    if (!LineWords(line).Read(from, words, text, nul)) {
      if (problem) *problem = FlagFileProblem{number, nul, text};
      return words;
    }
    if (lines) lines->resize(lines->size() + (words.size() - before), number);
  }
  return words;
}

// Words of a flag file ("@file" on the command line).
#include <string>
#include <vector>

#include "data/TextScan.h"
#include "driver/CommandLine.h"
#include "driver/Utilities.h"

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<std::string> TokenizeFlagFile(FILE* file, FlagFileNul* nul,
                                          std::vector<int>* lines) {
  std::vector<std::string> words;
  std::string line;
  bool first = true;
  int number = 0;
  while (ReadWholeLine(file, line)) {
    ++number;
    const size_t before = words.size();
    size_t i = 0;
    // A byte-order mark (editors on some systems write one) is no word.
    if (first) i = ByteOrderMarkSize(line);
    first = false;
    const size_t n = line.size();
    while (i < n) {
      if (IsSeparator(line[i])) {
        ++i;
      } else if (line[i] == '"') {
        // A quoted word: to the closing quote, or to the end of what was
        // read (the line end then belongs to the word).
        size_t close = line.find('"', i + 1);
        size_t end = (close == std::string::npos) ? n : close;
        if (end > i + 1) words.push_back(line.substr(i + 1, end - i - 1));
        i = (close == std::string::npos) ? n : close + 1;
      } else {
        size_t start = i;
        while (i < n && !IsSeparator(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
      }
    }
    if (lines) lines->resize(lines->size() + (words.size() - before), number);
    // The first word with a NUL byte in it (a NUL is no separator, so it
    // stands in a word): where it is, for the refusal.
    for (size_t k = before; nul && nul->line == 0 && k < words.size(); ++k)
      if (words[k].find('\0') != std::string::npos) *nul = FlagFileNul{number, words[k]};
  }
  return words;
}

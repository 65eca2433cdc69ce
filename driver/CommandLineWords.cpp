// What a word of a command line (or of a flag file) reads as, and the
// positional words, the file names that end a word list. A word reads the
// same wherever it stands: one that would be an option or a flag file before
// the file names is refused after them rather than taken for a file name
// (c.txt d.txt /m 5 would otherwise name the report "/m").
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/CommandLineOptions.h"
#include "driver/PredCheckStrat.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

namespace {

const char kSynopsis[] =
    "TARVEX7 [flags] coldefs_file data_file [output_file [splus_output_file]]";

bool FileExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

// Why a word after the first file name cannot be a file name; "" when it
// can be one.
std::string MisplacedWordLine(const char* word) {
  const std::string w = VisibleText(word);
  switch (KindOfWord(word)) {
    case WordKind::Plain:
      return "";
    case WordKind::FlagFile:
      return "flag file '" + w + "' after the file names; flag files and options go before them: " +
             kSynopsis;
    case WordKind::Option:
      break;
  }
  if (IsOptionName(word + 1))
    return "option '" + w + "' after the file names; options go before them: " + kSynopsis;
  const std::string spelt = (w[0] == '-' ? "./" : "/.") + w;
  return "'" + w + "' after the file names reads as an option, and there is no such option; " +
         "options go before the file names (a file of that name is written '" + spelt + "')";
}

// A word left over after every file name was taken.
// filesByD1: the column definitions and the data file were named before
// (by /d1, or by the file names of a flag file).
std::string ExtraWordLine(const char* word, bool filesByD1, const ParseFlags& flags) {
  std::string named;
  auto add = [&named](const char* what) {
    named += (named.empty() ? " (" : ", ") + std::string(what);
  };
  if (filesByD1) add("the column definitions and the data file were named before");
  if (flags.outFileGiven) add("/out_file named the report");
  if (flags.splusFileGiven) add("/splus_dump named the dump");
  if (!named.empty()) named += ")";
  return "unexpected word '" + VisibleText(word) + "' after the file names: " + kSynopsis +
         named + "; options go before the file names";
}

}  // namespace

WordKind KindOfWord(const char* word) {
  if (word[0] == '@') return WordKind::FlagFile;
  if (word[0] == '-') return WordKind::Option;
  if (word[0] != '/') return WordKind::Plain;
  if (IsOptionName(word + 1)) return WordKind::Option;
  // An absolute path: no option name holds a "/", and an existing file is
  // no option either.
  if (std::strchr(word + 1, '/') || FileExists(word)) return WordKind::Plain;
  return WordKind::Option;
}

int ParsePositionalArgs(CTarvex& state, const ParseFlags& flags, int count,
                        char** words) {
  for (int k = 1; k < count; ++k) {
    const std::string line = MisplacedWordLine(words[k]);
    if (!line.empty()) {
      std::fprintf(stderr, "Error: %s\n", line.c_str());
      return 0;
    }
  }
  int i = 0;
  const bool filesByD1 = !state.sColdefsFile1.empty() && !state.sDataFile1.empty();
  // Which file each word names, in the synopsis's words.
  std::vector<std::pair<const char*, std::string*>> named;
  if (!filesByD1) {
    named.push_back({"coldefs_file", &state.sColdefsFile1});
    if (count < 2 && words[0][0]) {
      std::fprintf(stderr, "Error: Expected data file after %s\n", VisibleText(words[0]).c_str());
      return 0;
    }
    named.push_back({"data_file", &state.sDataFile1});
  }
  if (named.size() < (size_t)count && !flags.outFileGiven)
    named.push_back({"output_file", &state.sOutFile});
  if (named.size() < (size_t)count && !flags.splusFileGiven)
    named.push_back({"splus_output_file", &state.sSplusFile});
  // An empty word (a script's empty variable) would read or write no file.
  for (size_t k = 0; k < named.size() && k < (size_t)count; ++k) {
    if (words[k][0]) continue;
    std::fprintf(stderr, "Error: %s expects a file name, got '': %s\n", named[k].first,
                 kSynopsis);
    return 0;
  }
  for (const auto& file : named) *file.second = words[i++];
  if (i < count) {
    std::fprintf(stderr, "Error: %s\n", ExtraWordLine(words[i], filesByD1, flags).c_str());
    return 0;
  }
  return CheckStratLimits();
}

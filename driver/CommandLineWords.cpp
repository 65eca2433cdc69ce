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

#include "driver/CommandLine.h"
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
std::string ExtraWordLine(const CTarvex& state, const char* word, bool filesByD1,
                          const ParseFlags& flags) {
  std::string named;
  auto add = [&named](const std::string& what) {
    named += (named.empty() ? " (" : ", ") + what;
  };
  if (filesByD1) {
    std::string before = "the column definitions '" + VisibleText(state.sColdefsFile1) +
                         "' and the data file '" + VisibleText(state.sDataFile1) +
                         "' were named before";
    const SettingGiven* given = LastSettingGiven("d1");
    if (given && !given->source.flagFile.empty()) before += " in " + DescribeSource(given->source);
    add(before);
  }
  if (flags.outFileGiven) add("/out_file named the report");
  if (flags.splusFileGiven) add("/splus_dump named the dump");
  if (!named.empty()) named += ")";
  return "unexpected word '" + VisibleText(word) + "' after the file names: " + kSynopsis +
         named + "; options go before the file names";
}

// A flag file has no comments: a "#" where its file names stand begins none,
// and the words from it would name the files. The refusal names the flag
// file, the line and every word taken as a file name (those before the
// first that is an option), with the file it would name; "" when no file
// name that a flag file gives begins with "#".
std::string CommentLine(const std::vector<std::pair<const char*, std::string*>>& named,
                        char** words, int count, int first) {
  size_t taken = 0;
  while (taken < named.size() && taken < static_cast<size_t>(count) &&
         KindOfWord(words[taken]) == WordKind::Plain)
    ++taken;
  size_t hash = 0;
  while (hash < taken && words[hash][0] != '#') ++hash;
  const WordSource source = SourceOfWord(first + static_cast<int>(hash));
  if (hash == taken || source.flagFile.empty()) return std::string();
  std::vector<std::string> list;
  for (size_t k = 0; k < taken; ++k)
    list.push_back("'" + VisibleText(words[k]) + "' as " + named[k].first);
  return DescribeSource(source) + ": '" + VisibleText(words[hash]) +
         "' begins no comment in a flag file, so its words would be taken as file names: " +
         ListedInWords(list) +
         "; a flag file holds options and file names only, so remove the comment";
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
                        char** words, int first) {
  const bool filesByD1 = !state.sColdefsFile1.empty() && !state.sDataFile1.empty();
  // Which file each word names, in the synopsis's words.
  std::vector<std::pair<const char*, std::string*>> named;
  if (!filesByD1) {
    named.push_back({"coldefs_file", &state.sColdefsFile1});
    named.push_back({"data_file", &state.sDataFile1});
  }
  if (named.size() < (size_t)count && !flags.outFileGiven)
    named.push_back({"output_file", &state.sOutFile});
  if (named.size() < (size_t)count && !flags.splusFileGiven)
    named.push_back({"splus_output_file", &state.sSplusFile});
  const std::string comment = CommentLine(named, words, count, first);
  if (!comment.empty()) {
    std::fprintf(stderr, "Error: %s\n", comment.c_str());
    return 0;
  }
  for (int k = 1; k < count; ++k) {
    std::string line = MisplacedWordLine(words[k]);
    if (line.empty()) continue;
    // In a flag file, the file names may have begun lines before: a word
    // there that reads as a file name (a stray character before an option)
    // is where the mistake is.
    const WordSource begun = SourceOfWord(first), here = SourceOfWord(first + k);
    if (!begun.flagFile.empty() && begun.line != here.line)
      line += " (the file names begin with '" + VisibleText(words[0]) + "', " +
              DescribeSource(begun) + ")";
    RefuseWordAt(first + k, line);
    return 0;
  }
  if (!filesByD1 && count < 2 && words[0][0]) {
    RefuseWordAt(first, "Expected data file after " + VisibleText(words[0]));
    return 0;
  }
  // An empty word (a script's empty variable) would read or write no file.
  for (size_t k = 0; k < named.size() && k < (size_t)count; ++k) {
    if (words[k][0]) continue;
    RefuseWordAt(first + static_cast<int>(k),
                 std::string(named[k].first) + " expects a file name, got '': " + kSynopsis);
    return 0;
  }
  int i = 0;
  for (const auto& file : named) {
    const std::string role = file.first;
    if (role == "output_file" || role == "splus_output_file")
      NoteSettingGiven(role == "output_file" ? "report" : "dump", role + " " + words[i],
                       words[i], SourceOfWord(first + i));
    *file.second = words[i++];
  }
  if (!filesByD1)
    NoteSettingGiven("d1", std::string("coldefs_file ") + words[0] + " data_file " + words[1],
                     std::string(words[0]) + '\n' + words[1], SourceOfWord(first));
  if (i < count) {
    RefuseWordAt(first + i, ExtraWordLine(state, words[i], filesByD1, flags));
    return 0;
  }
  return CheckStratLimits();
}

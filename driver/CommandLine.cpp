// CTarvex::ProcessCommandLineArgs: the words of the command line, and of the
// flag files it names, become run settings. Messages go to the standard
// error stream; the parser never ends the process itself.
#include "driver/CommandLine.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/CommandLineOptions.h"
#include "driver/PredCheckStrat.h"
#include "driver/ReadableFile.h"
#include "driver/RunOptions.h"
#include "driver/SettingsGiven.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

// Parse nesting: 0 outside any parse, 1 for the command line itself, one
// more for every flag file being parsed.
int s_nesting = 0;
// Canonical paths of the flag files being parsed, outermost first.
std::vector<std::string> s_flagFiles;
// The flag files being parsed as named, outermost first, with the line of
// each word of their argument vectors (the first, "dummy", has none).
struct FlagFileWords {
  std::string name;
  std::vector<int> lines;
};
std::vector<FlagFileWords> s_wordSources;
CommandLineOutcome s_outcome = CommandLineOutcome::Proceed;
bool s_helpRequested = false;
// The word the option loop of the innermost parse is at.
int s_wordInParse = 0;

struct NestingGuard {
  NestingGuard() {
    if (s_nesting++ == 0) {
      s_helpRequested = false;
      s_flagFiles.clear();
      s_wordSources.clear();
      ClearSettingsGiven();
    }
  }
  ~NestingGuard() { --s_nesting; }
};

std::string CanonicalPath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// A flag file that cannot be read fails the parse: the options the user
// wrote in it would otherwise be left out of a run reported as a success.
// at: the "@" word in the word list being parsed.
int RefuseFlagFile(int at, const char* name, int err) {
  RefuseWordAt(at, "Cannot read the flag file '" + VisibleText(name) + "': " +
                       std::strerror(err));
  return 0;
}

// "@name" (word at of the list being parsed): parse the words of the file
// as a command line of their own. Returns 1 to go on, 0 when the parse must
// fail.
int ParseFlagFile(CTarvex& state, int at, const char* name) {
  if (const int err = UnreadableFileError(name)) return RefuseFlagFile(at, name, err);
  FILE* file = std::fopen(name, "r");
  if (!file) return RefuseFlagFile(at, name, errno);
  state.saFlagFiles.push_back(name);
  const std::string canonical = CanonicalPath(name);
  for (const std::string& open : s_flagFiles) {
    if (open == canonical) {
      std::fclose(file);
      RefuseWordAt(at, "Flag file " + VisibleText(name) + " names itself");
      return 0;
    }
  }
  if (static_cast<int>(s_flagFiles.size()) >= kMaxFlagFileDepth) {
    std::fclose(file);
    RefuseWordAt(at, "Flag files nested deeper than " + std::to_string(kMaxFlagFileDepth) +
                         " at " + VisibleText(name));
    return 0;
  }
  errno = 0;
  FlagFileProblem problem;
  std::vector<int> lines{0};
  std::vector<std::string> words = TokenizeFlagFile(file, &problem, &lines);
  const int readError = StreamReadError(file);
  std::fclose(file);
  if (readError) return RefuseFlagFile(at, name, readError);
  // A word cut short at its NUL would be another option, value or file
  // name than the one written.
  if (problem.nul) {
    std::fprintf(stderr,
                 "Error: Flag file '%s' holds a NUL byte at line %d, in the word '%s'; a flag "
                 "file must be plain text.\n",
                 VisibleText(name).c_str(), problem.line, VisibleText(problem.text).c_str());
    return 0;
  }
  // A word whose end or characters are not known for sure would give the
  // run another option, value or file name than the one meant.
  if (problem.line > 0) {
    std::fprintf(stderr, "Error: %s: %s\n",
                 DescribeSource(WordSource{name, problem.line}).c_str(), problem.text.c_str());
    return 0;
  }
  if (words.empty()) return 1;

  std::vector<std::vector<char>> storage;
  storage.reserve(words.size() + 1);
  storage.emplace_back(std::begin("dummy"), std::end("dummy"));
  for (const std::string& w : words) {
    storage.emplace_back(w.begin(), w.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  s_flagFiles.push_back(canonical);
  s_wordSources.push_back({name, lines});
  int ok = state.ProcessCommandLineArgs(static_cast<int>(storage.size()),
                                        argv.data());
  s_wordSources.pop_back();
  s_flagFiles.pop_back();
  return ok;
}

}  // namespace

CommandLineOutcome LastCommandLineOutcome() { return s_outcome; }

std::string WordPlace(int index) {
  const WordSource source = SourceOfWord(index);
  return source.flagFile.empty() ? std::string() : DescribeSource(source) + ": ";
}

void RefuseWordAt(int index, const std::string& text) {
  std::string line = "Error: " + WordPlace(index) + text;
  if (line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), stderr);
}

void RefuseWord(const std::string& text) { RefuseWordAt(s_wordInParse, text); }

void NoteWordInParse(int index) { s_wordInParse = index; }

WordSource SourceOfWord(int index) {
  if (s_wordSources.empty()) return WordSource{};
  const FlagFileWords& f = s_wordSources.back();
  const int line = index >= 0 && index < static_cast<int>(f.lines.size()) ? f.lines[index] : 0;
  return WordSource{f.name, line};
}

int CTarvex::ProcessCommandLineArgs(int argc, char** argv) {
  NestingGuard guard;
  ParseFlags flags;
  int ok = 1;
  int i = 1;
  while (ok && i < argc) {
    char* word = argv[i];
    NoteWordInParse(i);
    if (word[0] == '@') {
      ok = ParseFlagFile(*this, i, word + 1);
      NoteWordInParse(i);
      ++i;
      continue;
    }
    if (KindOfWord(word) == WordKind::Plain) {
      ok = ParsePositionalArgs(*this, flags, argc - i, argv + i, i);
      break;
    }
    ok = ParseOption(*this, flags, argc, argv, i);
    if (flags.helpRequested) s_helpRequested = true;
  }
  if (ok && i >= argc) ok = CheckStratLimits();
  if (s_nesting == 1) {
    s_outcome = ok ? CommandLineOutcome::Proceed
                   : (s_helpRequested ? CommandLineOutcome::Help
                                      : CommandLineOutcome::Error);
    // The first process of a job speaks for all.
    if (ok && IsFirstProcess())
      for (const std::string& line : SettingsGivenWarnings())
        std::fprintf(stderr, "Warning: %s.\n", line.c_str());
  }
  return ok;
}

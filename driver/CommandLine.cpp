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
int RefuseFlagFile(const char* name, int err) {
  std::fprintf(stderr, "Error: Cannot read the flag file '%s': %s\n", VisibleText(name).c_str(),
               std::strerror(err));
  return 0;
}

// "@name": parse the words of the file as a command line of their own.
// Returns 1 to go on, 0 when the parse must fail.
int ParseFlagFile(CTarvex& state, const char* name) {
  if (const int err = UnreadableFileError(name)) return RefuseFlagFile(name, err);
  FILE* file = std::fopen(name, "r");
  if (!file) return RefuseFlagFile(name, errno);
  state.saFlagFiles.push_back(name);
  const std::string canonical = CanonicalPath(name);
  for (const std::string& open : s_flagFiles) {
    if (open == canonical) {
      std::fclose(file);
      std::fprintf(stderr, "Error: Flag file %s names itself\n", VisibleText(name).c_str());
      return 0;
    }
  }
  if (static_cast<int>(s_flagFiles.size()) >= kMaxFlagFileDepth) {
    std::fclose(file);
    std::fprintf(stderr, "Error: Flag files nested deeper than %d at %s\n",
                 kMaxFlagFileDepth, VisibleText(name).c_str());
    return 0;
  }
  errno = 0;
  FlagFileNul nul;
  std::vector<int> lines{0};
  std::vector<std::string> words = TokenizeFlagFile(file, &nul, &lines);
  const int readError = StreamReadError(file);
  std::fclose(file);
  if (readError) return RefuseFlagFile(name, readError);
  // A word cut short at its NUL would be another option, value or file
  // name than the one written.
  if (nul.line > 0) {
    std::fprintf(stderr,
                 "Error: Flag file '%s' holds a NUL byte at line %d, in the word '%s'; a flag "
                 "file must be plain text.\n",
                 VisibleText(name).c_str(), nul.line, VisibleText(nul.word).c_str());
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
    if (word[0] == '@') {
      ok = ParseFlagFile(*this, word + 1);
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

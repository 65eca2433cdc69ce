#pragma once
// Shared fixture of the command-line tests: a fresh run state, the run
// options at their initial values, the engine setters replaced by recorders,
// and the parse's standard error captured.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"

// What each engine setter received last, by setter name.
extern std::map<std::string, double> setterValues;

struct ParseResult {
  int ok;
  std::string err;
};

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh run state and run options (for a table of cases in one test).
  void ResetState();
  // Parses the words as a command line (a program name is put in front).
  ParseResult Parse(const std::vector<std::string>& words);

  std::unique_ptr<CTarvex> state;

 private:
  EngineSetterTable saved_;
};

// Every setting a parse can make, as one text (the run state's options and
// file names, the run options, the stratification, the values the engine
// setters received): two parses that give equal texts set the same run.
std::string RunStateDump(const CTarvex& state);

// The words of a case as a trace shows them: each quoted, so that an empty
// word or a blank in one shows ("'/n' '5' ").
std::string WordsShown(const std::vector<std::string>& words);

// A fresh scratch directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file in the directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

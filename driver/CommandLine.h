#pragma once
// Command line and flag files: CTarvex::ProcessCommandLineArgs (declared in
// driver/Tarvex.h) and what it is made of.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/SettingsGiven.h"

// The usage text: kUsageLineCount entries (an entry may span several printed
// lines), one for every option, printed by PrintUsage on the standard output
// (a help request's answer, so that it can be paged).
extern const int kUsageLineCount;
std::vector<std::string> UsageLines();
void PrintUsage();

// How the last top-level parse ended, for the exit status of the run.
enum class CommandLineOutcome { Proceed, Help, Error };
CommandLineOutcome LastCommandLineOutcome();

// Flag files may be nested this deep; a deeper one, or one that names itself
// directly or through others, fails the parse.
constexpr int kMaxFlagFileDepth = 16;

// Cuts the text of a flag file into its words: blanks, tabs, carriage returns
// and line feeds separate words; a word that begins with a double quote runs
// to the next double quote (blanks included, quotes dropped) or, without one,
// to the end of its line, line end included; an empty quoted word is
// dropped; "#" is an ordinary character. With `nul`, the first word that
// holds a NUL byte is stored there with its line (line 0: none does).
struct FlagFileNul {
  int line = 0;
  std::string word;
};
// With `lines`, the line of each word is appended there.
std::vector<std::string> TokenizeFlagFile(FILE* file, FlagFileNul* nul = nullptr,
                                          std::vector<int>* lines = nullptr);

// Where word `index` of the word list being parsed was written: the command
// line, or the flag file being parsed and the word's line there.
WordSource SourceOfWord(int index);

// The engine settings that the command line hands to the estimation
// framework go through this table, so that a test can watch what each
// setter receives. It starts with the framework's setters.
struct EngineSetterTable {
  void (*setanagrad)(const int*);
  void (*setnp)(const int*);
  void (*setrestart)(const int*);
  void (*setnorderagq)(const int*);
  void (*setfocehess)(const int*);
  void (*setmethodlagl)(const int*);
  void (*setndigitlagl)(const int*);
  void (*settolstderr)(const double*);
  void (*setmethodblup)(const int*);
  void (*setndigitblup)(const int*);
  void (*settolmodlinz)(const double*);
  void (*setpcwresnrep)(const int*);
  void (*setstderr)(const int*);
  void (*setwhichstderr)(const int*);
};
extern EngineSetterTable engineSetters;

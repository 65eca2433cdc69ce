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

// Cuts the text of a flag file into its words, as a shell would cut the
// same line: blanks, tabs, carriage returns and line feeds separate words;
// a word that begins with a double quote runs to the next double quote on
// its line (blanks included, quotes dropped; "" is an empty word); "#" is an
// ordinary character. What cannot be read as written stops the cutting and
// is stored in `problem` with its line: a quote not closed on its line, text
// right after a closing quote, a quote inside a word, a NUL byte (`nul`, the
// text then the word that holds it), and a control byte or a character a
// reader cannot see (a no-break space, a zero-width space, ...) anywhere in
// a word. Line 0: none. With `lines`, the line of each word is appended
// there.
struct FlagFileProblem {
  int line = 0;
  bool nul = false;
  std::string text;
};
std::vector<std::string> TokenizeFlagFile(FILE* file, FlagFileProblem* problem = nullptr,
                                          std::vector<int>* lines = nullptr);

// Where word `index` of the word list being parsed was written: the command
// line, or the flag file being parsed and the word's line there.
WordSource SourceOfWord(int index);
// The place of word `index` as a refusal begins with it: "flag file
// 'f.flg', line 2: " for a word of a flag file, "" for one of the command
// line (whose words the user has before him).
std::string WordPlace(int index);
// Prints the refusal of a word of the parse, "Error: " with the word's
// place, then the text (a line end added when it has none). The first form
// is for the word the option loop is at (NoteWordInParse).
void RefuseWord(const std::string& text);
void RefuseWordAt(int index, const std::string& text);
// The option loop notes the word it is at, for RefuseWord.
void NoteWordInParse(int index);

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

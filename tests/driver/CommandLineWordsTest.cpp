// Messages of the command line, positional words, flag files and the usage
// text.
#include <unistd.h>

#include <cstdio>

#include "CommandLineTestSupport.h"
#include "driver/CommandLineOptions.h"

TEST_F(CommandLineTest, NoWordsSucceedsWithEveryDefault) {
  ParseResult r = Parse({});
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(state->iMode, 0);
  EXPECT_EQ(state->sColdefsFile1, "");
  EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Proceed);
}

TEST_F(CommandLineTest, OptionWithoutItsValuePrintsItsRowsMessage) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"/fixef", "Expected file of initial estimates for fixed effects\n"},
      {"/model", "Expected model dll file name\n"},
      {"/modeltext", "Expected model text file name\n"},
      {"/out_file", "Expected output file\n"},
      {"/splus_dump", "Expected file name\n"},
      {"/logtran", "Expected logtran 0 or 1\n"},
      {"/m", "Expected method number\n"},
      {"/n", "Expected iteration count\n"},
      {"/e", "Expected Fixed Effect Enablement Flag\n"},
      {"/xe", "Expected Fixed Effect Enablement Flag\n"},
      {"/anagrad", "Expected 1 or 0 to allow analytic gradients\n"},
      {"/xnp", "Expected number of nonparametric generations\n"},
      {"/xrestart", "Expected 0 or 1 to restart from logrestart.asc\n"},
      {"/xnorderagq", "Expected number of AGQ points on each axis\n"},
      {"/xfocehess", "Expected 0 for numerical hessian, 1 for foce\n"},
      {"/xlameth", "Expected LAGL Method, 1, 2, or 3 (usually 1)\n"},
      {"/xlandig", "Expected LAGL nDigit\n"},
      {"/xlatol", "Expected LAGL tolerance\n"},
      {"/xblmeth", "Expected BLUP Method, 1, 2, or 3 (usually 1)\n"},
      {"/xblndig", "Expected BLUP nDigit\n"},
      {"/xbltol", "Expected BLUP tolerance\n"},
      {"/xpcwresnrep", "Expected number of reps for PCWRES computation\n"},
      {"/xstderr", "Expected 0=none, 1=central diff, 2=forward diff\n"},
      {"/xisample", "Expected number of samples for ZUDOD\n"},
      {"/xmapassist", "Expected xmapassist 0 or 1\n"},
      {"/xmapnp", "Expected xmapnp 0 or more\n"},
      {"/ximpsampdof", "Importance sampling control (-3 to 30)\n"},
      {"/xmcpem", "Expected xmcpem 0 or 1\n"},
      {"/xpemrunall", "Expected xpemrunall 0 or 1\n"},
      {"/xpresample", "Expected xpresample 0 or 1\n"},
      {"/xsirsamp", "Expected number of SIR samples\n"},
      {"/xburnin", "Expected number of burn-in samples\n"},
      {"/xnonomegaburn", "Expected xnonomegaburn 0 or 1\n"},
      {"/xnoburn", "Expected xnoburn 0 or 1\n"},
      {"/xstartfromsavedposteriors",
       "Expected xstartfromsavedposteriors 0 or 1\n"},
      {"/xaccratio", "Expected acceptance ratio\n"},
      {"/xscramble", "Expected scramble option\n"},
      {"/predn", "Expected replicate count\n"},
      {"/predx", "Expected x-axis var name\n"},
      {"/ycat", "Expected category information \n"},
      {"/predname", "Expected observation names \n"},
      {"/predbin", "Expected binning information \n"},
      {"/predcenters", "Expected numerical bin centers\n"},
      {"/predboundaries", "Expected numerical bin boundaries\n"},
      {"/predout", "Expected prediction output file name\n"},
      {"/pcpi", "Expected predcheck internal percentiles \n"},
      {"/pcpe", "Expected predcheck external percentiles \n"},
      {"/bql", "Expected bql information\n"},
      {"/pcseed", "Expected PC seed\n"},
      {"/pstrat1", "Expected predcheck stratification covariate\n"},
      {"/simn", "Expected number of simulation points\n"},
      {"/simmax", "Expected max value of ivar for simulation\n"},
      {"/simout", "Expected sim output file name\n"},
      {"/plotin", "Expected plotting input file name\n"},
      {"/plotinascii", "Expected plotting input file name\n"},
      {"/plotout", "Expected plotting output file name\n"},
      {"/boot", "Expected bootstrap seed\n"},
      {"/bootsamp", "Expected bootstrap sample #\n"},
      {"/boottry", "Expected bootstrap try #\n"},
      {"/bstrat", "Expected bootstrap stratification covariate\n"},
      {"/bstrat2", "Expected bootstrap stratification covariate\n"},
      {"/o", "Expected ODE level\n"},
      {"/atol", "Expected ODE atol\n"},
      {"/rtol", "Expected ODE rtol\n"},
      {"/nmxstep", "Expected ODE iterations\n"},
      {"/pardern", "Expected partial derivative # steps\n"},
      {"/parderd", "Expected partial derivative delta\n"},
      // The dataset options need two words; one or none is an error.
      {"/d1", "Expected column definitions file and data file\n"},
      {"/d3", "Expected column definitions file and data file\n"},
  };
  for (const auto& row : rows) {
    ResetState();
    SCOPED_TRACE(row.first);
    ParseResult r = Parse({"/sort", row.first});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "Error: " + row.second);
    EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Error);
  }
  ResetState();
  ParseResult r = Parse({"/d2", "only-one"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: Expected column definitions file and data file\n");
  // An option after the first file is not taken for the data file.
  ResetState();
  r = Parse({"/d2", "c2.txt", "/m", "4", "c.txt", "d.txt"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: Expected column definitions file and data file\n");
}

// A control character of the word is shown as an escape, as every message
// that shows a text read shows it (/m\x04 of a flag file was printed raw);
// a character beyond ASCII is named, since shown alone a no-break space or a
// word processor's dash looks like what was meant.
TEST_F(CommandLineTest, UnrecognizedOptionsAreNamedWithTheirPrefix) {
  const char kApart[] =
      " is no part of an option's name; an option and its value are words of their own, "
      "separated by blanks)";
  const struct {
    std::string word;
    std::string shown;
  } cases[] = {
      {"/foo", "/foo"}, {"-FOO", "-FOO"}, {"--m", "--m"}, {"/m2", "/m2"}, {"-?x", "-?x"},
      {"/m\x04", "/m\\x04"}, {"-n\t\x1b[2J", "-n\\x09\\x1B[2J"}, {"/m\x7f", "/m\\x7F"},
      {"/n\xC2\xA0" "0", std::string("/n\\u00A00 (a no-break space (U+00A0)") + kApart},
      {"/\xE2\x80\x93n", std::string("/\xE2\x80\x93n") + " (an en dash (U+2013)" + kApart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ResetState();
    ParseResult r = Parse({c.word, "c.txt", "d.txt"});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, std::string("Error: Unrecognized option ") + c.shown + "\n");
    EXPECT_EQ(state->sColdefsFile1, "");
  }
}

TEST_F(CommandLineTest, UsageTextOnRequest) {
  EXPECT_EQ(static_cast<size_t>(kUsageLineCount), UsageLines().size());
  for (const char* word : {"/?", "-?", "/help", "/HELP"}) {
    ResetState();
    testing::internal::CaptureStdout();
    ParseResult r = Parse({"/m", "4", word, "/n", "3"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "");  // the text is the answer, not a complaint
    EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Help);
    EXPECT_EQ(out.rfind(
                  "Usage: TARVEX7 [flags] coldefs_file data_file "
                  "[output_file [splus_output_file]]\n"
                  "flags: /n nnn     maximum number of iterations (range "
                  "0-10000) \n",
                  0),
              0u);
    EXPECT_NE(out.find("6 = naive pooled\n"), std::string::npos);
    EXPECT_NE(out.find("7 = Dormand-Prince"), std::string::npos);
    EXPECT_NE(out.find("[DEPRECATED]"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 1), "\n");
    EXPECT_EQ(nMaxIterations, 10);  // nothing after the request is parsed
  }
}

TEST_F(CommandLineTest, PositionalWords) {
  struct Case {
    std::vector<std::string> words;
    std::string coldefs, data, out, splus;
  };
  const std::vector<Case> cases = {
      {{"c.txt", "d.txt"}, "c.txt", "d.txt", "out.txt", "dmp.txt"},
      {{"/out_file", "r.txt", "c.txt", "d.txt", "s.txt"},
       "c.txt", "d.txt", "r.txt", "s.txt"},
      {{"/splus_dump", "x.txt", "c.txt", "d.txt", "o.txt"},
       "c.txt", "d.txt", "o.txt", "x.txt"},
      {{"/d1", "c.txt", "d.txt", "r.txt"}, "c.txt", "d.txt", "r.txt",
       "dmp.txt"},
      // Absolute paths, existing or not, wherever they stand.
      {{"/d1", "c.txt", "d.txt", "/tmp/no-such-run/r.txt"}, "c.txt", "d.txt",
       "/tmp/no-such-run/r.txt", "dmp.txt"},
      {{"/tmp/a/c.txt", "/tmp/a/d.txt", "/tmp/a/o.txt", "/tmp/a/s.txt"},
       "/tmp/a/c.txt", "/tmp/a/d.txt", "/tmp/a/o.txt", "/tmp/a/s.txt"},
      // A file named like an option is written with a further "/".
      {{"c.txt", "d.txt", "//n", "/./m"}, "c.txt", "d.txt", "//n", "/./m"},
  };
  for (const Case& c : cases) {
    ResetState();
    ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 1) << r.err;
    EXPECT_EQ(state->sColdefsFile1, c.coldefs);
    EXPECT_EQ(state->sDataFile1, c.data);
    EXPECT_EQ(state->sOutFile, c.out);
    EXPECT_EQ(state->sSplusFile, c.splus);
  }
  EXPECT_EQ(iMethod, 3);
}

// An empty file name (a script's empty variable) would read or write no file
// in silence: every option that takes a file, and every file name of the
// synopsis, refuses one, naming itself; nothing of the run is set from it.
TEST_F(CommandLineTest, EmptyFileNamesAreRefused) {
  const char kSynopsis[] =
      ": TARVEX7 [flags] coldefs_file data_file [output_file [splus_output_file]]\n";
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"/out_file", "", "c.txt", "d.txt"},
       "Error: option /out_file expects a file name, got ''\n"},
      {{"/SPLUS_DUMP", "", "c.txt", "d.txt"},
       "Error: option /SPLUS_DUMP expects a file name, got ''\n"},
      {{"/fixef", "", "c.txt", "d.txt"}, "Error: option /fixef expects a file name, got ''\n"},
      {{"/fixef", "f.csv", "/fixef", "", "c.txt", "d.txt"},
       "Error: option /fixef expects a file name, got ''\n"},
      {{"-modeltext", ""}, "Error: option -modeltext expects a file name, got ''\n"},
      {{"/predout", ""}, "Error: option /predout expects a file name, got ''\n"},
      {{"/simout", ""}, "Error: option /simout expects a file name, got ''\n"},
      {{"/plotin", ""}, "Error: option /plotin expects a file name, got ''\n"},
      {{"/plotinascii", ""}, "Error: option /plotinascii expects a file name, got ''\n"},
      {{"/plotout", ""}, "Error: option /plotout expects a file name, got ''\n"},
      {{"/d1", "", "", "c.txt", "d.txt"},
       "Error: option /d1 expects a column definitions file and a data file, got '' and ''\n"},
      {{"/d2", "c2.txt", ""},
       "Error: option /d2 expects a column definitions file and a data file, got 'c2.txt' and "
       "''\n"},
      {{"/d3", "", "d3.csv"},
       "Error: option /d3 expects a column definitions file and a data file, got '' and "
       "'d3.csv'\n"},
      {{"/d4", "\x01", ""},
       "Error: option /d4 expects a column definitions file and a data file, got '\\x01' and "
       "''\n"},
      {{""}, std::string("Error: coldefs_file expects a file name, got ''") + kSynopsis},
      {{"", "d.txt"}, std::string("Error: coldefs_file expects a file name, got ''") + kSynopsis},
      {{"c.txt", ""}, std::string("Error: data_file expects a file name, got ''") + kSynopsis},
      {{"c.txt", "d.txt", ""},
       std::string("Error: output_file expects a file name, got ''") + kSynopsis},
      {{"c.txt", "d.txt", "o.txt", ""},
       std::string("Error: splus_output_file expects a file name, got ''") + kSynopsis},
      {{"/d1", "c.txt", "d.txt", ""},
       std::string("Error: output_file expects a file name, got ''") + kSynopsis},
      {{"/out_file", "r.txt", "c.txt", "d.txt", ""},
       std::string("Error: splus_output_file expects a file name, got ''") + kSynopsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, c.message);
    EXPECT_NE(state->sOutFile, "");
    EXPECT_NE(state->sSplusFile, "");
  }
}

TEST_F(CommandLineTest, SinglePositionalWordIsAnError) {
  ParseResult r = Parse({"/m", "4", "c.txt"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: Expected data file after c.txt\n");
}

TEST_F(CommandLineTest, WhatAWordBeginningWithASlashReadsAs) {
  TempDir dir;
  std::string coldefs = dir.Write("cols.txt", "");
  std::string data = dir.Write("data.csv", "");
  ParseResult r = Parse({"/n", "4", coldefs, data});
  EXPECT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(state->sColdefsFile1, coldefs);
  EXPECT_EQ(state->sDataFile1, data);
  // A path with a further "/" is a file name even when it does not exist
  // (the run then says that it cannot open it).
  ResetState();
  r = Parse({dir.path() + "/missing.txt", data});
  EXPECT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(state->sColdefsFile1, dir.path() + "/missing.txt");
  // "/" and a name: an option when it names one, even if such a file exists
  // (/tmp is no option, and exists); an unknown option otherwise.
  EXPECT_EQ(KindOfWord("/tmp"), WordKind::Plain);
  EXPECT_EQ(KindOfWord("/N"), WordKind::Option);
  EXPECT_EQ(KindOfWord("/"), WordKind::Plain);
  ResetState();
  r = Parse({"/no-such-option-or-file", data});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: Unrecognized option /no-such-option-or-file\n");
}

// A flag file's words are those a shell would give a program for the same
// line; where the end or the characters of a word cannot be told for sure,
// the cutting stops at the first such place, naming its line and what is
// there.
TEST(FlagFileWords, TokenizerCases) {
  struct Case {
    std::string text;
    std::vector<std::string> words;  // those before a problem
    int line;                        // of the problem, 0 for none
    std::string problem;             // how its text begins
  };
  const std::vector<Case> cases = {
      {"/m 4 \"my data.csv\"\n", {"/m", "4", "my data.csv"}, 0, ""},
      // An empty quoted word is a word, as on the command line.
      {"\"\"\n", {""}, 0, ""},
      {"/n \"\" 0\n", {"/n", "", "0"}, 0, ""},
      {"# not a comment\n", {"#", "not", "a", "comment"}, 0, ""},
      {"a\tb\r\nc", {"a", "b", "c"}, 0, ""},
      // CR alone and CRLF end a line as LF does.
      {"/m\r4\r\"my data.csv\"\r", {"/m", "4", "my data.csv"}, 0, ""},
      {std::string(20000, 'a') + " b\n", {std::string(20000, 'a'), "b"}, 0, ""},
      {"", {}, 0, ""},
      // A byte-order mark at the start of the file is no part of a word;
      // further on it is a character no one sees.
      {"\xEF\xBB\xBF/m 4\n", {"/m", "4"}, 0, ""},
      {"\xEF\xBB\xBF/m 4\n\xEF\xBB\xBFx", {"/m", "4"}, 2,
       "the word '\\uFEFFx' holds a byte-order mark (U+FEFF), which separates no words"},
      {"/m 4\n\"open quote\n next", {"/m", "4"}, 2,
       "the double quote that begins '\"open quote' is not closed on its line"},
      {"\"open quote\r next", {}, 1,
       "the double quote that begins '\"open quote' is not closed on its line"},
      {"ab\"cd ef\"\n", {}, 1, "the word 'ab\"cd' holds a double quote after its start"},
      {"\"x y\"z\n", {}, 1, "'z' follows the quoted word '\"x y\"' with no blank between"},
      {"/n\xC2\xA0" "0\n", {}, 1,
       "the word '/n\\u00A00' holds a no-break space (U+00A0), which separates no words"},
      {"/n 4\x0B\n", {"/n"}, 1, "the word '4\\x0B' holds the control byte \\x0B"},
      {"\"my\xE2\x80\x8B data.csv\"", {}, 1,
       "the word 'my\\u200B data.csv' holds a zero-width space (U+200B)"},
      // Visible characters beyond ASCII belong to their word.
      {"r\xC3\xA9sultats.txt \xB5g\n", {"r\xC3\xA9sultats.txt", "\xB5g"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::rewind(f);
    FlagFileProblem problem;
    EXPECT_EQ(TokenizeFlagFile(f, &problem), c.words);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.text.substr(0, c.problem.size()), c.problem) << problem.text;
    std::fclose(f);
  }
}

TEST_F(CommandLineTest, FlagFilesAreParsedInPlace) {
  TempDir dir;
  std::string inner = dir.Write("inner.flg", "/xisample 77\n");
  std::string outer = dir.Write(
      "outer.flg", "/m 4\n@" + inner + "\n\"c file.txt\" d.txt\n");
  ParseResult r = Parse({"@" + outer, "/n", "5", "/sort"});
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(iMethod, 4);
  EXPECT_EQ(state->iSample, 77);
  EXPECT_EQ(state->sColdefsFile1, "c file.txt");
  EXPECT_EQ(state->sDataFile1, "d.txt");
  // The positional words end the file's own list; the command line goes on
  // after the flag-file word.
  EXPECT_EQ(nMaxIterations, 5);
  EXPECT_EQ(state->bSortInput, 1);
}

TEST_F(CommandLineTest, OutFileOptionCountsOnlyInItsOwnWordList) {
  TempDir dir;
  std::string flags = dir.Write("f.flg", "/out_file r.txt\n");
  ASSERT_EQ(Parse({"@" + flags, "c.txt", "d.txt", "o.txt"}).ok, 1);
  EXPECT_EQ(state->sOutFile, "o.txt");
}

// A flag file that cannot be read fails the parse, naming the file and why:
// a run without the options written in it would be reported as a success.
// Nothing after it is parsed; a file named inside another fails the whole
// parse the same way.
TEST_F(CommandLineTest, FlagFileThatCannotBeReadFailsTheParse) {
  TempDir dir;
  const std::string missing = dir.path() + "/nope.flg";
  const std::string nests = dir.Write("nests.flg", "/n 7 @" + missing + "\n");
  const struct {
    std::string word, file, reason, place;
  } cases[] = {
      {"@" + missing, missing, "No such file or directory", ""},
      {"@" + dir.path(), dir.path(), "Is a directory", ""},
      // Opens, but its first byte cannot be read (whoever runs the test).
      {"@/proc/self/mem", "/proc/self/mem", "Input/output error", ""},
      // Named in a flag file: that file and its line are the place.
      {"@" + nests, missing, "No such file or directory", "flag file '" + nests + "', line 1: "},
      {"@", "", "No such file or directory", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ResetState();
    const ParseResult r = Parse({c.word, "/m", "6", "c.txt", "d.txt"});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "Error: " + c.place + "Cannot read the flag file '" + c.file + "': " +
                         c.reason + "\n");
    EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Error);
    EXPECT_EQ(iMethod, 3);
    EXPECT_EQ(state->sColdefsFile1, "");
  }
}

// A word of a flag file cut short at a NUL byte would have been another
// option, value or file name than the one written (/m\03 read as /m, which
// then took the next word for its value): the parse fails, naming the file,
// the line and the word shown whole, and nothing after it is parsed.
TEST_F(CommandLineTest, FlagFileWithANulByteFailsTheParse) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    int line;
    const char* word;
  } cases[] = {
      {"/n 4\n/m\0003 /sort\n"s, 2, "/m\\03"},
      {"/n 4 \"c\0 d.txt\" e.txt\n"s, 1, "c\\0 d.txt"},
      {"\n\n\0\n"s, 3, "\\0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ResetState();
    TempDir dir;
    const std::string flags = dir.Write("f.flg", c.text);
    FlagFileProblem nul;
    if (FILE* f = std::fopen(flags.c_str(), "r")) {
      TokenizeFlagFile(f, &nul);
      std::fclose(f);
    }
    EXPECT_TRUE(nul.nul);
    EXPECT_EQ(nul.line, c.line);
    const ParseResult r = Parse({"@" + flags, "/m", "6", "c.txt", "d.txt"});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "Error: Flag file '" + flags + "' holds a NUL byte at line " +
                         std::to_string(c.line) + ", in the word '" + c.word +
                         "'; a flag file must be plain text.\n");
    EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Error);
    EXPECT_EQ(iMethod, 3);
    EXPECT_EQ(nMaxIterations, 10);
  }
}

// A flag file's words are the command line's: `/n "" 0` gives /n an empty
// value, refused as on the command line (the empty word was dropped, and
// the run went on as /n 0); a quote without its end on the line took the
// line end into the word (/out_file "abc wrote a report named "abc" and a
// line end); a no-break space joined /n and 0 into an option printed as
// "/n 0". Each refusal names the flag file and the line, and nothing is
// set by the words after it.
TEST_F(CommandLineTest, FlagFileWordsAreReadAsTheCommandLinesOrRefused) {
  TempDir dir;
  const struct {
    std::string text;
    std::string err;  // after "Error: flag file '<path>', line "
  } cases[] = {
      {"/m 4\n/n \"\" 0\n", "2: option /n expects a whole number from 0 to 10000, got ''\n"},
      {"/out_file \"abc\n/m 4\n",
       "1: the double quote that begins '\"abc' is not closed on its line, so where the word "
       "ends is not known; a quoted word ends with a double quote on its own line, as in "
       "/out_file \"my report.txt\"\n"},
      {"/n\xC2\xA0" "0\n",
       "1: the word '/n\\u00A00' holds a no-break space (U+00A0), which separates no words and "
       "belongs to no option, value or file name a flag file can give; words are separated by "
       "blanks, tabs and line ends\n"},
      {"/m 4 /out_file \"my out\"put.txt\n",
       "1: 'put.txt' follows the quoted word '\"my out\"' with no blank between, so it is not "
       "known whether it belongs to the word; a quoted word is set apart from the next by a "
       "blank\n"},
      {"/out_file my\" out.txt\"\n",
       "1: the word 'my\"' holds a double quote after its start, so it is not known where a "
       "quoted word begins; a quoted word begins with its double quote and is set apart by "
       "blanks, as in /out_file \"my report.txt\"\n"},
      {"\n\n/m 4x\n", "3: option /m expects a method number, got '4x': /m takes 1 (ZUDOD), 2 "
                      "(iterated two-stage), 3 (FOCE), 4 (FO), 5 (FOCE-ELS, Laplace or "
                      "quadrature), 6 (naive pooled), 7, 8, 9 (SAEM), 100 (Markov-chain "
                      "sampler)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResetState();
    const std::string flags = dir.Write("run.flags", c.text);
    const ParseResult r = Parse({"@" + flags, "/n", "7", "c.txt", "d.txt"});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "Error: flag file '" + flags + "', line " + c.err);
    EXPECT_EQ(nMaxIterations, 10);
    EXPECT_EQ(state->sOutFile, "out.txt");
  }
  // Read as the same words on the command line.
  ResetState();
  const std::string flags =
      dir.Write("run.flags", "/m 4\t/out_file \"my report.txt\"\r\n/n \"0\" \"c d.txt\" data.csv");
  ParseResult r = Parse({"@" + flags});
  ASSERT_EQ(r.ok, 1) << r.err;
  const std::string read = RunStateDump(*state);
  ResetState();
  r = Parse({"/m", "4", "/out_file", "my report.txt", "/n", "0", "c d.txt", "data.csv"});
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(read, RunStateDump(*state));
  EXPECT_EQ(state->sOutFile, "my report.txt");
}

TEST_F(CommandLineTest, EmptyFlagFileDoesNothing) {
  TempDir dir;
  const std::string empty = dir.Write("empty.flg", " \n\n");
  const ParseResult r = Parse({"@" + empty, "/m", "6"});
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(iMethod, 6);
}

TEST_F(CommandLineTest, FailureInsideAFlagFileFailsTheWholeParse) {
  TempDir dir;
  std::string flags = dir.Write("bad.flg", "/m 4\n/bogus /n 2\n");
  ParseResult r = Parse({"@" + flags, "/n", "5"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: flag file '" + flags + "', line 2: Unrecognized option /bogus\n");
  EXPECT_EQ(nMaxIterations, 10);
  EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Error);
  // A help request inside a flag file is still a help request.
  ResetState();
  std::string help = dir.Write("help.flg", "/?\n");
  r = Parse({"@" + help});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Help);
}

TEST_F(CommandLineTest, FlagFileThatNamesItselfStops) {
  TempDir dir;
  // Directly, and through a second file.
  std::string self = dir.Write("self.flg", "/m 4 @" + dir.path() + "/self.flg\n");
  ParseResult r = Parse({"@" + self});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: flag file '" + self + "', line 1: Flag file " + dir.path() +
                       "/self.flg names itself\n");

  ResetState();
  dir.Write("a.flg", "@" + dir.path() + "/b.flg\n");
  dir.Write("b.flg", "@./a.flg\n");
  std::string cwdA = dir.path() + "/a.flg";
  // b names a relative to the working directory: run from the directory.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  r = Parse({"@a.flg"});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: flag file '" + dir.path() + "/b.flg', line 1: Flag file ./a.flg names "
                   "itself\n");

  // The same file may be named twice in a row: that is not a loop.
  ResetState();
  std::string twice = dir.Write("once.flg", "/n 8\n");
  r = Parse({"@" + twice, "@" + twice});
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(nMaxIterations, 8);
}

TEST_F(CommandLineTest, FlagFilesNestSixteenDeepAndNoDeeper) {
  TempDir dir;
  // f1 names f2 ... names fN; the last sets the method.
  auto chain = [&dir](int n) {
    for (int i = 1; i <= n; ++i) {
      std::string next = i < n ? "@" + dir.path() + "/f" +
                                     std::to_string(i + 1) + ".flg\n"
                               : "/m 9\n";
      dir.Write("f" + std::to_string(i) + ".flg", next);
    }
    return "@" + dir.path() + "/f1.flg";
  };
  ParseResult r = Parse({chain(16)});
  EXPECT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(iMethod, 9);
  ResetState();
  r = Parse({chain(17)});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: flag file '" + dir.path() + "/f16.flg', line 1: Flag files nested "
                   "deeper than 16 at " + dir.path() + "/f17.flg\n");
  EXPECT_EQ(iMethod, 3);
}

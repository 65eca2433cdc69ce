// Words after the file names: an option, a flag file or a word left over is
// refused with one line that names it, rather than taken for a file name
// (c.txt d.txt /m 5 named the report "/m"; as root, ... out.txt /n 0 wrote
// the dump to "/n" at the root of the file system).
#include "CommandLineTestSupport.h"

namespace {

const std::string kSynopsis =
    "TARVEX7 [flags] coldefs_file data_file [output_file [splus_output_file]]";

std::string OptionAfter(const std::string& word) {
  return "Error: option '" + word + "' after the file names; options go before them: " +
         kSynopsis + "\n";
}

std::string NoSuchOptionAfter(const std::string& word, const std::string& spelt) {
  return "Error: '" + word +
         "' after the file names reads as an option, and there is no such option; options go "
         "before the file names (a file of that name is written '" +
         spelt + "')\n";
}

std::string LeftOver(const std::string& word, const std::string& named = "") {
  return "Error: unexpected word '" + word + "' after the file names: " + kSynopsis + named +
         "; options go before the file names\n";
}

}  // namespace

TEST_F(CommandLineTest, WordsAfterTheFileNamesThatAreNoFileNamesAreRefused) {
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"c.txt", "d.txt", "/m", "5"}, OptionAfter("/m")},
      {{"c.txt", "d.txt", "out.txt", "/n", "0"}, OptionAfter("/n")},
      // After four file names the option is named, not the count.
      {{"c.txt", "d.txt", "o.txt", "s.txt", "/n", "0"}, OptionAfter("/n")},
      {{"c.txt", "/N", "0"}, OptionAfter("/N")},
      {{"c.txt", "d.txt", "-xstderr", "1"}, OptionAfter("-xstderr")},
      {{"c.txt", "d.txt", "-XSTDERR"}, OptionAfter("-XSTDERR")},
      {{"c.txt", "d.txt", "o.txt", "/?"}, OptionAfter("/?")},
      {{"c.txt", "d.txt", "-xstdder", "1"}, NoSuchOptionAfter("-xstdder", "./-xstdder")},
      {{"c.txt", "d.txt", "/no-such-name"}, NoSuchOptionAfter("/no-such-name", "/./no-such-name")},
      {{"c.txt", "d.txt", "@more.flg"},
       "Error: flag file '@more.flg' after the file names; flag files and options go before "
       "them: " +
           kSynopsis + "\n"},
      {{"c.txt", "d.txt", "o.txt", "s.txt", "extra"}, LeftOver("extra")},
      // A control character is shown as an escape.
      {{"c.txt", "d.txt", "-x\x1b[2J"}, NoSuchOptionAfter("-x\\x1B[2J", "./-x\\x1B[2J")},
      {{"c.txt", "d.txt", "o.txt", "s.txt", "ex\ttra"}, LeftOver("ex\\x09tra")},
      {{"/out_file", "r.txt", "c.txt", "d.txt", "s.txt", "x.txt"},
       LeftOver("x.txt", " (/out_file named the report)")},
      {{"/d1", "c.txt", "d.txt", "/splus_dump", "s.txt", "r.txt", "x.txt"},
       LeftOver("x.txt",
                " (the column definitions 'c.txt' and the data file 'd.txt' were named before, "
                "/splus_dump named the dump)")},
  };
  for (const auto& c : cases) {
    ResetState();
    SCOPED_TRACE(WordsShown(c.words));
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(LastCommandLineOutcome(), CommandLineOutcome::Error);
    // The words before the refused one set nothing that is read.
    EXPECT_EQ(iMethod, 3);
    EXPECT_EQ(nMaxIterations, 10);
  }
}

// A flag file ends with the file names as a command line does; a word after
// them in the file is refused the same way, and the command line's words
// after the "@file" word are still options.
TEST_F(CommandLineTest, FlagFilesRefuseWordsAfterTheirFileNamesAlike) {
  TempDir dir;
  const std::string stray = dir.Write("stray.flg", "/m 4\nc.txt d.txt\n/n 9\n");
  ParseResult r = Parse({"@" + stray});
  EXPECT_EQ(r.ok, 0);
  // The word is named with its flag file and line, and so is where the file
  // names began, on another line.
  std::string after = OptionAfter("/n").substr(7);
  after.insert(after.size() - 1,
               " (the file names begin with 'c.txt', flag file '" + stray + "', line 2)");
  EXPECT_EQ(r.err, "Error: flag file '" + stray + "', line 3: " + after);

  ResetState();
  const std::string files = dir.Write("files.flg", "c.txt d.txt /tmp/run/out.txt\n");
  r = Parse({"@" + files, "/n", "9"});
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(state->sColdefsFile1, "c.txt");
  EXPECT_EQ(state->sOutFile, "/tmp/run/out.txt");
  EXPECT_EQ(nMaxIterations, 9);
}

// A flag file has no comments: a "#" there begins none, and the words from
// it would name the files (the command line's own file names then were
// refused as a word left over, naming neither the flag file nor the words
// it gave). The refusal names the flag file, the line and each word taken
// with the file it would name; a word left over after the file names that
// a flag file gave names that flag file.
TEST_F(CommandLineTest, ACommentInAFlagFileIsRefusedNamingItsWords) {
  TempDir dir;
  const struct {
    std::string text;
    std::vector<std::string> after;
    std::string err;
  } cases[] = {
      {"/n 0  # no iterations\n", {"c.txt", "d.txt", "out.txt"},
       "line 1: '#' begins no comment in a flag file, so its words would be taken as file "
       "names: '#' as coldefs_file, 'no' as data_file and 'iterations' as output_file; a flag "
       "file holds options and file names only, so remove the comment\n"},
      {"/m 4\n#comment\n/n 0\n", {},
       "line 2: '#comment' begins no comment in a flag file, so its words would be taken as "
       "file names: '#comment' as coldefs_file; a flag file holds options and file names only, "
       "so remove the comment\n"},
      {"/m 4\n#hourly run\n", {"c.txt", "d.txt"},
       "line 2: '#hourly' begins no comment in a flag file, so its words would be taken as file "
       "names: '#hourly' as coldefs_file and 'run' as data_file; a flag file holds options and "
       "file names only, so remove the comment\n"},
      {"c.txt d.txt # x\n", {},
       "line 1: '#' begins no comment in a flag file, so its words would be taken as file "
       "names: 'c.txt' as coldefs_file, 'd.txt' as data_file, '#' as output_file and 'x' as "
       "splus_output_file; a flag file holds options and file names only, so remove the "
       "comment\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResetState();
    const std::string flags = dir.Write("f.flg", c.text);
    std::vector<std::string> words{"@" + flags};
    words.insert(words.end(), c.after.begin(), c.after.end());
    const ParseResult r = Parse(words);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "Error: flag file '" + flags + "', " + c.err);
    EXPECT_EQ(state->sColdefsFile1, "");
  }
  // On the command line a "#" word is a file name like any other.
  ResetState();
  ParseResult r = Parse({"#c.txt", "d.txt"});
  EXPECT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(state->sColdefsFile1, "#c.txt");
  // A word left over after the file names of a flag file names the file.
  const std::string files = dir.Write("files.flg", "/m 4\nc.txt d.txt\n");
  ResetState();
  r = Parse({"@" + files, "o.txt", "s.txt", "x.txt"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, LeftOver("x.txt", " (the column definitions 'c.txt' and the data file "
                                     "'d.txt' were named before in flag file '" +
                                         files + "', line 2)"));
}

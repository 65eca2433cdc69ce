// Command-line options that an estimation does not use because no front-end
// option was given: ZUDOD's sample count and saved-posterior switch, and the
// settings that the engine flag files replace. Each gets one warning line;
// an option whose value is the one in force gets none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/OptionsNotUsed.h"
#include "CommandLineTestSupport.h"

namespace {

using Given = std::map<std::string, std::string>;
using Stored = std::vector<FlagFileSetting>;

TEST(OptionsNotUsed, OneWarningPerOptionThatIsNotInForce) {
  const Stored none;
  const Stored zudodFile = {{"zudodflags.asc", 1, "nsampset", 600},
                            {"zudodflags.asc", 7, "accratio", 1}};
  const Stored engineFile = {{"tarvexflags.asc", 1, "iflagnp", 0},
                             {"tarvexflags.asc", 5, "iflagstderr", 2},
                             {"tarvexflags.asc", 8, "tolmodlinz", 0.002},
                             {"tarvexflags.asc", 12, "ngetmapnp", 0},
                             {"tarvexflags.asc", 13, "ngetmapnp", 4}};
  struct Case {
    const char* name;
    Given given;
    int method;
    bool fromFrontEnd;
    Stored stored;
    std::vector<std::string> lines;  // a piece of each expected line, in order
  };
  const Case cases[] = {
      {"ZUDOD's own sample count",
       {{"xisample", "1000"}},
       1,
       false,
       none,
       {"Warning: /xisample 1000 is not used: ZUDOD takes 300 importance samples per subject "
        "unless a front-end option (/xmcpem, /xpemrunall, /xpresample, /xsirsamp or /xburnin) "
        "is given; /xmcpem 0 keeps the command line's options.\n"}},
      {"the sample count of zudodflags.asc",
       {{"xisample", "300"}},
       1,
       false,
       zudodFile,
       {"/xisample 300 is not used: zudodflags.asc (record 1) sets 600."}},
      {"the default count asked for", {{"xisample", "300"}}, 1, false, none, {}},
      {"the saved posteriors",
       {{"xstartfromsavedposteriors", "1"}},
       1,
       false,
       none,
       {"/xstartfromsavedposteriors 1 is not used: ZUDOD does not start from saved posteriors"}},
      {"a front-end run uses them",
       {{"xisample", "1000"}, {"xstartfromsavedposteriors", "1"}, {"xnp", "2"}},
       1,
       true,
       engineFile,
       {}},
      {"another method does not read them this way",
       {{"xisample", "1000"}, {"xstartfromsavedposteriors", "1"}, {"xaccratio", "0.5"}},
       8,
       false,
       zudodFile,
       {}},
      {"ZUDOD options the file replaces, the others kept",
       {{"xaccratio", "0.5"}, {"xmapassist", "2"}},
       1,
       false,
       zudodFile,
       {"/xaccratio 0.5 is not used: zudodflags.asc (record 7) sets 1."}},
      {"engine options the file replaces, by any method",
       {{"xnp", "2"}, {"xstderr", "1"}, {"xmapnp", "3"}, {"xlandig", "9"}},
       3,
       false,
       engineFile,
       {"/xnp 2 is not used: tarvexflags.asc (record 1) sets 0. The engine flag files are read, "
        "and replace these options, unless a front-end option",
        "/xstderr 1 is not used: tarvexflags.asc (record 5) sets 2.",
        "/xmapnp 3 is not used: tarvexflags.asc (record 13) sets 4."}},
      {"the same value in the file, a tolerance read in single precision",
       {{"xnp", "0"}, {"xbltol", "0.002"}, {"xmapnp", "4"}},
       5,
       false,
       engineFile,
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines =
        OptionsNotUsed(c.given, c.method, c.fromFrontEnd, c.stored);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_NE(lines[k].find(c.lines[k]), std::string::npos) << c.name << ": " << lines[k];
      EXPECT_EQ(lines[k].rfind("Warning: ", 0), 0u) << lines[k];
      EXPECT_EQ(lines[k].find('\n'), lines[k].size() - 1) << lines[k];
    }
  }
}

// A flag file whose reading stopped at a value it cannot read: one line that
// names the file, line, value and record, and says that the rest sets
// nothing.
TEST(OptionsNotUsed, FlagFileStopIsWarned) {
  EXPECT_EQ(FlagFileStopWarning({"tarvexflags.asc", 3, 3, "norderagq", "2x", true}),
            "Warning: engine flag file 'tarvexflags.asc', line 3: '2x' is not a whole number, "
            "so record 3 (norderagq) and the records after it are not read; the settings "
            "they hold are not set by the file.\n");
  EXPECT_NE(FlagFileStopWarning({"tarvexflags.asc", 9, 8, "tolmodlinz", "0.0O2", false})
                .find("line 9: '0.0O2' is not a number, so record 8 (tolmodlinz)"),
            std::string::npos);
}

// A nonparametric step asked for after a method that none follows is
// warned of; after any other method, or with /xnp 0, nothing is said.
TEST(OptionsNotUsed, NonparametricStepAfterAMethodThatHasNone) {
  const struct {
    Given given;
    int method;
    const char* line;  // empty: no warning
  } cases[] = {
      {{{"xnp", "2"}}, 6,
       "Warning: /xnp 2 is not used: the naive pooled method (/m 6) has no random effects to "
       "follow with a nonparametric step.\n"},
      {{{"xnp", "1"}}, 100,
       "Warning: /xnp 1 is not used: the built-in sampler (/m 100) is not followed by a "
       "nonparametric step.\n"},
      {{{"xnp", "2"}}, 3, ""},
      {{{"xnp", "0"}}, 6, ""},
      {{}, 6, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NonparametricStepNotRun(c.given, c.method), c.line) << c.method;
}

// The parse keeps each option given with its value word, the last one of a
// name winning, flag files included.
TEST_F(CommandLineTest, OptionsGivenAreKeptWithTheirValueWords) {
  TempDir dir;
  const std::string flags = dir.Write("more.flags", "/xisample 500 /sort\n");
  ASSERT_EQ(Parse({"/XISAMPLE", "1000", "/m", "1", "@" + flags, "c.txt", "d.txt"}).ok, 1);
  const Given expected = {{"xisample", "500"}, {"m", "1"}, {"sort", ""}};
  EXPECT_EQ(state->optionsGiven, expected);
}

}  // namespace

// A record read past an empty line, or with text after its values: a line
// each, naming the file and the line.
TEST(OptionsNotUsed, FlagFileNoteIsWarned) {
  EXPECT_EQ(FlagFileNoteWarning({"tarvexflags.asc", 2, "iflagrestart", 3, 3, 2, ""}),
            "Warning: engine flag file 'tarvexflags.asc', line 2 is empty: record 2 "
            "(iflagrestart) is read past it, on line 3, and each record after it from the "
            "lines that follow; an empty line does not stand for a record.\n");
  EXPECT_EQ(FlagFileNoteWarning({"zudodflags.asc", 1, "nsampset", 1, 1, 0, "0"}),
            "Warning: engine flag file 'zudodflags.asc', line 1: '0' after what record 1 "
            "(nsampset) takes is not read: each record is read from a line of its own.\n");
  const std::string both =
      FlagFileNoteWarning({"tarvexflags.asc", 6, "methodblup and ndigitblup", 6, 8, 7, "9"});
  EXPECT_NE(both.find("line 7 is empty: record 6 (methodblup and ndigitblup) is read past it, "
                      "on line 8"),
            std::string::npos);
  EXPECT_NE(both.find("\nWarning: engine flag file 'tarvexflags.asc', line 8: '9' after what"),
            std::string::npos);
}

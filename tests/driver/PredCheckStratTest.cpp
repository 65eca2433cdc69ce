// Predictive-check stratification options: the old and the bracketed forms,
// their exclusion, their limits and their messages.
#include "CommandLineTestSupport.h"
#include "driver/PredCheckStrat.h"

namespace {

using Strata = std::map<std::string, std::vector<std::string>>;
using Names = std::vector<std::string>;

// One row of the table: the words of a command line and all that parsing them must leave behind.
// The containers are part of it even for a refused row, since some refusals come after names have
// been stored.
struct StratCase {
  std::vector<std::string> words;
  int ok;
  // The error text without its leading "Error: ", which the loop adds; empty means that nothing at
  // all may be printed.
  std::string err;
  // Compared in order, and the order is that of the words, not of the option numbers: /pstrat1 WT,
  // /pstrat3 AGE, /pstrat2 SEX gives WT, AGE, SEX.
  Names common;
  // A key with an empty list differs from no key: "EObs:[]" must leave EObs present with no names.
  Strata individual;
};

}  // namespace

TEST_F(CommandLineTest, StratificationCases) {
  // Later values replace earlier ones where the forms may be mixed: /pstrat SEX without brackets
  // after /pstrat1 WT leaves only SEX, and "A:[x] A:[y z]" leaves y and z. A syntax error stores
  // nothing of its own value, but the limit of 3 is applied to names already stored, so "[A B C
  // D]" is refused with all four in the container.
  const std::vector<StratCase> cases = {
      {{"/pstrat1", "WT", "/pstrat3", "AGE"}, 1, "", {"WT", "AGE"}, {}},
      {{"/pstrat1", "WT", "/pstrat3", "AGE", "/pstrat2", "SEX", "/pstrat1",
        "RACE"},
       0,
       "Not more than 3 common predcheck stratification covariates is "
       "supported\n",
       {"WT", "AGE", "SEX", "RACE"},
       {}},
      {{"/pstrat1", "\"WT\""}, 1, "", {"WT"}, {}},
      // A value that is no covariate name (no covariate of a model has
      // one) is refused before anything is read.
      {{"/pstrat1", "\"WT\"", "/pstrat2", "\""},
       0,
       "option /pstrat2 expects a covariate name (letters, digits and '_', beginning with a "
       "letter or '_'), got '\"': '\"' is no part of a name\n",
       {"WT"},
       {}},
      {{"/pstrat3", "W T"},
       0,
       "option /pstrat3 expects a covariate name (letters, digits and '_', beginning with a "
       "letter or '_'), got 'W T': a blank is no part of a name\n",
       {},
       {}},
      {{"/pstrat1", "WT", "/pstrat", "SEX"}, 1, "", {"SEX"}, {}},
      {{"/pstrat", "[SEX WT]"}, 1, "", {"SEX", "WT"}, {}},
      {{"/pstrat", "[SEX CObs:[WT AGE] EObs:[]]"},
       1,
       "",
       {"SEX"},
       {{"CObs", {"WT", "AGE"}}, {"EObs", {}}}},
      {{"/pstrat", "[SEX", "CObs:[WT]]"}, 1, "", {"SEX"}, {{"CObs", {"WT"}}}},
      {{"/pstrat", "[]"}, 1, "", {}, {}},
      {{"/pstrat", "[CObs WT]"}, 1, "", {"CObs", "WT"}, {}},
      {{"/pstrat", "[A:[x] A:[y z]]"}, 1, "", {}, {{"A", {"y", "z"}}}},
      {{"/pstrat", "[_a1 b_2]"}, 1, "", {"_a1", "b_2"}, {}},
      // Errors: the containers keep what they held.
      {{"/pstrat1", "WT", "/pstrat", "[SEX]"},
       0,
       "Old pstrat syntax is already used, the new one is incompatible with "
       "that\n",
       {"WT"},
       {}},
      {{"/pstrat", "[SEX]", "/pstrat1", "WT"},
       0,
       "New pstrat syntax is already used, 'pstrat1' is incompatible with "
       "that\n",
       {"SEX"},
       {}},
      {{"/pstrat", "[SEX]", "/PSTRAT2", "WT"},
       0,
       "New pstrat syntax is already used, 'pstrat2' is incompatible with "
       "that\n",
       {"SEX"},
       {}},
      {{"/pstrat", "[SEX]]"}, 0,
       "pstrat syntax error: open/close brace mismatch, in /pstrat \"[SEX]]\"\n", {}, {}},
      {{"/pstrat", "[SEX"}, 0, "pstrat syntax error, in /pstrat \"[SEX\"\n", {}, {}},
      {{"/pstrat", "A[B]"}, 0, "pstrat syntax error, in /pstrat \"A[B]\"\n", {}, {}},
      {{"/pstrat"}, 0, "pstrat syntax error: id or '[' expected\n", {}, {}},
      {{"/pstrat", "9x"}, 0, "pstrat syntax error: id or '[' expected, in /pstrat \"9x\"\n",
       {}, {}},
      {{"/pstrat", "[CObs:WT]"}, 0,
       "pstrat syntax error: stratification for 'CObs' requires '[', in /pstrat "
       "\"[CObs:WT]\"\n",
       {}, {}},
      {{"/pstrat", "[CObs:[WT 5]]"}, 0,
       "pstrat syntax error: stratification for 'CObs' requires id or ']', in /pstrat "
       "\"[CObs:[WT 5]]\"\n",
       {}, {}},
      {{"/pstrat", "[SEX 5]"}, 0,
       "pstrat syntax error: id or ']' expected, in /pstrat \"[SEX 5]\"\n", {}, {}},
      // A character no stratification holds, named: the scanner took "#"
      // for a comment, and a no-break space before a name left it unread.
      {{"/pstrat", "\xC2\xA0WT"}, 0,
       "/pstrat \"\\u00A0WT\": a no-break space (U+00A0) is no part of a stratification, "
       "which holds covariate names (letters, digits and '_'), blanks, ':' and brackets, as in "
       "/pstrat \"[WT CObs:[SEX]]\"\n",
       {}, {}},
      {{"/pstrat", "#WT"}, 0,
       "/pstrat \"#WT\": '#' is no part of a stratification, which holds covariate names "
       "(letters, digits and '_'), blanks, ':' and brackets, as in /pstrat \"[WT "
       "CObs:[SEX]]\"\n",
       {}, {}},
      {{"/pstrat", "[A B C D]"}, 0,
       "Not more than 3 common predcheck stratification covariates is "
       "supported\n",
       {"A", "B", "C", "D"}, {}},
      {{"/pstrat", "[CObs:[A B C D]]"}, 0,
       "Not more than 3 individual predcheck stratification covariates is "
       "supported, but 4 is provided for 'CObs'\n",
       {}, {{"CObs", {"A", "B", "C", "D"}}}},
  };
  for (const StratCase& c : cases) {
    // All rows run in one test body, so what one leaves must not reach the next: an old-form row
    // followed by a bracketed one would be refused as a mixture.
    ResetState();
    SCOPED_TRACE(WordsShown(c.words));
    ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, c.ok);
    // Every refusal is one "Error: " line.
    EXPECT_EQ(r.err, c.err.empty() ? "" : "Error: " + c.err);
    // Checked after refusals too, which is how the table tells a value dropped whole from one
    // stored and then refused.
    EXPECT_EQ(commonStrats, c.common);
    EXPECT_EQ(individualStrats, c.individual);
  }
}

// The old form is used inside a flag file and the bracketed one after it on the command line. The
// exclusion must be remembered once the file has been read, or the two forms would mix unnoticed.
TEST_F(CommandLineTest, StratificationExclusionHoldsAcrossFlagFiles) {
  TempDir dir;
  std::string flags = dir.Write("s.flg", "/pstrat1 WT\n");
  ParseResult r = Parse({"@" + flags, "/pstrat", "[SEX]"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err,
            "Error: Old pstrat syntax is already used, the new one is incompatible "
            "with that\n");
}

// Four common names exceed the limit of 3, yet the first positional word is already stored when
// the run is refused. The count is therefore not checked while /pstrat itself is read, as that
// would end parsing before c.txt.
TEST_F(CommandLineTest, StratificationLimitsAreCheckedAtThePositionalWords) {
  ParseResult r = Parse({"/pstrat", "[A B C D]", "c.txt", "d.txt"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(state->sColdefsFile1, "c.txt");
}

// Quotes are removed only as a pair around the value; a quote without its partner stays, so that
// the name check can refuse it.
TEST(StratValue, Unquoting) {
  EXPECT_EQ(ParseStratValue("\"WT\""), "WT");
  EXPECT_EQ(ParseStratValue("\"\""), "");
  // One character is both the first and the last here, so comparing the two ends is not enough: a
  // pair needs a length of at least 2.
  EXPECT_EQ(ParseStratValue("\""), "\"");
  EXPECT_EQ(ParseStratValue("\"WT"), "\"WT");
  EXPECT_EQ(ParseStratValue("WT"), "WT");
}

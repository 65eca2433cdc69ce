// The list options read their whole value or refuse it, naming the option,
// the value as written and what is not read (tests/driver/CharacterPlacesTest
// puts every character at every place of them).
#include "CommandLineTestSupport.h"

// The lists the parser reads itself, refused with what was read and what
// was not: /simvar "C;Ke" simulated C alone, /simvar 1C nothing (and the
// check that /simmax is given was skipped), /xe 3x4 switched on 3 alone,
// /pstrat WT,SEX stratified by WT alone, and a "#" in a bracketed /pstrat
// dropped the rest as a comment, each in silence.
TEST_F(CommandLineTest, ListsTheParserReadsAreReadWholeOrRefused) {
  const char kNames[] =
      "; the variables are separated by commas, as in /simvar C,Ke, each a name of letters, "
      "digits and '_' that begins with a letter\n";
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"/simvar", "C;Ke"},
       std::string("Error: option /simvar \"C;Ke\": ';Ke' after C is not read, so the run would "
                   "simulate C alone") + kNames},
      {{"/simvar", "C,,Ke"},
       std::string("Error: option /simvar \"C,,Ke\": ',,Ke' after C is not read, so the run "
                   "would simulate C alone") + kNames},
      {{"/simvar", "C Ke"},
       std::string("Error: option /simvar \"C Ke\": 'Ke' after C is not read, so the run would "
                   "simulate C alone") + kNames},
      {{"/simvar", "1C"},
       std::string("Error: option /simvar \"1C\": '1C' is no variable name, so the run would "
                   "simulate nothing") + kNames},
      {{"/simvar", "C,Ke,"},
       std::string("Error: option /simvar \"C,Ke,\": ',' after C and Ke is followed by no name") +
           kNames},
      {{"/SIMVARY", "C,K\x01"},
       "Error: option /SIMVARY \"C,K\\x01\": '\\x01' after C and K is not read, so the run "
       "would simulate C and K alone; the variables are separated by commas, as in /SIMVARY "
       "C,Ke, each a name of letters, digits and '_' that begins with a letter\n"},
      {{"/simvar", ""}, "Error: option /simvar expects a list of variable names, got ''\n"},
      {{"/xe", "3x4"},
       "Error: option /xe \"3x4\": 'x4' after 3 is not read, so the run would switch on fixed "
       "effect 3 alone; the numbers of the fixed effects are separated by '_' or '-', as in /xe "
       "0_5\n"},
      {{"/xe", "0_5,7"},
       "Error: option /xe \"0_5,7\": ',7' after 0 and 5 is not read, so the run would switch on "
       "fixed effects 0 and 5 alone; the numbers of the fixed effects are separated by '_' or "
       "'-', as in /xe 0_5\n"},
      {{"/xe", "abc"},
       "Error: option /xe \"abc\": 'abc' is no fixed-effect number, so the run would switch on "
       "none; the numbers of the fixed effects are separated by '_' or '-', as in /xe 0_5\n"},
      // A number beyond an int was read as 2147483647.
      {{"/xe", "1_2147483648"},
       "Error: option /xe \"1_2147483648\": '2147483648' is no fixed-effect number, which is a "
       "whole number from 0 to 2147483647; the numbers of the fixed effects are separated by "
       "'_' or '-', as in /xe 0_5\n"},
      {{"/pstrat", "WT,SEX"},
       "Error: /pstrat \"WT,SEX\": ',SEX' after the covariate WT is not read; several "
       "covariates are written in brackets, as in /pstrat \"[WT SEX]\"\n"},
      {{"/pstrat", "[WT #SEX]"},
       "Error: /pstrat \"[WT #SEX]\": '#' is no part of a stratification, which holds covariate "
       "names (letters, digits and '_'), blanks, ':' and brackets, as in /pstrat \"[WT "
       "CObs:[SEX]]\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(saSimVarY.empty());
    EXPECT_TRUE(iaEnable.empty());
    EXPECT_TRUE(commonStrats.empty());
  }
}

// The predictive check's lists are refused on the command line, before
// anything is read, where the check would read them otherwise than written
// (it warned and ran on, or read a number in part in silence: /predboundaries
// 2,6,1e binned at 2, 6 and 1). Values read whole are stored as written.
TEST_F(CommandLineTest, PredictiveCheckListsAreReadWholeOrRefused) {
  const struct {
    std::vector<std::string> words;
    std::string err;  // "" when read whole
  } cases[] = {
      {{"/predboundaries", "2,6,1e"},
       "Error: option /predboundaries \"2,6,1e\": '1e' is no number; the bin boundaries are "
       "numbers separated by commas, as in /predboundaries 1,2,4\n"},
      {{"/predcenters", "1,2,4e"},
       "Error: option /predcenters \"1,2,4e\": '4e' is no number; the bin centres are numbers "
       "separated by commas, as in /predcenters 1,2,4\n"},
      {{"/PREDCENTERS", ""},
       "Error: option /PREDCENTERS expects a list of numbers, got ''; the bin centres are "
       "numbers separated by commas, as in /PREDCENTERS 1,2,4\n"},
      {{"/pcpi", "\"5-50-95;;10-90;\""},
       "Error: option /pcpi \"5-50-95;;10-90;\": its element 2 is empty, and an empty element "
       "is no list of its variable: the elements after it would fall to other variables; "
       "percents are written as in /pcpi \"5-50-95;10-90;\"\n"},
      {{"/pcpe", "5-150;"},
       "Error: option /pcpe \"5-150;\": the percent 150 in '5-150' is outside 0 to 100; "
       "percents are written as in /pcpe \"5-95;-;\"\n"},
      {{"/ycat", "-1 2;"},
       "Error: option /ycat \"-1 2;\": '-1' in '-1 2' is negative, and a boundary cannot be: "
       "'-' only separates boundaries, as in 1-3; the boundaries are written as in /ycat "
       "\"2 4;\"\n"},
      {{"/bql", "1;on;"},
       "Error: option /bql \"1;on;\": its element 2, 'on', is neither 1 (on) nor 0 (off); the "
       "switches are written as in /bql \"1;0;\"\n"},
      {{"/predbin", "predcenters 1,2,4"},
       "Error: option /predbin \"predcenters 1,2,4\": 'predcenters 1,2,4' has no ';' after it, "
       "so it ends no element and is not read (every element of the list ends with one, as in "
       "/predbin \"predcenters 1,2,4;\"); a binning is written as in /predbin \"predcenters "
       "1,2,4;predkmeans;\"\n"},
      {{"/bstrat2", "WT\xC2\xA0"},
       "Error: option /bstrat2 expects a covariate name (letters, digits and '_', beginning "
       "with a letter or '_'), got 'WT\\u00A0': a no-break space (U+00A0) is no part of a "
       "name\n"},
      {{"/predboundaries", " 2, 6,12", "/predcenters", "-1.5,.5,3e1"}, ""},
      {{"/pcpi", "5-50-95;10-90;", "/pcpe", "-;5-95;", "/bql", "0;1;", "/ycat", ";2 4;"}, ""},
      {{"/predbin", "predkmeans;PredCenters 1,2,4;"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, c.err.empty() ? 1 : 0);
    EXPECT_EQ(r.err, c.err);
  }
  ResetState();
  ASSERT_EQ(Parse({"/predboundaries", " 2, 6,12", "/pcpi", "\"5-95;\""}).ok, 1);
  EXPECT_EQ(sBinBoundaries, " 2, 6,12");
  EXPECT_EQ(iWhichBinOption, 3);
  EXPECT_EQ(sPredPI, "5-95;");
  ResetState();
  ASSERT_EQ(Parse({"/predboundaries", "2,6,1e"}).ok, 0);
  EXPECT_EQ(sBinBoundaries, "");
}

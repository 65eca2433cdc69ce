// The layout of the predictive check's random streams (every replicate's
// random effects and residual draws in parts of the one stream that never
// overlap, whatever was drawn in between), and the per-observable option
// lists: percents, BQL switches, the element of an observable, the binning
// setting, and the names of /predname and /pstrat against the model's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "driver/Random.h"
#include "driver/RunOptions.h"
#include "modes/PredCheckOptions.h"
#include "modes/PredCheckStreams.h"
#include "tests/ModelExceptionText.h"

namespace {

using V = std::vector<double>;

// The first n uniforms after SetRandomSeed(seed).
V Uniforms(int seed, int n) {
  SetRandomSeed(seed);
  V u;
  for (int i = 0; i < n; ++i) u.push_back(GetUniform());
  return u;
}

// The Box-Muller pair of the uniforms at i and i + 1, sine deviate first.
std::pair<double, double> Pair(const V& u, size_t i) {
  const double r = std::sqrt(-2.0 * std::log(u[i + 1]));
  const double a = 6.283185307179586 * u[i];
  return {r * std::sin(a), r * std::cos(a)};
}

TEST(PredCheckStreams, EachReplicateDrawsFromItsOwnPartOfTheStream) {
  const int R = 3, normals = 5, U = 6;  // 5 normals take 3 pairs
  const V u = Uniforms(7, R * U + 40);
  SetRandomSeed(7);
  PredCkStreams streams(SaveRandomState(), R, normals);
  size_t residual = R * U;
  for (int r = 0; r < R; ++r) {
    // Whatever ran in between (a binning run, a kept deviate) changes
    // nothing.
    (void)GetNormal();
    for (int i = 0; i < 11; ++i) (void)GetUniform();
    streams.BeginRandomEffects();
    for (int k = 0; k < normals; ++k) {
      const auto pair = Pair(u, r * U + 2 * (k / 2));
      EXPECT_DOUBLE_EQ(GetNormal(), k % 2 == 0 ? pair.first : pair.second)
          << "replicate " << r << " normal " << k;
    }
    streams.EndRandomEffects();
    (void)GetNormal();  // leaves the sixth deviate kept
    streams.BeginResiduals();
    // Residual draws start behind every replicate's random effects and go
    // on where the replicate before stopped; a kept deviate is dropped.
    const auto pair = Pair(u, residual);
    EXPECT_DOUBLE_EQ(GetNormal(), pair.first) << "replicate " << r;
    EXPECT_DOUBLE_EQ(GetNormal(), pair.second) << "replicate " << r;
    EXPECT_EQ(GetUniform(), u[residual + 2]) << "replicate " << r;
    streams.EndResiduals();
    residual += 3;
  }
}

TEST(PredCheckStreams, CopiesReplayTheSameDraws) {
  SetRandomSeed(3);
  const PredCkStreams start(SaveRandomState(), 4, 2);
  V first, second;
  for (V* out : {&first, &second}) {
    PredCkStreams s = start;
    for (int r = 0; r < 4; ++r) {
      s.BeginRandomEffects();
      out->push_back(GetNormal());
      out->push_back(GetNormal());
      s.EndRandomEffects();
      s.BeginResiduals();
      out->push_back(GetUniform());
      s.EndResiduals();
    }
    (void)GetUniform();
  }
  EXPECT_EQ(first, second);
  // Without random effects the residual part starts at the saved state.
  const V u = Uniforms(3, 1);
  SetRandomSeed(3);
  PredCkStreams none(SaveRandomState(), 4, 0);
  none.BeginResiduals();
  EXPECT_EQ(GetUniform(), u[0]);
}

TEST(PredCheckOptions, PercentLists) {
  using L = std::vector<V>;
  EXPECT_EQ(ReadInternalPercents("5-50-95;;10-90;"), (L{{5, 50, 95}, {10, 90}}));
  EXPECT_EQ(ReadExternalPercents("-;5-95"), (L{{}, {5, 95}}));
  EXPECT_EQ(ReadInternalPercents("x;2.5 50,97.5"), (L{{2.5, 50, 97.5}}));
  EXPECT_EQ(ReadExternalPercents("x;5"), (L{{}, {5}}));  // keeps its place
  EXPECT_EQ(ReadInternalPercents(""), L{});
  EXPECT_EQ(ReadPercents("5-.-95", "/pcpi"), V{5});  // stops at "."
  EXPECT_EQ(ExceptionText([] { ReadInternalPercents("5-150;"); }),
            "/pcpi: the percent 150 is outside 0 to 100");
  EXPECT_EQ(ReadBqlSwitches("1;0; 1 ;x"),
            (std::vector<bool>{true, false, true, false}));
}

TEST(PredCheckOptions, ElementOfAnObservable) {
  const std::vector<std::string> one = {"a"}, two = {"a", "b"},
                                 three = {"a", "b", "c"}, none;
  struct Case {
    const std::vector<std::string>& list;
    size_t pos;
    const char* want;
  } cases[] = {{one, 1, "a"},   {two, 0, "a"},   {two, 1, "b"},
               {three, 1, "a"}, {three, 2, "a"}, {none, 0, nullptr}};
  for (const Case& c : cases) {
    const std::string* got = ElementForObservable(c.list, c.pos, 2);
    if (!c.want)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_EQ(got ? *got : "", c.want) << c.list.size() << " " << c.pos;
  }
}

TEST(PredCheckOptions, BinningSettingOfAnElement) {
  ResetRunOptions();
  ApplyBinningSetting("PredCenters 1,2,3");
  EXPECT_EQ(iWhichBinOption, 2);
  EXPECT_EQ(sBinCenters, "1,2,3");
  ApplyBinningSetting("other 4");  // leaves the method
  ApplyBinningSetting("  ");
  EXPECT_EQ(iWhichBinOption, 2);
  ApplyBinningSetting("predboundaries");
  EXPECT_EQ(iWhichBinOption, 3);
  EXPECT_EQ(sBinBoundaries, "");
  ApplyBinningSetting("prednobin");
  EXPECT_EQ(iWhichBinOption, 0);
  ResetRunOptions();
}

// Values of the binning, category, percent and BQL options that the check
// would not read as written: one line each, naming the option, its value
// and what the check does instead; values it reads whole say nothing.
TEST(PredCheckOptions, ValuesNotReadAsWrittenAreSaid) {
  const struct {
    const char* option;
    const char* value;
    const char* line;  // the one line expected; null: none
  } cases[] = {
      {"predcenters", "abc",
       "/predcenters 'abc' holds no number, so the binning forms no bins and the "
       "observations take part in no binned statistic"},
      {"predboundaries", "abc",
       "/predboundaries 'abc' holds no number, so the binning puts every observation of a "
       "variable in one bin"},
      {"predboundaries", "",
       "/predboundaries '' holds no number"},
      {"predboundaries", "2 6 12",
       "/predboundaries '2 6 12': '6 12' after the number 2 is not read (the numbers of the "
       "list are separated by commas, as in 1,2,4)"},
      {"predboundaries", "2, 6,12", nullptr},
      {"predbin", "predcenters x;predkmeans;",
       "/predbin \"predcenters x;predkmeans;\": the list of bin centres 'x' holds no number"},
      {"predbin", "predboundaries 1, 2;",
       "/predbin \"predboundaries 1, 2;\": '2' after the list of bin boundaries '1,' is not "
       "read"},
      {"predbin", "predcentres 1,2;",
       "/predbin \"predcentres 1,2;\": 'predcentres' is none of prednobin, predkmeans, "
       "predcenters and predboundaries, so the element 'predcentres 1,2' changes no binning"},
      {"predbin", "PredNoBin;predboundaries 1,2;", nullptr},
      {"predbin", "predkmeans",
       "/predbin \"predkmeans\": 'predkmeans' has no ';' after it, so it is not read"},
      {"ycat", "one two;",
       "/ycat \"one two;\": 'one two' holds no number, so each value of its variable is a "
       "category of its own"},
      {"ycat", "2 4", "/ycat \"2 4\": '2 4' has no ';' after it, so it is not read"},
      {"ycat", "2 4;-;", "/ycat \"2 4;-;\": '-' holds no number"},
      {"ycat", "1-3;;", nullptr},
      {"bql", "yes;",
       "/bql \"yes;\": 'yes' is neither 1 (on) nor 0 (off), so it is read as off: no "
       "below-quantification-limit statistics for its variable"},
      {"bql", "1.0", "/bql \"1.0\": '1.0' is neither 1 (on) nor 0 (off)"},
      {"bql", "1; 0 ;", nullptr},
      // A letter separates numbers as any character but a digit and "."
      // does: a typed O for 0 read 50 as 5.
      {"pcpi", "5-5O-95;",
       "/pcpi \"5-5O-95;\": 'O' in '5-5O-95' is no digit, so it separates numbers and the "
       "element is read as 5, 5 and 95 (percents are written in digits, as in /pcpi "
       "\"5-50-95;\")"},
      {"pcpe", "5-9x5;",
       "/pcpe \"5-9x5;\": 'x' in '5-9x5' is no digit, so it separates numbers and the element "
       "is read as 5, 9 and 5 (percents are written in digits, as in /pcpe \"5-95;\")"},
      // An element without a number: an internal one is dropped, and those
      // after it move up; an external one gives no band ("-" says so).
      {"pcpi", "abc;",
       "/pcpi \"abc;\": 'abc' holds no number, so it is dropped from the list: no quantile is "
       "taken for it, and the elements after it move up one place"},
      {"pcpi", "-;5-95;", "/pcpi \"-;5-95;\": '-' holds no number, so it is dropped"},
      {"pcpe", "x;",
       "/pcpe \"x;\": 'x' holds no number, so no band over the replicates is taken for its "
       "variable (- writes none)"},
      {"pcpe", "-;5-95;", nullptr},
      // Text of digits and "." that is no number ends the element's numbers;
      // a number followed by more of them is read in part.
      {"pcpi", "5-.-95;",
       "/pcpi \"5-.-95;\": '.' in '5-.-95' is no number, so it and what follows it are not "
       "read: the element is read as 5"},
      {"pcpi", "5.5.5;",
       "/pcpi \"5.5.5;\": '.5' after the number 5.5 in '5.5.5' is not read: the element is "
       "read as 5.5"},
      // An empty element is dropped, and the elements after it move up: a
      // variable would take another's percents.
      {"pcpi", "5-50-95;;10 90;",
       "/pcpi \"5-50-95;;10 90;\": its element 2 is empty, so it is dropped and the elements "
       "after it move up one place"},
      {"pcpe", ";5-95;", "/pcpe \";5-95;\": its element 1 is empty, so it is dropped and the "
                         "elements after it move up one place (- keeps the place of a variable "
                         "without a band)"},
      {"bql", "1;;1;", "/bql \"1;;1;\": its element 2 is empty"},
      {"bql", "1;;", "/bql \"1;;\": its element 2 is empty, so it is dropped and the list "
                    "is one element shorter (0 keeps the place of a variable, off)"},
      {"pcpi", "5-50-95;10 90", nullptr},
      // A comma between digits separates numbers, as every character but a
      // digit and '.' does: 2,5 is read as 2 and 5.
      {"pcpi", "2,5-50-97,5;",
       "/pcpi \"2,5-50-97,5;\": ',' between digits in '2,5-50-97,5' separates numbers, so the "
       "element is read as 2, 5, 50, 97 and 5 (a decimal fraction is written with a point, as "
       "in /pcpi \"2.5-50-97.5;\")"},
      {"pcpe", "2,5-97,5;", "/pcpe \"2,5-97,5;\": ',' between digits in '2,5-97,5'"},
      {"ycat", "0,5 1,5;", "/ycat \"0,5 1,5;\": ',' between digits in '0,5 1,5' separates "
                           "numbers, so the element is read as 0, 5, 1 and 5 (a decimal "
                           "fraction is written with a point, as in /ycat \"0.5 1.5;\")"},
      {"pcpi", "5,50,95;", "/pcpi \"5,50,95;\": ',' between digits in '5,50,95' separates "
                           "numbers, so the element is read as 5, 50 and 95 (a decimal "
                           "fraction is written with a point, as in /pcpi \"2.5-50-97.5;\")"},
      {"pcpi", "5, 50, 95;", nullptr},
      // /ycat elements are read as the percents are.
      {"ycat", "2 4x;", "/ycat \"2 4x;\": 'x' in '2 4x' is no digit, so it separates numbers "
                        "and the element is read as 2 and 4 (boundaries are written in digits, "
                        "as in /ycat \"2 4;\")"},
      {"ycat", "2.5.1;", "/ycat \"2.5.1;\": '.1' after the number 2.5 in '2.5.1' is not read"},
      // "#" in an option's value begins no comment.
      {"predboundaries", "2,6 # hours",
       "/predboundaries '2,6 # hours': '# hours' after the number 6 is not read"},
      {"predcenters", "2,#6", "/predcenters '2,#6': '#6' after the number 2 is not read"},
      {"pcpi", "2.5%, 50%, 97.5%;", nullptr},
      {"pcpe", " 5/95 ; - ;", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    ResetRunOptions();
    const std::string option = c.option;
    if (option == "predcenters") iWhichBinOption = 2, sBinCenters = c.value;
    if (option == "predboundaries") iWhichBinOption = 3, sBinBoundaries = c.value;
    if (option == "predbin") predBin = c.value;
    if (option == "ycat") yCat = c.value;
    if (option == "bql") predBql = c.value;
    if (option == "pcpi") sPredPI = c.value;
    if (option == "pcpe") sPredPE = c.value;
    const std::vector<std::string> lines = PredCkOptionWarnings();
    if (!c.line) {
      EXPECT_TRUE(lines.empty()) << lines[0];
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(c.line), 0u) << lines[0];
  }
  // The centres of /predcenters are not read once /predboundaries replaced
  // it: its text is no concern.
  ResetRunOptions();
  sBinCenters = "abc";
  iWhichBinOption = 3;
  sBinBoundaries = "1,2";
  EXPECT_TRUE(PredCkOptionWarnings().empty());
  ResetRunOptions();
}

}  // namespace

namespace {

const PredCkModelNames kModel = {{"CObs", "EObs"}, {"WT", "SEX"}};
const char kObservedList[] = "; the model's observed variables are: CObs, EObs";

}  // namespace

// /predname: its names end with ';'; each must be an observed variable of
// the model, in its letter case. A problem names the value, the name and
// the model's observed variables ("" for none).
TEST(PredCheckOptions, ObservableNamesAgainstTheModel) {
  EXPECT_EQ(ReadObservableNames(" CObs ;EObs;x"),
            (std::vector<std::string>{"CObs", "EObs"}));
  const std::string nobody = std::string(kObservedList);
  const struct {
    const char* text;
    std::string problem;
  } cases[] = {
      {"CObs;EObs;", ""},
      {" CObs ;\tEObs; ", ""},
      {"", ""},
      {"CObs",
       "/predname \"CObs\": 'CObs' has no ';' after it, and every name of the "
       "list ends with one (as in /predname \"CObs;\")" + nobody},
      {"CObs;EObs",
       "/predname \"CObs;EObs\": 'EObs' has no ';' after it, and every name of "
       "the list ends with one (as in /predname \"CObs;EObs;\")" + nobody},
      {"cobs;",
       "/predname \"cobs;\": the model has no observed variable 'cobs' (names "
       "are case-sensitive: the model has 'CObs')" + nobody},
      {"CObs;;", "/predname \"CObs;;\": the model has no observed variable ''" + nobody},
      {"CObs;Conc;", "/predname \"CObs;Conc;\": the model has no observed variable 'Conc'" +
                         nobody},
  };
  for (const auto& c : cases) EXPECT_EQ(PredNameProblem(c.text, kModel), c.problem) << c.text;
  EXPECT_EQ(PredNameProblem("CObs;", PredCkModelNames{}),
            "/predname \"CObs;\": the model has no observed variable 'CObs'; the "
            "model has no observed variables");
}

// /predx: its names end with ';' (the default "t" aside); each must be
// built in (t, TAD, PRED, DV, or empty for time) or a variable of the model,
// in its letter case. A problem names the value, the name, a name that
// differs only in case and what the x axis can be.
TEST(PredCheckOptions, XAxisNamesAgainstTheModel) {
  const auto isVariable = [](const std::string& name) { return name == "WT" || name == "A1"; };
  const std::string can =
      "; the x axis can be t (time), TAD (time after the last dose), PRED (population "
      "prediction), DV (observed value) or a variable of the model (its covariates: WT, SEX)";
  const struct {
    const char* text;
    std::string problem;
  } cases[] = {
      {"t", ""},
      {"", ""},
      {"TAD;", ""},
      {" PRED ; DV;t;;", ""},
      {"WT;A1;", ""},
      {"tad;",
       "/predx \"tad;\": 'tad' is no variable of the model, so every observation would be "
       "put at x = 0 (names are case-sensitive: /predx takes 'TAD')" + can},
      {"TAD;wt;",
       "/predx \"TAD;wt;\": 'wt' is no variable of the model, so every observation would be "
       "put at x = 0 (names are case-sensitive: the model has 'WT')" + can},
      {"CObs;",
       "/predx \"CObs;\": 'CObs' is no variable of the model, so every observation would be "
       "put at x = 0 (the observed values of CObs are DV)" + can},
      {"TIME;",
       "/predx \"TIME;\": 'TIME' is no variable of the model, so every observation would be "
       "put at x = 0" + can},
      {"TAD",
       "/predx \"TAD\": 'TAD' has no ';' after it, and every name of the list ends with "
       "one (as in /predx \"TAD;\")"},
      {"DV;TAD",
       "/predx \"DV;TAD\": 'TAD' has no ';' after it, and every name of the list ends with "
       "one (as in /predx \"DV;TAD;\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PredXProblem(c.text, kModel, isVariable), c.problem) << c.text;
  // Without covariates the list of what the x axis can be ends at "model".
  EXPECT_EQ(PredXProblem("C;", PredCkModelNames{{"CObs"}, {}}, nullptr),
            "/predx \"C;\": 'C' is no variable of the model, so every observation would be "
            "put at x = 0; the x axis can be t (time), TAD (time after the last dose), PRED "
            "(population prediction), DV (observed value) or a variable of the model");
}

// /pstrat: every covariate must be a covariate of the model, and a group's
// name an observed variable.
TEST(PredCheckOptions, StratificationNamesAgainstTheModel) {
  using Groups = std::map<std::string, std::vector<std::string>>;
  const std::string covariates = "; the model's covariates are: WT, SEX";
  const struct {
    std::vector<std::string> common;
    Groups individual;
    std::string problem;
  } cases[] = {
      {{"WT", "SEX"}, {{"CObs", {"SEX"}}, {"EObs", {}}}, ""},
      {{}, {}, ""},
      {{"nope"}, {},
       "/pstrat: 'nope' is no covariate of the model, so no subject would fall "
       "in its strata" + covariates},
      {{"WT", "wt"}, {},
       "/pstrat: 'wt' is no covariate of the model, so no subject would fall in "
       "its strata (names are case-sensitive: the model has 'WT')" + covariates},
      {{"WT"}, {{"CObs", {"SEX", "AGE"}}},
       "/pstrat: 'AGE' is no covariate of the model, so no subject would fall in "
       "its strata" + covariates},
      {{}, {{"Cobs", {"WT"}}},
       "/pstrat: 'Cobs:[...]' names no observed variable of the model, so its "
       "covariates would stratify nothing (names are case-sensitive: the model "
       "has 'CObs')" + std::string(kObservedList)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PredStratProblem(c.common, c.individual, kModel), c.problem) << c.problem;
  EXPECT_EQ(PredStratProblem({"WT"}, {}, PredCkModelNames{{"CObs"}, {}}),
            "/pstrat: 'WT' is no covariate of the model, so no subject would fall "
            "in its strata; the model has no covariates");
}

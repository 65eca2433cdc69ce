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

#include "driver/ListOptionValues.h"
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
  EXPECT_EQ(ReadInternalPercents("5-50-95;10-90;"), (L{{5, 50, 95}, {10, 90}}));
  EXPECT_EQ(ReadExternalPercents("-;5-95"), (L{{}, {5, 95}}));
  EXPECT_EQ(ReadInternalPercents("2.5 50,97.5"), (L{{2.5, 50, 97.5}}));
  EXPECT_EQ(ReadInternalPercents(""), L{});
  EXPECT_EQ(ReadInternalPercents("5-95; "), (L{{5, 95}}));  // blanks after the last ';'
  // What the command line refuses ends the run, should the text come in
  // another way.
  EXPECT_EQ(ExceptionText([] { ReadInternalPercents("5-150;"); }),
            "option /pcpi \"5-150;\": the percent 150 in '5-150' is outside 0 to 100; "
            "percents are written as in /pcpi \"5-50-95;10-90;\"");
  EXPECT_EQ(ReadBqlSwitches("1;0; 1 ;0"), (std::vector<bool>{true, false, true, false}));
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
  ApplyBinningSetting("  ");  // leaves the method
  EXPECT_EQ(iWhichBinOption, 2);
  ApplyBinningSetting("predboundaries 4,8");
  EXPECT_EQ(iWhichBinOption, 3);
  EXPECT_EQ(sBinBoundaries, "4,8");
  ApplyBinningSetting("prednobin");
  EXPECT_EQ(iWhichBinOption, 0);
  EXPECT_NE(ExceptionText([] { ApplyBinningSetting("other 4"); }).find("'other' is none of"),
            std::string::npos);
  ResetRunOptions();
}

// Each list of the predictive check read whole, refused naming the option,
// its value and what is not read, or (a decimal comma, a letter among the
// numbers: separators by the grammar, maybe not as meant) read by its
// grammar and warned.
TEST(PredCheckOptions, ListsAreReadWholeOrRefused) {
  const struct {
    const char* option;
    const char* value;
    const char* refused;  // how the refusal begins after the head; null: none
    const char* warned;   // how the one warning begins; null: none
  } cases[] = {
      {"/predcenters", "abc", "'abc' is no number; the bin centres are numbers separated by "
                              "commas, as in /predcenters 1,2,4", nullptr},
      {"/predboundaries", "2 6 12", "'2 6 12' is no number", nullptr},
      {"/predboundaries", "2, 6,12", nullptr, nullptr},
      {"/predboundaries", " -2.5,1e1 ", nullptr, nullptr},
      // A number read in part: 1,2,4e was read as 1, 2 and 4.
      {"/predcenters", "1,2,4e", "'4e' is no number", nullptr},
      {"/predboundaries", "2,6,1e", "'1e' is no number", nullptr},
      {"/predcenters", "1,,2", "an empty item after 1 holds no number", nullptr},
      {"/predcenters", "1,2,", "an empty item after 1 and 2 holds no number", nullptr},
      // "#" in an option's value begins no comment.
      {"/predboundaries", "2,6 # hours", "'6 # hours' is no number", nullptr},
      {"/predcenters", "2,#6", "'#6' is no number", nullptr},
      {"/predbin", "predcenters x;predkmeans;", "the list of predcenters 'x': 'x' is no number",
       nullptr},
      {"/predbin", "predboundaries 1, 2;",
       "'2' after 'predboundaries' and its list is not read (the list is one word: its "
       "numbers are separated by commas without blanks, as in predboundaries 1,2,4)",
       nullptr},
      {"/predbin", "predcentres 1,2;",
       "'predcentres' is none of prednobin, predkmeans, predcenters and predboundaries",
       nullptr},
      {"/predbin", "predkmeans 3;", "'3' after 'predkmeans' is not read", nullptr},
      {"/predbin", "predcenters;", "the list of predcenters '': it holds no number", nullptr},
      {"/predbin", "PredNoBin;predboundaries 1,2;", nullptr, nullptr},
      {"/predbin", ";predkmeans;", nullptr, nullptr},
      {"/predbin", "predkmeans",
       "'predkmeans' has no ';' after it, so it ends no element and is not read (every "
       "element of the list ends with one, as in /predbin \"predkmeans;\")",
       nullptr},
      {"/ycat", "one two;",
       "its element 1, 'one two', holds no number (an empty element gives its variable one "
       "category per value)",
       nullptr},
      {"/ycat", "2 4", "'2 4' has no ';' after it", nullptr},
      {"/ycat", "2 4;-;", "its element 2, '-', holds no number", nullptr},
      {"/ycat", "1-3;;", nullptr, nullptr},
      // A boundary cannot be negative: -1 was read as 1.
      {"/ycat", "-1 2;",
       "'-1' in '-1 2' is negative, and a boundary cannot be: '-' only separates boundaries, "
       "as in 1-3",
       nullptr},
      {"/ycat", "0, -3;", "'-3' in '0, -3' is negative", nullptr},
      {"/ycat", "2.5.1;", "'2.5.1' in '2.5.1' is no number", nullptr},
      {"/ycat", "2 4x;", nullptr,
       "/ycat \"2 4x;\": 'x' in '2 4x' is no digit, so it separates numbers and the element is "
       "read as 2 and 4 (boundaries are written in digits, as in /ycat \"2 4;\")"},
      {"/ycat", "0,5 1,5;", nullptr,
       "/ycat \"0,5 1,5;\": ',' between digits in '0,5 1,5' separates numbers, so the element "
       "is read as 0, 5, 1 and 5 (a decimal fraction is written with a point, as in /ycat "
       "\"0.5 1.5;\")"},
      {"/bql", "yes;", "its element 1, 'yes', is neither 1 (on) nor 0 (off)", nullptr},
      {"/bql", "1.0", "its element 1, '1.0', is neither 1 (on) nor 0 (off)", nullptr},
      {"/bql", "1; 0 ;", nullptr, nullptr},
      // An empty element was dropped, and the elements after it moved up: a
      // variable would take another's list.
      {"/bql", "1;;1;", "its element 2 is empty", nullptr},
      {"/bql", "1;;",
       "its element 2 is empty, and an empty element is no list of its variable: the "
       "elements after it would fall to other variables (0 keeps the place of a variable, "
       "off)",
       nullptr},
      {"/pcpi", "5-50-95;;10 90;", "its element 2 is empty", nullptr},
      {"/pcpe", ";5-95;",
       "its element 1 is empty, and an empty element is no list of its variable: the "
       "elements after it would fall to other variables (- keeps the place of a variable "
       "without a band)",
       nullptr},
      {"/pcpi", "abc;", "its element 1, 'abc', holds no number; percents are written as in "
                        "/pcpi \"5-50-95;10-90;\"", nullptr},
      {"/pcpi", "-;5-95;", "its element 1, '-', holds no number", nullptr},
      {"/pcpe", "x;", "its element 1, 'x', holds no number (- gives a variable no band)",
       nullptr},
      {"/pcpe", "-;5-95;", nullptr, nullptr},
      {"/pcpi", "5-.-95;", "'.' in '5-.-95' is no number", nullptr},
      {"/pcpi", "5.5.5;", "'5.5.5' in '5.5.5' is no number", nullptr},
      {"/pcpi", "5-50-95;10 90", nullptr, nullptr},
      {"/pcpi", "2.5%, 50%, 97.5%;", nullptr, nullptr},
      {"/pcpe", " 5/95 ; - ;", nullptr, nullptr},
      // A letter separates numbers as any character but a digit and "."
      // does: a typed O for 0 read 50 as 5.
      {"/pcpi", "5-5O-95;", nullptr,
       "/pcpi \"5-5O-95;\": 'O' in '5-5O-95' is no digit, so it separates numbers and the "
       "element is read as 5, 5 and 95 (percents are written in digits, as in /pcpi "
       "\"5-50-95;\")"},
      {"/pcpe", "5-9x5;", nullptr,
       "/pcpe \"5-9x5;\": 'x' in '5-9x5' is no digit, so it separates numbers and the element "
       "is read as 5, 9 and 5 (percents are written in digits, as in /pcpe \"5-95;\")"},
      // A comma between digits separates numbers, as every character but a
      // digit and '.' does: 2,5 is read as 2 and 5.
      {"/pcpi", "2,5-50-97,5;", nullptr,
       "/pcpi \"2,5-50-97,5;\": ',' between digits in '2,5-50-97,5' separates numbers, so the "
       "element is read as 2, 5, 50, 97 and 5 (a decimal fraction is written with a point, as "
       "in /pcpi \"2.5-50-97.5;\")"},
      {"/pcpe", "2,5-97,5;", nullptr,
       "/pcpe \"2,5-97,5;\": ',' between digits in '2,5-97,5' separates numbers, so the "
       "element is read as 2, 5, 97 and 5 (a decimal fraction is written with a point, as in "
       "/pcpe \"2.5-97.5;\")"},
      {"/pcpi", "5, 50, 95;", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    const std::string option = c.option;
    std::string problem;
    std::vector<std::string> notes;
    auto take = [&](const auto& read) {
      problem = read.problem;
      notes = read.notes;
    };
    if (option == "/predcenters" || option == "/predboundaries")
      take(ReadBinNumbers(c.option, c.value));
    if (option == "/predbin") take(ReadBinningList(c.option, c.value));
    if (option == "/ycat") take(ReadCategoryLists(c.option, c.value));
    if (option == "/bql") take(ReadBqlList(c.option, c.value));
    if (option == "/pcpi" || option == "/pcpe")
      take(ReadPercentLists(c.option, c.value, option == "/pcpe"));
    const std::string head = "option " + option + " \"" + c.value + "\": ";
    if (c.refused) {
      EXPECT_EQ(problem.rfind(head + c.refused, 0), 0u) << problem;
    } else {
      EXPECT_EQ(problem, "");
    }
    if (c.warned) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], c.warned);
    } else {
      EXPECT_TRUE(notes.empty()) << notes[0];
    }
  }
  // The warnings of the check are those notes.
  ResetRunOptions();
  sPredPI = "5-5O-95;";
  yCat = "0,5 1,5;";
  EXPECT_EQ(PredCkOptionWarnings().size(), 2u);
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
      // Named twice, its rows were written twice to the per-observation file.
      {"CObs;CObs;", "/predname \"CObs;CObs;\": 'CObs' is named twice, so its observations "
                     "would be checked, and written to the per-observation file, twice; name "
                     "each observed variable once"},
      {"EObs; CObs;EObs ;", "/predname \"EObs; CObs;EObs ;\": 'EObs' is named twice, so its "
                            "observations would be checked, and written to the per-observation "
                            "file, twice; name each observed variable once"},
  };
  for (const auto& c : cases) EXPECT_EQ(PredNameProblem(c.text, kModel), c.problem) << c.text;
  EXPECT_EQ(PredNameProblem("CObs;", PredCkModelNames{}),
            "/predname \"CObs;\": the model has no observed variable 'CObs'; the "
            "model has no observed variables");
}

// A per-variable list has one element for all the observed variables, or
// one for each of them: with any other count the check read the first
// element alone and dropped the others in silence.
TEST(PredCheckOptions, PerVariableListsHaveOneElementOrOneForEach) {
  const struct {
    std::string* option;
    const char* value;
    const char* problem;  // null: none
  } cases[] = {
      {&sPredPI, "5-95;", nullptr},
      {&sPredPI, "5-95;10-90;", nullptr},
      {&sPredPI, "5-95;10-90;1-99;",
       "/pcpi \"5-95;10-90;1-99;\": its 3 elements are neither one for every observed "
       "variable nor one for each of the model's 2 (CObs and EObs), so the check would read "
       "the first alone and drop the others"},
      {&sPredPE, "-;-;5-95;", "/pcpe \"-;-;5-95;\": its 3 elements"},
      {&predBql, "1;0;1;", "/bql \"1;0;1;\": its 3 elements"},
      {&yCat, ";;2 4;", "/ycat \";;2 4;\": its 3 elements"},
      {&predBin, "predkmeans;prednobin;predkmeans;", "/predbin"},
      {&sPCVarX, "t;TAD;DV;", "/predx \"t;TAD;DV;\": its 3 elements"},
      {&sPCVarX, "t", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ResetRunOptions();
    *c.option = c.value;
    const std::string problem = PerVariableListProblem(kModel, 2);
    if (c.problem)
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    else
      EXPECT_EQ(problem, "");
  }
  ResetRunOptions();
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

// The S-PLUS dump on the hand-built fitted run: its structure (components in
// order in both passes, value formats), the standard-error components
// against closed-form truth, the escaping of data texts, and, when R is
// installed, the object R builds from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "output/SplusDump.h"
#include "tests/report/SplusDumpFixture.h"

namespace {

using report_test::FittedRun;
using report_test::Lines;
using report_test::ReadText;

// The component names of the value pass (the lines that open an element of
// the data list, two tabs deep) and of the names vector.
struct Structure {
  // Filled independently by Parse(), so a component written in one pass and forgotten in the other
  // shows up as a difference between the two.
  std::vector<std::string> values, names;
};

// Works on one line at a time, so a name counts only if its text stays on its line. The entries of
// values keep their escapes as written, while those of names are unescaped by SeeString: a
// backslash in a name is doubled in the first and single in the second.
Structure Parse(const std::string& text) {
  Structure s;
  const std::vector<std::string> lines = Lines(text);
  // After two tabs only a comma and a space or the opening quote may follow, so elements of nested
  // lists, three tabs deep, do not match. The inner group steps over escaped quotes, so a name
  // ends at its real closing quote.
  static const std::regex element(R"re(^\t\t(, )?"((?:[^"\\]|\\.)*)" = .*)re");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, element)) s.values.push_back(m[2]);
    if (line.rfind("\t, names = c(", 0) == 0) {
      const char* p = line.c_str() + std::strlen("\t, names = c(");
      std::string name;
      while (SeeString(p, name)) {
        s.names.push_back(name);
        // The result is ignored because no comma follows the last name; the next SeeString then
        // fails and ends the loop.
        SeeChar(p, ',');
      }
    }
  }
  return s;
}

// Gives these tests a suite name of their own; all behaviour comes from FittedRun.
class SplusDump : public FittedRun {};

TEST_F(SplusDump, ComponentsInOrderInBothPasses) {
  Fitted("A1", "B2");
  Dump();
  const std::string text = ReadText("dmp.txt");
  const std::vector<std::string> lines = Lines(text);
  // Fatal, because the indexes below, above all size() - 2, would run outside a shorter vector.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "dmp.txt <- structure(");
  EXPECT_EQ(lines[1], "\t.Data = list(");
  EXPECT_EQ(lines[lines.size() - 2], "\t, class = \"tarvex\"");
  EXPECT_EQ(lines.back(), "\t)");

  const std::vector<std::string> expected = {
      "coefficients", "logLik", "nObs", "nSubj", "nParm", "returnCode",
      "omega", "eta", "eta_shrinkage", "sigma", "method", "stderrSecondary",
      "varFix", "omegaSE", "Covariance", "Correlation", "Inverse", "LLTable",
      "residuals"};
  // Both passes are held against the same list, so a component that is missing, extra or out of
  // place in either one fails.
  const Structure s = Parse(text);
  EXPECT_EQ(s.values, expected);
  EXPECT_EQ(s.names, expected);

  // Values in their formats.
  for (const char* line : {
           "\t\t\t\"fixed\" = c(\"CMultStdev\" = 0.1, \"tvVmax\" = 300, \"tvKm\" = 20, "
           "\"tvV\" = 40, \"tvKa\" = 1.1, \"K12\" = 0.5, \"K21\" = 0.3, \"CEps\" = 0.4)",
           "\t\t\t, \"secondary\" = c(\"S0\" = 0.1, \"VmaxOverKm\" = 15)",
           "\t\t\t, \"central\" = c(\"WT.mean\" = 70.5)",
           "\t\t, \"logLik\" = c(-177.023)", "\t\t, \"nObs\" = c(12)",
           "\t\t, \"nSubj\" = c(2)", "\t\t, \"nParm\" = c(12)",
           "\t\t, \"returnCode\" = c(1)", "\t\t, \"method\" = \"FOCE L-B\"",
           "\t\t, \"stderrSecondary\" = c(0.1, 0.129)"})
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  // The random effects, column by column, three values a line.
  EXPECT_NE(text.find("\t\t\t, \"random\" = list(\"Subject\" = matrix(\n"
                      "\t\t\t\tas.numeric(c(\n"
                      "\t\t\t\t\t 0.1,  0.1,  -0.2\n"
                      "\t\t\t\t\t,  -0.2,  0.05,  0.05\n"
                      "\t\t\t\t\t,  0.15,  0.15\n"
                      "\t\t\t\t\t))\n"
                      "\t\t\t\t, nrow = 2, ncol = 4\n"),
            std::string::npos)
      << text;
  // eta: mean, variance, sd of identical subjects; shrinkage 1 - 0/omega.
  EXPECT_NE(text.find("as.numeric(c(0.1, -0.2, 0.05, 0.15, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1))"),
            std::string::npos);
  // The run has one error term, CEps = 0.4, so sigma is the single cell 0.4 * 0.4 = 0.16.
  EXPECT_NE(text.find("\"sigma\" = matrix(\n\t\t\tas.numeric(c(0.16))\n"), std::string::npos);
}

TEST_F(SplusDump, SigmaWritesEveryCell) {
  // Two error terms 0.1 and 0.2: their squares on the diagonal, 0 elsewhere.
  Fitted("A1", "B2");
  // With Dump(6, 2) the first six parameters count as fixed effects and the next two as error
  // terms, so positions 6 and 7, elsewhere K21 and CEps, supply sigma here.
  params[6] = 0.1;
  params[7] = 0.2;
  Dump(6, 2);
  const std::string text = ReadText("dmp.txt");
  EXPECT_NE(text.find("\"sigma\" = matrix(\n\t\t\tas.numeric(c(0.01, 0, 0, 0.04))\n"
                      "\t\t\t, nrow = 2, ncol = 2\n"),
            std::string::npos)
      << text;
}

TEST_F(SplusDump, CovarianceCorrelationAndInverse) {
  // Parameter 0 is no theta, so its variance is 0: dropped from the inverse,
  // its correlations 0.
  Fitted("A1", "B2");
  iaFixefErr2Theta[0] = -1;
  Dump();
  const std::string text = ReadText("dmp.txt");
  // Reads the numbers of one named matrix back from the text. The 13 is the length of
  // "as.numeric(c(", and the first closing parenthesis after it ends the list, since numbers hold
  // none. A missing name is reported with EXPECT_NE because ASSERT macros cannot be used in a
  // lambda that returns a value.
  auto values = [&](const std::string& name) {
    const size_t at = text.find("\"" + name + "\" = matrix(\n");
    EXPECT_NE(at, std::string::npos) << name;
    const size_t open = text.find("as.numeric(c(", at) + 13;
    const std::string list = text.substr(open, text.find(")", open) - open);
    std::vector<double> v;
    const char* p = list.c_str();
    double x;
    while (SeeNum(p, x, false)) {
      v.push_back(x);
      SeeChar(p, ',');
    }
    return v;
  };
  // Four random effects give 4 * 5 / 2 = 10 omega elements in the lower triangle, so n is 18 and
  // each matrix holds 324 numbers.
  const int n = 7 + 1 + 10;  // 7 fixed effects, 1 error, 10 omega elements
  const std::vector<double> cov = values("Covariance"), cor = values("Correlation"),
                            inv = values("Inverse");
  // The sizes are checked fatally before cells are addressed as row * n + column. The matrices are
  // symmetric, so the order of rows and columns does not matter.
  ASSERT_EQ(cov.size(), size_t(n * n));
  ASSERT_EQ(inv.size(), size_t(n * n));
  // Even the diagonal cell of a parameter without variance is 0, where dividing by its standard
  // error would give no number.
  EXPECT_EQ(cor[0], 0);
  for (int j = 1; j < n; ++j) {
    // Row 0 and column 0 are both looked at in the inverse, so the dropped parameter keeps its
    // place as zeros and the later entries do not shift.
    EXPECT_EQ(cor[j], 0);
    EXPECT_EQ(inv[j], 0);
    EXPECT_EQ(inv[j * n], 0);
  }
  // Entries 1 and 2 form the block [[0.02, 0.003], [0.003, 0.03]].
  const double det = 0.02 * 0.03 - 0.003 * 0.003;
  // The determinant is 0.0006 - 0.000009 = 0.000591, which makes this cell about 50.76 and its
  // neighbour about -5.08. The tolerances are relative because the text holds rounded numbers.
  EXPECT_NEAR(inv[1 * n + 1], 0.03 / det, 1e-6 * 0.03 / det);
  EXPECT_NEAR(inv[1 * n + 2], -0.003 / det, 1e-6 * 0.003 / det);
  // The diagonal of Correlation carries the standard error, here sqrt(0.02) or about 0.141, and
  // not 1. Off the diagonal it is the usual ratio, 0.003 / sqrt(0.0006) or about 0.122.
  EXPECT_NEAR(cor[1 * n + 1], std::sqrt(0.02), 1e-8);
  EXPECT_NEAR(cor[1 * n + 2], 0.003 / std::sqrt(0.02 * 0.03), 1e-8);
  // Entry 3 has no covariance with the others, so its inverse is just the reciprocal of its
  // variance, 25.
  EXPECT_NEAR(inv[3 * n + 3], 1 / 0.04, 1e-6);
  // A row of zeros would make the full matrix singular; leaving it out before inverting is what
  // keeps this message away.
  EXPECT_EQ(text.find("failed to invert"), std::string::npos);
}

TEST_F(SplusDump, BootstrapAndUnusableTablesLeaveComponentsOut) {
  Fitted("A1", "B2");
  iBootSeed = 3;
  Dump();
  Structure s = Parse(ReadText("dmp.txt"));
  // Holds s by reference, so after s is assigned again below the same lambda searches the second
  // dump.
  auto has = [&](const char* n) {
    return std::find(s.values.begin(), s.values.end(), n) != s.values.end();
  };
  EXPECT_FALSE(has("residuals"));
  EXPECT_FALSE(has("omegaSE"));
  for (const char* n : {"varFix", "Covariance", "Correlation", "Inverse", "LLTable"})
    EXPECT_TRUE(has(n)) << n;
  // A component left out must vanish from the names vector too, or R would attach the remaining
  // names to the wrong elements.
  EXPECT_EQ(s.values, s.names);

  // Back to a run without bootstrap, so that the missing omegaSE in the second dump is due to the
  // standard-error table alone.
  iBootSeed = -1;
  tarvex.iStderrMethod = 2;  // a block the framework did not fill
  iMethod = 42;
  Dump();
  const std::string text = ReadText("dmp.txt");
  s = Parse(text);
  for (const char* n : {"varFix", "omegaSE", "Covariance"}) EXPECT_FALSE(has(n)) << n;
  EXPECT_NE(text.find("\"method\" = \"Unknown\""), std::string::npos);
}

TEST(SplusDumpText, MethodNames) {
  const std::pair<int, const char*> cases[] = {
      {1, "ZUDOD"}, {2, "IT2S-EM"}, {3, "FOCE L-B"}, {4, "FO"}, {5, "FOCE-ELS"},
      {6, "Naive Pooled"}, {7, "SAEM"}, {8, "FOCE NM"}, {9, "FO NM"},
      {100, "MCMC"}, {42, "Unknown"}, {0, "Unknown"}};
  // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
  for (const auto& c : cases) EXPECT_STREQ(splus_dump::MethodName(c.first), c.second);
}

// Line ends and tabs become two-character escapes, so a text with line breaks still takes one line
// of the dump.
TEST(SplusDumpText, FixupEscapesForAnRStringLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"ID_17", "ID_17"},
      {"a\"b", "a\\\"b"},
      {"a'b", "a\\'b"},
      {".\\test.mdl", ".\\\\test.mdl"},
      {"x\r\n\ty", "x\\r\\n\\ty"},
      {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(FixupStringForSPlus(c.first.c_str()), c.second);
  // Longer than any fixed buffer: nothing is cut.
  const std::string longText(10000, '"');
  // Each of the 10000 quotes gains a backslash, hence 20000 characters.
  EXPECT_EQ(std::string(FixupStringForSPlus(longText.c_str())).size(), 20000u);
}

// The C library prints these values as "nan" and "inf", which R does not read as numbers. Finite
// values keep the width of the given format: 0.5 in "%9.8g" is padded to nine characters.
TEST(SplusDumpText, NonFiniteNumbersAsR) {
  EXPECT_EQ(splus_dump::Num("%.15g", std::nan("")), "NA");
  EXPECT_EQ(splus_dump::Num("%g", HUGE_VAL), "Inf");
  EXPECT_EQ(splus_dump::Num("%g", -HUGE_VAL), "-Inf");
  EXPECT_EQ(splus_dump::Num("%9.8g", 0.5), "      0.5");
}

// The second id, left unescaped, would close the string and the vector around it, and the rest
// would be read by R as a call.
TEST_F(SplusDump, DataTextsCannotBreakOutOfTheirStrings) {
  // Ids, the model text's name and its lines are data: quoted and escaped.
  Fitted("B\\2", "x\"); system(\"true");
  tarvex.sModelTextFile = ".\\test.mdl";  // a backslash in a POSIX file name
  {
    // The inner block closes the stream, so the model text is on disk before Dump() runs.
    std::ofstream m(".\\test.mdl");
    m << "test() {\n  C = A / V # \"conc\" \\ here\n\n}\n";
  }
  // A path with a space and a slash is no plain R name, so the assignment target must be in
  // backquotes; "dmp.txt" in the first test needs none.
  tarvex.sSplusFile = "results dir/dmp.txt";
  std::filesystem::create_directories("results dir");
  Dump();
  const std::string text = ReadText("results dir/dmp.txt");
  EXPECT_EQ(Lines(text)[0], "`results dir/dmp.txt` <- structure(");
  EXPECT_NE(text.find("as.character(c( \"B\\\\2\", \"x\\\"); system(\\\"true\"))"),
            std::string::npos);
  EXPECT_NE(text.find("\t\t, \".\\\\test.mdl\" = as.character(c(\n"
                      "\t\t\t  \"test() {\"\n"
                      "\t\t\t, \"  C = A / V # \\\"conc\\\" \\\\ here\"\n"
                      "\t\t\t, \"\"\n"
                      "\t\t\t, \"}\"\n"
                      "\t\t\t))\n"),
            std::string::npos)
      << text;
  // Looks at names and not at values, since only names has the escapes removed and can be compared
  // with the file name itself.
  const Structure s = Parse(text);
  ASSERT_FALSE(s.names.empty());
  EXPECT_EQ(s.names.back(), ".\\test.mdl");
  // tarvex is global and outlives this test, so the changed file names are put back.
  tarvex.sSplusFile = "dmp.txt";
  tarvex.sModelTextFile = "./test.mdl";
}

}  // namespace

// The text report on a small run written by hand: the two reference
// subjects with standard errors of the sandwich kind, so that every section
// of an estimation run appears, in order and in its format; then the
// bootstrap form, the files written beside the report and the conditions
// that leave sections out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "data/TextScan.h"
#include "driver/BuildStamp.h"
#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "output/TextReportParts.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::Lines;
using report_test::OutputRun;
using report_test::ReadText;

class TextReport : public OutputRun {
 protected:
  // A fitted run as the driver leaves it before the writers: results,
  // counts, centring values, omega and a standard-error table whose block 1
  // (sandwich) holds the covariance of the estimates.
  void Fitted(const std::string& id0, const std::string& id1) {
    UseReferenceSubjects(id0, id1);
    // The engine has run every subject: the model holds their covariates.
    for (int i = 0; i < 2; ++i) {
      setisub_(&i);
      RUNSUBJ();
    }
    iEngineReturnCode = 1;
    dLLLaplace = -177.02345678;
    dEpsShrinkage = 0.123456;
    tarvex.cvMeanNames = {"WT"};
    tarvex.cvMeans = {70.5};
    tarvex.cvMedianNames = {"AGE"};
    tarvex.cvMedians = {41};
    const double om[4] = {0.09, 0.04, 0.04, 0.16};
    for (int i = 0; i < 16; ++i) omega5[i] = omega5cholUL[i] = 0;
    for (int i = 0; i < 4; ++i) {
      omega5[i * 5] = om[i];
      omega5cholUL[i * 5] = std::sqrt(om[i]);
    }
    tarvex.iStderrDiff = 1;
    tarvex.iStderrMethod = 1;
    const int np = kNPack;
    tables.assign(3 * np * np, 0.0);
    tables[0] = 5;  // block 0 holds something else: never read
    auto cov = [&](int r, int c) -> double& { return tables[np * np + r + c * np]; };
    for (int i = 0; i < 8; ++i) cov(i, i) = 0.01 * (i + 1);
    cov(1, 2) = cov(2, 1) = 0.003;
    for (int k = 0; k < 4; ++k) cov(8 + k, 8 + k) = 0.0001 * (k + 2) * (k + 2);
    EngineStateForOmega(1);
    auto& internal = standarderrorvariables.sandcovparam_int;
    internal.create("sandcovparam_int", np, np);
    // The accessor bounds its reads by the Hessian covariance's size.
    standarderrorvariables.hesscovparam_int.create("hesscovparam_int", np, np);
    for (int k = 0; k < 4; ++k) internal(9 + k, 9 + k) = 1e-4 * (k + 1);
  }

  void Write() {
    TarvexOptimization writer(tarvex, tarvex);
    writer.OutputEstimates(7, 4, 1, tables);
  }

  std::vector<double> tables;
};

std::string Banner() {
  int used = -1;
  getodelevelused_(&used);
  return std::string("# TARVEX7 built ") + sGlobalDate + ", " + sGlobalTime +
         " \n# ODE level: requested, used = 10, " + std::to_string(used) +
         "\n# ODE levels: 7=non-stiff (DOPRI5), 6=matexp, 5=LSODA(ana jac), "
         "4=LSODA(num jac), 3=non-stiff (DVERK), 2=stiff(ana jac), "
         "1=stiff(num jac), 0=none\n";
}

// Everything before the residual table, for the run of Fitted().
const char* const kFittedBody =
    "# predictive check seed = 1\n"
    "ReturnCode = 1\n"
    "LogLikelihood =   -177.02346\n"
    "EpsShrinkage =      0.12346\n"
    "NParm = 12\n"
    "NObs = 12\n"
    "NSub = 2\n"
    "\n"
    "fixed effects theta[0] to theta[6] (started from the model's values or /fixef), "
    "residual error theta[7] (started from the model's values)\n"
    "\ttheta[0] = 0.1 \t# CMultStdev\n"
    "\ttheta[1] = 300 \t# tvVmax mg/h\n"
    "\ttheta[2] = 20 \t# tvKm mg/L\n"
    "\ttheta[3] = 40 \t# tvV L\n"
    "\ttheta[4] = 1.1 \t# tvKa 1/h\n"
    "\ttheta[5] = 0.5 \t# K12 1/h\n"
    "\ttheta[6] = 0.3 \t# K21 1/h\n"
    "\ttheta[7] = 0.4 \t# CEps\n"
    "\n"
    "Centering value for covariates\n"
    "\tWT mean = 70.5\n"
    "\tAGE median = 41\n"
    "\n"
    "varFix   #CMultStdev\t   tvVmax\t     tvKm\t      tvV\t     tvKa\t      K12\t      K21\t     CEps\t\n"
    "           0.01\t\n"
    "           0\t0.02\t\n"
    "           0\t0.003\t0.03\t\n"
    "           0\t0\t0\t0.04\t\n"
    "           0\t0\t0\t0\t0.05\t\n"
    "           0\t0\t0\t0\t0\t0.06\t\n"
    "           0\t0\t0\t0\t0\t0\t0.07\t\n"
    "           0\t0\t0\t0\t0\t0\t0\t0.08\t\n"
    "\n"
    "eigenvalues \n"
    "\t     0.01\n"
    "\t 0.019169\n"
    "\t 0.030831\n"
    "\t     0.04\n"
    "\t     0.05\n"
    "\t     0.06\n"
    "\t     0.07\n"
    "\n"
    "condition =   2.64575\n"
    "\n"
    "secondary\n"
    "\t0.1 \t# S0\n"
    "\t15 \t# VmaxOverKm\n"
    "\n"
    "stderrSecondary\n"
    "\t@0.1 \t# S0\n"                // @: compared as a number
    "\t@0.129228479833201 \t# VmaxOverKm\n"
    "\n"
    "omega5   #    nVmax\t       nV\t      nKm\t      nKa\t\n"
    "                0.09\t\n"
    "                   0\t     0.04\t\n"
    "                   0\t        0\t     0.04\t\n"
    "                   0\t        0\t        0\t     0.16\t\n"
    "\n"
    "omega5chol #    nVmax\t       nV\t      nKm\t      nKa\t\n"
    "                 0.3\t\n"
    "                   0\t      0.2\t\n"
    "                   0\t        0\t      0.2\t\n"
    "                   0\t        0\t        0\t      0.4\t\n"
    "\n"
    "stdOmega5 #    nVmax\t       nV\t      nKm\t      nKa\t\n"
    "                0.02\t\n"
    "                   0\t     0.03\t\n"
    "                   0\t        0\t     0.04\t\n"
    "                   0\t        0\t        0\t     0.05\t\n"
    "\n"
    "varOmega5Chol #    nVmax\t       nV\t      nKm\t      nKa\t\n"
    "              0.0001\t\n"
    "                   0\t   0.0002\t\n"
    "                   0\t        0\t   0.0003\t\n"
    "                   0\t        0\t        0\t   0.0004\t\n"
    "\n"
    "id1 = \"\"\n"
    "    id2 = \"\"\n"
    "        id3 = \"\"\n"
    "            id4 = \"\"\n"
    "                id5 = \"A1\"\n"
    "                    eta5[0] = 0.1\n"
    "                    eta5[1] = -0.2\n"
    "                    eta5[2] = 0.05\n"
    "                    eta5[3] = 0.15\n"
    "                id5 = \"B2\"\n"
    "                    eta5[0] = 0.1\n"
    "                    eta5[1] = -0.2\n"
    "                    eta5[2] = 0.05\n"
    "                    eta5[3] = 0.15\n";

// Compares line by line; an expected line whose text holds "@" compares
// the number after it within 1e-7 relative and the rest exactly.
void ExpectLines(const std::vector<std::string>& got,
                 const std::vector<std::string>& expected) {
  ASSERT_GE(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& e = expected[i];
    const size_t at = e.find('@');
    if (at == std::string::npos) {
      EXPECT_EQ(got[i], e) << "line " << i + 1;
      continue;
    }
    size_t used = 0;
    const double want = std::stod(e.substr(at + 1), &used);
    size_t gotUsed = 0;
    const double value = std::stod(got[i].substr(at), &gotUsed);
    EXPECT_NEAR(value, want, 1e-7 * std::fabs(want)) << "line " << i + 1;
    EXPECT_EQ(got[i].substr(0, at), e.substr(0, at)) << "line " << i + 1;
    EXPECT_EQ(got[i].substr(at + gotUsed), e.substr(at + 1 + used)) << "line " << i + 1;
  }
}

TEST_F(TextReport, EverySectionInOrderAndFormat) {
  Fitted("A1", "B2");
  Write();
  const std::vector<std::string> got = Lines(ReadText("out.txt"));
  const std::vector<std::string> head = Lines(Banner() + kFittedBody);
  ExpectLines(got, head);

  // The residual table: header, then one row per observation.
  size_t r = head.size();
  ASSERT_EQ(got.size(), r + 1 + 12 + 3);
  EXPECT_EQ(got[r], "residuals");
  EXPECT_EQ(got[r + 1],
            "  ID1  ID2  ID3  ID4  ID5\t     IVAR\t      TAD\t     PRED\t    IPRED\t"
            "       DV\t     IRES\t   PREDSE\t   Weight\t    IWRES\t     WRES\t    CWRES\t"
            "   PCWRES\tCdfPCWRES\t    CdfDV\t  ObsName\tWhichDose\tWhichReset");
  const std::vector<estim_test::RefObs> obs = [&] {
    auto all = ref.at(1);
    all.insert(all.end(), ref.at(2).begin(), ref.at(2).end());
    return all;
  }();
  for (size_t j = 0; j < 12; ++j) {
    SCOPED_TRACE(j);
    std::vector<std::string> f;
    std::stringstream s(got[r + 2 + j]);
    std::string field;
    while (std::getline(s, field, '\t')) f.push_back(field);
    ASSERT_EQ(f.size(), 18u);
    EXPECT_EQ(f[0], std::string("   \"\"   \"\"   \"\"   \"\" ") + (j < 7 ? "\"A1\"" : "\"B2\""));
    char t[64];
    std::snprintf(t, sizeof t, "%.15g", obs[j].t);
    EXPECT_EQ(f[1], t);  // IVAR
    std::snprintf(t, sizeof t, "%.15g", obs[j].y);
    EXPECT_EQ(f[5], t);  // DV
    std::snprintf(t, sizeof t, "%.15g", j >= 7 && obs[j].t > 6 ? obs[j].t - 6 : obs[j].t);
    EXPECT_EQ(f[2], t);  // TAD
    EXPECT_EQ(f[4].size(), 9u);  // IPRED, %9.6g
    EXPECT_NEAR(std::stod(f[4]), obs[j].pred, 1e-5 * obs[j].pred);
    EXPECT_NEAR(std::stod(f[6]), obs[j].y - obs[j].pred, 1e-5);  // IRES
    std::snprintf(t, sizeof t, "%9.6g", MISSING_VALUE);
    EXPECT_EQ(f[7], t);  // no framework value
    EXPECT_EQ(f[15], "\"CObs(mg/L)\"");
    EXPECT_EQ(f[16], j >= 7 && obs[j].t > 6 ? "        2" : "        1");
    EXPECT_EQ(f[17], "        0");
  }
  EXPECT_EQ(got[r + 14], "# covariate means");
  EXPECT_EQ(got[r + 15], "# mean(WT) =        70");
  EXPECT_EQ(got.size(), r + 16);

  // The random-effect file of the same pass.
  EXPECT_EQ(ReadText("IdEta.txt"),
            "\"\", \"\", \"\", \"\", \"A1\", \"nVmax\", 0.1 \n"
            "\"\", \"\", \"\", \"\", \"A1\", \"nV\", -0.2 \n"
            "\"\", \"\", \"\", \"\", \"A1\", \"nKm\", 0.05 \n"
            "\"\", \"\", \"\", \"\", \"A1\", \"nKa\", 0.15 \n"
            "\"\", \"\", \"\", \"\", \"B2\", \"nVmax\", 0.1 \n"
            "\"\", \"\", \"\", \"\", \"B2\", \"nV\", -0.2 \n"
            "\"\", \"\", \"\", \"\", \"B2\", \"nKm\", 0.05 \n"
            "\"\", \"\", \"\", \"\", \"B2\", \"nKa\", 0.15 \n");
  EXPECT_FALSE(std::filesystem::exists("BootSubj.csv"));
  ASSERT_EQ(secondaryStderr.size(), 2u);
  EXPECT_NEAR(secondaryStderr[1], 0.129228479833201, 1e-7);
}

TEST_F(TextReport, BootstrapReplicatesAppendTheirSubjects) {
  Fitted("Q\"1", "Q\\2");
  iBootSeed = 5;  // after the records were built: no resampling here
  iBootSamp = 2;
  iBootTry = 3;
  subjects[0].index = 1;
  subjects[1].index = 1;  // subject 1 drawn twice
  Write();
  // BootSubj.csv is left to the writer of the bootstrap records, which
  // extends it after them.
  EXPECT_FALSE(std::filesystem::exists("BootSubj.csv"));
  text_report::Context context;
  context.state = &tarvex;
  text_report::WriteBootSubj(context);
  const std::string text = ReadText("out.txt");
  const std::vector<std::string> got = Lines(text);
  EXPECT_EQ(got[3], "# bootstrap seed = 5");
  EXPECT_EQ(got[4], "# predictive check seed = 1");
  for (const char* absent : {"varFix", "eigenvalues", "stderrSecondary", "stdOmega5",
                             "varOmega5Chol", "id1 =", "eta5[", "residuals"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  for (const char* present : {"\nsecondary\n", "\nomega5   #", "\nomega5chol #"})
    EXPECT_NE(text.find(present), std::string::npos) << present;
  EXPECT_NE(text.find("\n# Bootstrap index set (1st subject is subject 0) = 1 1\n"
                      "# covariate means\n"),
            std::string::npos);
  EXPECT_TRUE(secondaryStderr.empty());

  Write();  // a second replicate in the same directory
  text_report::WriteBootSubj(context);
  // CSV quoting: a double quote inside is doubled, a backslash is a backslash.
  const char* const block =
      "2,3,\"\",\"\",\"\",\"\",\"Q\"\"1\"\n"
      "2,3,\"\",\"\",\"\",\"\",\"Q\\2\"\n";
  EXPECT_EQ(ReadText("BootSubj.csv"),
            std::string("\"Samp\",\"Try\",\"Id1\",\"Id2\",\"Id3\",\"Id4\",\"Id5\"\n") +
                block + block);
}

TEST_F(TextReport, IdEtaIdsReadBackExactly) {
  // Ids holding a double quote and a backslash are escaped, so the quoted
  // fields read back (a backslash takes the next character) as they were.
  Fitted("Q\"1", "Q\\2");
  Write();
  FILE* f = std::fopen("IdEta.txt", "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  int n = 0;
  while (std::fgets(line, sizeof line, f)) {
    const char* p = line;
    std::string fields[6];
    for (std::string& field : fields) {
      ASSERT_TRUE(SeeString(p, field)) << line;
      SeeChar(p, ',');
    }
    double value = 0;
    ASSERT_TRUE(SeeNum(p, value, false));
    EXPECT_EQ(fields[4], n < 4 ? "Q\"1" : "Q\\2");
    EXPECT_EQ(fields[5], text_report::Ranef5Name(n % 4));
    EXPECT_EQ(value, estim_test::kRefEta[n % 4]);
    ++n;
  }
  std::fclose(f);
  EXPECT_EQ(n, 8);
}

TEST_F(TextReport, RandomEffectsThatAreNotFiniteReadBackAndKeepLaterSubjects) {
  // The first subject's first random effect is not a number, its second
  // infinite: "IdEta.txt" holds them as "%.15g" prints them, and the tables
  // read from it still pair every effect of both subjects.
  Fitted("A1", "B2");
  text_report::Context c;
  c.state = &tarvex;
  std::vector<double> etas(8, 0.5);
  etas[0] = std::numeric_limits<double>::quiet_NaN();
  etas[1] = -std::numeric_limits<double>::infinity();
  text_report::WriteIdEta(c, etas);
  TarvexOptimization writer(tarvex, tarvex);
  testing::internal::CaptureStderr();
  writer.OutputEtaEtaTable();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no line left out
  const std::vector<std::string> lines = Lines(ReadText("EtaEta.txt"));
  ASSERT_EQ(lines.size(), 2u * 4 * 3);
  EXPECT_EQ(lines[0], "\"\",\"\",\"\",\"\",\"A1\",\"nVmax\",\"nV\",nan,-inf");
  EXPECT_EQ(lines[12].substr(0, 24), "\"\",\"\",\"\",\"\",\"B2\",\"nVmax\"");
}

TEST_F(TextReport, ResidualsThatAreNotFiniteAreExplainedColumnByColumn) {
  Fitted("A1", "B2");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Subject A1 has 2 observations, B2 has 3.
  const std::vector<int> counts = {2, 3};
  const std::vector<double> fine = {1, 2, 3, 4, 5};
  const std::vector<double> wres = {1, 2, nan, -inf, 5};
  const std::vector<double> pcwres(5, nan);
  const int saved = global_variables.nrep_pcwres;
  struct Case {
    int nrep;
    std::string reason;
  } cases[] = {
      {2, "/xpcwresnrep 2 gives too few simulations for a subject with 3 observations"},
      {50, "the simulated covariance of the subject's observations is not positive definite"},
  };
  for (const Case& c : cases) {
    global_variables.nrep_pcwres = c.nrep;
    testing::internal::CaptureStderr();
    text_report::ExplainNonFiniteResiduals(
        "r.txt", counts, {{"IWRES", &fine}, {"WRES", &wres}, {"PCWRES", &pcwres}});
    const std::vector<std::string> err = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(err.size(), 2u);
    EXPECT_EQ(err[0].rfind("Warning: \"r.txt\": WRES is not a finite number for 2 of 5 "
                           "observations (1 subject, the first \"B2\"): the first-order "
                           "linearisation at zero random effects",
                           0),
              0u)
        << err[0];
    EXPECT_EQ(err[1].rfind("Warning: \"r.txt\": PCWRES is not a finite number for 5 of 5 "
                           "observations (2 subjects, the first \"A1\"): " + c.reason,
                           0),
              0u)
        << err[1];
  }
  global_variables.nrep_pcwres = saved;
}

TEST_F(TextReport, ConditionsThatLeaveSectionsOut) {
  Fitted("A1", "B2");
  // One subject: no omega blocks; a shrinkage that is not a number: NA.
  tarvex.nSubjCounted = 1;
  dEpsShrinkage = std::numeric_limits<double>::quiet_NaN();
  reportModel.nSecondary = 0;
  reportModel.nCVMean = 0;
  Write();
  std::string text = ReadText("out.txt");
  EXPECT_NE(text.find("\nEpsShrinkage = NA\n"), std::string::npos);
  for (const char* absent : {"omega5", "stdOmega5", "secondary", "# covariate means"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("\nvarFix "), std::string::npos);

  // A table of another kind than the one filled: no standard-error sections.
  tarvex.nSubjCounted = 2;
  tarvex.iStderrMethod = 2;
  Write();
  text = ReadText("out.txt");
  for (const char* absent : {"varFix", "eigenvalues", "stdOmega5", "varOmega5Chol"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("\nomega5   #"), std::string::npos);

  // No report file name: nothing at all, the store as it was.
  secondaryStderr = {7};
  std::filesystem::remove("IdEta.txt");
  std::filesystem::remove("out.txt");
  tarvex.sOutFile = "";
  Write();
  EXPECT_FALSE(std::filesystem::exists("IdEta.txt"));
  EXPECT_EQ(secondaryStderr, std::vector<double>{7});
}

TEST_F(TextReport, MovedErrorTermTakesOverTheUnchangedOnesVariance) {
  // Treat K21 and CEps as the two residual-error terms: CEps keeps its
  // initial value and has variance 0.5, K21 moved to 0.2 with variance 0.
  Fitted("A1", "B2");
  std::vector<double> initial(8);
  GetFixefErrorInitial(initial.data());
  ASSERT_NE(initial[6], 0.2);
  params[6] = 0.2;
  params[7] = initial[7];
  const int np = kNPack;
  tables[np * np + 6 + 6 * np] = 0;
  tables[np * np + 7 + 7 * np] = 0.5;
  TarvexOptimization writer(tarvex, tarvex);
  writer.OutputEstimates(6, 4, 2, tables);
  const std::string text = ReadText("out.txt");
  EXPECT_NE(text.find("           0\t0\t0\t0\t0\t0\t0.02\t\n"
                      "           0\t0\t0\t0\t0\t0\t0\t0\t\n"),
            std::string::npos)
      << text;
}

TEST(TextReportCondition, SquareRootOfTheEigenvalueRatio) {
  struct Case {
    std::vector<double> ascending;
    bool written;
    double value;
  } cases[] = {
      {{0, 0, 4}, false, 0},         // only the largest is positive
      {{0, 1, 4}, true, 2},          // sqrt(4 / 1)
      {{4, 64}, true, 4},            // sqrt(64 / 4), not sqrt(64) / 4
      {{-1, -0.5}, false, 0},        // none positive
      {{-2, 1e-3, 9e-3}, true, 3},   // from the first positive one
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(text_report::ConditionNumber(c.ascending, v), c.written);
    if (c.written) {
      EXPECT_NEAR(v, c.value, 1e-12);
    }
  }
}

}  // namespace

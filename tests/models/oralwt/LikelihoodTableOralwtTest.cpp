// The per-subject log-likelihoods on oralwt, whose residual deviation grows
// with the prediction (CMultStdev): the dump's LLTable and LLbysub.dat sum
// to the report's LogLikelihood for each method. Method 3's used to hold
// the FOCE-ELS terms of its final eta pass, not its own Lindstrom-Bates
// terms: -139.52513 against the report's -138.32992 at its optimum.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The sum of the second column of LLbysub.dat (each subject's -LL); NaN
// without the file.
double LLbySubSum(const datatest::TempDir& dir) {
  std::FILE* f = std::fopen(dir.Path("LLbysub.dat").c_str(), "r");
  if (f == nullptr) return NAN;
  double sum = 0, v = 0;
  int subject = 0;
  while (std::fscanf(f, "%d %lf", &subject, &v) == 2) sum += v;
  std::fclose(f);
  return sum;
}

TEST(LikelihoodTableOralwt, SumsToTheReportedLikelihood) {
  struct Case {
    const char* options;
    bool llbysub;  // the method writes LLbysub.dat
  } const cases[] = {{"/m 3 /n 0", true}, {"/m 3 /n 5", true}, {"/m 2 /n 5", false},
                     {"/m 4 /n 5", false}, {"/m 5 /n 5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const double ll = NumberAfter(ReadAll(dir.Path("out.txt")), "LogLikelihood = ");
    const std::vector<double> table = DumpLLTable(ReadAll(dir.Path("dmp.txt")));
    ASSERT_EQ(table.size(), 60u);
    double sum = 0;
    for (double v : table) sum += v;
    // 5 decimals in the report, 8 significant digits per subject.
    EXPECT_NEAR(sum, ll, 5e-5);
    if (c.llbysub) {
      EXPECT_NEAR(-LLbySubSum(dir), ll, 5e-5);
    }
  }
}

}  // namespace

// Method 3 stopped on request after a finished iteration, on oralwt: under
// its combined error model the total of an eta pass (the value a stopped
// fit's points were judged by) lies about 1.2 to 1.8 above the
// Lindstrom-Bates objective at the same point and etas. The report must give
// the latter, the sum of the subjects' terms that LLbysub.dat and the dump's
// LLTable list; it gave the pass's total (168.40 against 166.60 when stopped
// in the second iteration).
#include <cmath>
#include <string>

#include "tests/models/StoppedRunSupport.h"

using namespace refmodel;

namespace {

TEST(StopRequestOralwt, AStoppedFoceReportsTheSumOfItsSubjectsTerms) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  for (int iteration : {2, 4}) {
    SCOPED_TRACE(iteration);
    const StoppedRun r = RunWithStop({"/m", "3", "/n", "50"}, engine7foce, 50, 1, iteration);
    const std::string& out = r.run.run.out;
    EXPECT_EQ(r.exitcode, 6) << out;
    EXPECT_NE(out.find("Stop request seen in iteration " + std::to_string(iteration)),
              std::string::npos)
        << out;
    const double ll = NumberAfter(out, "RESULT final LL ");
    const double table = NumberAfter(out, "RESULT subject -LL sum ");
    const int subjects = r.llbysubcount;
    const double file = r.llbysubsum;
    ASSERT_TRUE(std::isfinite(ll) && std::isfinite(table)) << out;
    ASSERT_EQ(subjects, 60);
    EXPECT_NEAR(ll, -table, 1e-9 * std::fabs(ll));
    // Six decimals a subject.
    EXPECT_NEAR(ll, -file, subjects * 5e-7);
  }
}

}  // namespace

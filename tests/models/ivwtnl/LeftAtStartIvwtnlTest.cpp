// A covariate effect that the C matrix does not carry, on data where the
// covariate has one value throughout (ivwt's data with every weight 70 kg,
// so that log(WT/70) is 0 and -LL does not depend on dlCldlWT at all). The
// check of each method's end finds -LL flat along dlCldlWT and the fit not
// converged; it once said the theta "ran off to where the objective no
// longer depends on it", though no fit moved it from its start. It now says
// that the fit left it at its start, where the data do not inform it, and
// what to do.
#include <gtest/gtest.h>

#include <string>

#include "tests/models/ReportedFit.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

TEST(LeftAtStartIvwtnl, EveryMethodSaysTheDataDoNotInformTheTheta) {
  for (const char* method : {"2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(std::string("method ") + method);
    const refmodel::ReportedFit f =
        refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, method, "data.csv", {});
    ASSERT_EQ(f.run.status, 0) << f.run.err;
    EXPECT_EQ(f.code, 9);
    const std::string& err = f.run.err;
    EXPECT_NE(err.find("(ReturnCode = 9) in dlCldlWT: -LL changes by no more than 0.01 when "
                       "it moves from 0.5"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("the fit left it at its start, where the objective does not depend on "
                       "it, so the data do not inform it there (it acts through a covariate "
                       "with one value throughout"),
              std::string::npos)
        << err;
    // Method 6 names the units of the data instead, its own advice for every
    // plateau.
    if (std::string(method) != "6")
      EXPECT_NE(err.find("hold it at a value (low, init and high the same in /fixef), or leave "
                         "it out of the model for these data."),
                std::string::npos)
          << err;
    EXPECT_EQ(err.find("ran off"), std::string::npos) << err;
  }
}

}  // namespace

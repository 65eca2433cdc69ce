// The regression and the predicted means refuse, with a message and the
// engine's model exception, what would make the model or a caller's
// coefficient table write or read past its storage: C matrix sizes other
// than the model's, more thetas or C columns than the coefficient table of
// the sampling engines holds, and a random effect mapped outside the C rows.
// The model of this build has a 7 x 7 C matrix (4 base rows, 3 extra).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

class MuReferencingChecks : public samplingtest::SmallRun {
 protected:
  // Runs both routines with the sizes and map; the texts of their refusals.
  std::vector<std::string> Run(int nbase, int nextra, int ncol, std::vector<int> map) {
    std::vector<std::string> texts;
    std::vector<double> atb(1001, 0.0), means(4 * 3, 0.0);
    int nparam = 12, maxiter = 0;
    std::vector<int> islog(1001, 0);
    for (int which = 0; which < 2; ++which) {
      testing::internal::CaptureStdout();
      try {
        if (which == 0)
          lrtheta(&nparam, atb.data(), means.data(), &maxiter, islog.data(), &nbase, &nextra,
                  &ncol, map.data());
        else {
          int s = 1;
          predetamu(&s, atb.data(), &nbase, &nextra, &ncol, map.data());
        }
        texts.push_back("");
      } catch (CModelException* e) {
        texts.push_back(testing::internal::GetCapturedStdout());
        (void)e;  // the exception object ends the process in a run; leaked here
        continue;
      }
      testing::internal::GetCapturedStdout();
    }
    return texts;
  }
};

TEST_F(MuReferencingChecks, RefusalsNameTheFault) {
  Make(4, 8, {2, 2, 2});
  struct Case {
    const char* name;
    int nbase, nextra, ncol, ntheta;
    std::vector<int> map;
    const char* words;
  };
  const Case cases[] = {
      {"fewer columns than the model fills", 4, 3, 6, 8, {1, 2, 3, 4}, "differ from the model"},
      {"other rows than the model's", 4, 2, 7, 8, {1, 2, 3, 4}, "differ from the model"},
      {"more thetas than the table holds", 4, 3, 7, 1001, {1, 2, 3, 4}, "at most 1000"},
      {"a map beyond the random effects", 4, 3, 7, 8, {1, 2, 3, 5}, "C row 5"},
      {"a negative map entry", 4, 3, 7, 8, {1, -1, 3, 4}, "C row -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    global_variables.ntheta = c.ntheta;
    const std::vector<std::string> texts = Run(c.nbase, c.nextra, c.ncol, c.map);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("lrtheta:"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("predetamu:"), std::string::npos) << texts[1];
    for (const std::string& t : texts) EXPECT_NE(t.find(c.words), std::string::npos) << t;
    EXPECT_NE(LogText().find(c.words), std::string::npos);
  }
  global_variables.ntheta = 8;
}

}  // namespace

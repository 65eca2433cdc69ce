// Each subject's -LL in the dump's "LLTable" against R at the model's initial
// estimates (/n 0), for the two methods whose table once held something else:
// the naive pooled method (every random effect 0: the subject's sum of normal
// log densities) and FO (the model linearised in the random effects at 0:
// one multivariate normal density per subject). reference.R computes both
// from SSfol and its analytic gradient.
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(LikelihoodTableTheoph, SubjectsAgreeWithRForNaivePooledAndFo) {
  const Reference ref;
  // The naive pooled value is exact to the dump's 8 digits; FO's
  // linearisation takes forward differences in the random effects, which
  // move a subject's value by up to 7e-5.
  struct Case {
    const char* options;
    const char* key;
    double tolerance;
  } const cases[] = {
      {"/m 6 /n 0", "np_start_subject_minusll", 2e-6},
      {"/m 4 /n 0", "fo_start_subject_minusll", 2e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    EXPECT_NE(dump.find("id = as.character(c( \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", "
                        "\"8\", \"9\", \"10\", \"11\", \"12\"))"),
              std::string::npos);  // the order of reference.txt's subjects
    const std::vector<double> table = DumpLLTable(dump);
    const std::vector<double>& expected = ref[c.key];
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t s = 0; s < table.size(); ++s)
      EXPECT_NEAR(-table[s], expected[s], c.tolerance) << "subject " << s + 1;
  }
}

}  // namespace

// A user's model with a covariance of omega frozen (it2sheld: the pkpd
// reference model with the covariance of nlCl and nlV held at 0.02, and a
// third random effect nlEC50). The frozen element is held, not estimated,
// so the packed parameters carry the variances of nlCl, nlV and nlEC50
// alone; their names in the standard-error tables (and in every warning
// that names a packed parameter) were shifted by one from the second on,
// the frozen covariance's name ("nlClnlV") standing for nlV's variance and
// nlV's for nlEC50's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

TEST(FrozenOmegaNames, PackedElementsOfOmegaCarryTheirOwnNames) {
  datatest::TempDir dir;
  const childprocess::Outcome run = childprocess::Run(
      dir.path(), {TARVEX_MODEL_EXE, "/m", "3", "/n", "0", "/xstderr", "1",
                   kModelDir + "/cols.txt", kModelDir + "/data.csv", "out.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The rows of omega's packed elements (after the nine thetas) in the
  // engine log's two standard-error tables, internal and external.
  std::istringstream log(testtext::ReadAll(dir.Path("tarvex7engine.log")));
  std::string line, names;
  while (std::getline(log, line)) {
    std::istringstream row(line);
    int index = 0;
    std::string name;
    if (row >> index >> name && index >= 10 && index <= 12 && name.compare(0, 2, "nl") == 0)
      names += name + " ";
  }
  EXPECT_EQ(names, "nlCl nlV nlEC50 nlCl nlV nlEC50 ");
}

}  // namespace

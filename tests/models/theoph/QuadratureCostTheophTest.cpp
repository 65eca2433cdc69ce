// Adaptive quadrature's cost said at the start of method 5: the points per
// subject, nodes to the power of the random effects (theoph has two), in the
// engine log and on the console, and a warning past 1000 points.
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

TEST(QuadratureCostTheoph, PointsPerSubjectAreStatedAndManyAreWarned) {
  struct Case {
    int nodes;
    long long points;
    bool warned;
  };
  for (const Case c : {Case{3, 9, false}, Case{31, 961, false}, Case{32, 1024, true}}) {
    SCOPED_TRACE(c.nodes);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, "/m 5 /n 0 /xnorderagq " + std::to_string(c.nodes));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NumberAfter(run.out, "Quadrature points per subject ="), double(c.points));
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    EXPECT_NE(log.find(" Quadrature points per subject = " + std::to_string(c.points) + " (" +
                       std::to_string(c.nodes) + " nodes to the power of 2 random effects)"),
              std::string::npos)
        << log;
    const std::string warning = "Warning: adaptive quadrature with /xnorderagq " +
                                std::to_string(c.nodes) + " and 2 random effects integrates "
                                "each subject's likelihood over " +
                                std::to_string(c.nodes) + "^2 = " + std::to_string(c.points) +
                                " points";
    EXPECT_EQ(run.err.find(warning) != std::string::npos, c.warned) << run.err;
  }
}

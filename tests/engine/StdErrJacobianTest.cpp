// The Jacobian of omega's packed elements with respect to its Cholesky
// factor's, against central differences of the map L -> L L', and its use
// on covariances.
#include <cmath>
#include <map>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

using PackedIndex = std::map<std::pair<int, int>, int>;

// The external omega entries of a packed factor: the test's own map.
std::vector<double> OmegaEntries(const PackedIndex& idx, int ne, const std::vector<double>& l) {
  // Both work matrices are column-major and zero-filled. A position the map does not list, such as
  // (2,1) of the diagonal case, therefore stays 0 in the factor.
  std::vector<double> full((std::size_t)ne * ne, 0.0), lower((std::size_t)ne * ne, 0.0);
  for (const auto& e : idx) lower[(std::size_t)(e.first.first + e.first.second * ne)] = l[(std::size_t)e.second];
  for (int i = 0; i < ne; ++i)
    for (int j = 0; j < ne; ++j)
      for (int q = 0; q < ne; ++q)
        full[(std::size_t)(i + j * ne)] += lower[(std::size_t)(i + q * ne)] * lower[(std::size_t)(j + q * ne)];
  std::vector<double> out(l.size(), 0.0);
  // The result has the packed layout of l. The two theta positions stay 0 here, so the callers'
  // comparison starts at index 2.
  for (const auto& e : idx) out[(std::size_t)e.second] = full[(std::size_t)(e.first.first + e.first.second * ne)];
  return out;
}

// Each layout is loaded into the engine state, jacobiancalculation fills zjacobparmap from it, and
// every omega column is compared with a central difference of OmegaEntries.
TEST_F(StdErrTest, JacobianThroughTheCholeskyFactorEqualsCentralDifferences) {
  struct Case {
    const char* name;
    int ne;
    PackedIndex idx;  // packed positions after the two thetas
  };
  const Case cases[] = {
      {"2x2 block", 2, {{{0, 0}, 2}, {{1, 0}, 3}, {{1, 1}, 4}}},
      {"3x3 block", 3, {{{0, 0}, 2}, {{1, 0}, 3}, {{1, 1}, 4}, {{2, 0}, 5}, {{2, 1}, 6}, {{2, 2}, 7}}},
      {"diagonal", 2, {{{0, 0}, 2}, {{1, 1}, 3}}},
      {"block of 2 beside a diagonal 1", 3, {{{0, 0}, 2}, {{1, 0}, 3}, {{1, 1}, 4}, {{2, 2}, 5}}},
  };
  // One factor serves all the layouts, each taking only the entries its map lists. In the 2x2
  // block omega(2,2) is 0.35² + 0.6² = 0.4825, and its derivative by L21 is 2 * -0.35 = -0.7.
  const double factor[3][3] = {{0.8, 0, 0}, {-0.35, 0.6, 0}, {0.25, 0.4, 0.9}};
  for (const Case& c : cases) {
    const int np = 2 + (int)c.idx.size();
    stubModel = StubModelConfig();
    stubModel.packForReal = true;
    stubModel.fixefNames = {"a", "e"};
    stubModel.thetaMap = {0, 1};
    stubModel.nPack = np;
    stubModel.packedIndex = c.idx;
    // The arrays get this case's sizes here, so this must come before theta and omegalchol are
    // written.
    AllocateStdErrState(2, c.ne, np, 1);
    g.theta(1) = 0.7;
    g.sigmalchol = 0.3;
    std::vector<double> l((std::size_t)np, 0.0);
    for (const auto& e : c.idx) {
      const double v = factor[e.first.first][e.first.second];
      g.omegalchol(e.first.first + 1, e.first.second + 1) = v;
      l[(std::size_t)e.second] = v;
    }
    // Whatever the shared vector held before must not reach the thetas.
    for (int k = 1; k <= np; ++k) g.x(k) = 99;
    se.zjacobparmap.create("zjacobparmap", np, np);
    jacobiancalculation();
    EXPECT_EQ(g.theta(1), 0.7) << c.name;
    EXPECT_EQ(g.sigmalchol, 0.3) << c.name;
    // Omega is quadratic in the factor, so a central difference has no truncation error. Rounding
    // divided by 2e-6 stays far below the tolerance of 1e-7.
    const double h = 1e-6;
    for (int b = 2; b < np; ++b) {
      std::vector<double> up = l, down = l;
      up[(std::size_t)b] += h;
      down[(std::size_t)b] -= h;
      const std::vector<double> fu = OmegaEntries(c.idx, c.ne, up), fd = OmegaEntries(c.idx, c.ne, down);
      // Rows are omega entries and columns factor entries; swapping them would fail, since
      // omega(2,1) depends on L11 but omega(1,1) does not depend on L21.
      for (int a = 2; a < np; ++a)
        EXPECT_NEAR(se.zjacobparmap(a + 1, b + 1), (fu[(std::size_t)a] - fd[(std::size_t)a]) / (2 * h), 1e-7)
            << c.name << " J(" << a + 1 << "," << b + 1 << ")";
    }
    // The next case allocates the same arrays with other sizes.
    ResetEngineState();
  }
}

TEST_F(StdErrTest, CovarianceToExternalCoordinates) {
  // J C J' against the test's own product; the naive pooled engine copies.
  stubModel.packForReal = true;
  AllocateStdErrState(2, 0, 3, 1);
  se.zjacobparmap.create("zjacobparmap", 3, 3);
  // J is not symmetric, so a product with the transpose on the wrong side is caught. Entry (2,1)
  // of J C J' is 0.5 * 2 + 2 * 0.3 = 1.6, against 0.3 in C.
  const Matrix j = {{1, 0, 0}, {0.5, 2, 0}, {0, -1, 3}};
  const Matrix c = {{2, 0.3, -0.1}, {0.3, 1, 0.2}, {-0.1, 0.2, 0.5}};
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) se.zjacobparmap(a, b) = j[(std::size_t)a - 1][(std::size_t)b - 1];
  std::vector<double> in(9), out(9, 0.0);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) in[(std::size_t)(a + 3 * b)] = c[(std::size_t)a][(std::size_t)b];
  int ld = 3, n = 3;
  // Engine 4 must transform the matrix and engine 6 must return it unchanged; both runs write the
  // same output buffer.
  for (int engine : {4, 6}) {
    g.idengine = engine;
    int_to_ext(in.data(), out.data(), &ld, &n);
    const Matrix want = engine == 6 ? c : Product(Product(j, c), Transpose(j));
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        EXPECT_NEAR(out[(std::size_t)(a + 3 * b)], want[(std::size_t)a][(std::size_t)b], 1e-14) << engine;
  }
}

}  // namespace

// Distribution functions against reference values computed once with R
// (fixtures/dist_reference.R -> fixtures/dist_reference.csv).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "include/mutil/DelaysTablesUnits.h"
#include "include/mutil/Distributions.h"

namespace {

// One tested function. f gets the four argument cells of a fixture row and picks the ones it
// needs, so functions of one to four parameters share one signature.
struct Check {
  std::function<double(const double*)> f;
  double tol;  // relative to max(1, |expected|)
};

// The keys must match the first column of the fixture exactly. The map is built on the first call
// and returned by reference, so the iterators from find() and end() in the test belong to the same
// container.
const std::map<std::string, Check>& Checks() {
  static const std::map<std::string, Check> checks = {
      {"lgamm", {[](const double* a) { return lgamm(a[0]); }, 1e-13}},
      {"erfunc", {[](const double* a) { return erfunc(a[0]); }, 2e-14}},
      {"phi", {[](const double* a) { return phi(a[0]); }, 2e-14}},
      {"lpnorm", {[](const double* a) { return lpnorm(a[0]); }, 1e-14}},
      {"normCDF", {[](const double* a) { return normCDF(a[0], a[1], a[2]); }, 2e-14}},
      {"lphi", {[](const double* a) { return lphi(a[0], a[1]); }, 1e-13}},
      {"gammCDF",
       {[](const double* a) {
          // The log of the scale and the log-gamma of the shape are passed in precomputed, so they
          // are derived here from a[2] and a[1]; the row holds only the plain arguments.
          return gammCDF(a[0], a[1], a[2], std::log(a[2]), lgamm(a[1]));
        },
        1e-9}},
      {"gammPDF",
       {[](const double* a) {
          return gammPDF(a[0], a[1], a[2], std::log(a[2]), lgamm(a[1]));
        },
        1e-13}},
      {"lpois", {[](const double* a) { return lpois(a[0], int(a[1])); }, 1e-13}},
      {"lnegbin_rp", {[](const double* a) { return lnegbin_rp(a[0], a[1], a[2]); }, 1e-10}},
      {"lnegbin", {[](const double* a) { return lnegbin(a[0], a[1], a[2], a[3]); }, 1e-12}},
      {"erlangCDF", {[](const double* a) { return erlangCDF(a[0], int(a[1])); }, 1e-14}},
      {"ldinvgauss", {[](const double* a) { return ldinvgauss(a[0], a[1], a[2]); }, 1e-13}},
      {"lpinvgauss", {[](const double* a) { return lpinvgauss(a[0], a[1], a[2]); }, 1e-12}},
      {"ldweibull", {[](const double* a) { return ldweibull(a[0], a[1], a[2]); }, 1e-14}},
      {"lpweibull", {[](const double* a) { return lpweibull(a[0], a[1], a[2]); }, 1e-14}},
      {"ilogit", {[](const double* a) { return ilogit(a[0]); }, 1e-15}},
      {"unifToPoisson", {[](const double* a) { return unifToPoisson(a[0], a[1]); }, 0}},
      {"TransitCorrectionFactor",
       {[](const double* a) { return _TransitCorrectionFactor(a[0]); }, 1e-12}},
  };
  return checks;
}

TEST(DistReference, AgreesWithRWithinTheAlgorithmsAccuracy) {
  std::ifstream in(TARVEX_SOURCE_DIR "/tests/numlib/fixtures/dist_reference.csv");
  ASSERT_TRUE(in) << "fixture not found";
  std::string line;
  std::getline(in, line);  // header
  std::set<std::string> seen;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream ss(line);
    std::string name, cell;
    std::getline(ss, name, ',');
    // Four arguments, then the expected value. Unused argument cells still need a number, since
    // std::stod throws on an empty cell.
    double a[5];
    for (double& v : a) {
      std::getline(ss, cell, ',');
      v = std::stod(cell);
    }
    SCOPED_TRACE(line);
    auto it = Checks().find(name);
    // Must stop the test here: the iterator is dereferenced below.
    ASSERT_NE(it, Checks().end()) << "no check for " << name;
    seen.insert(name);
    ++rows;
    const double expected = a[4];
    const double got = it->second.f(a);
    // Below 1 the tolerance is absolute: with tol 1e-13, an expected 200 allows 2e-11, but 0.001
    // still allows 1e-13. A tol of 0 demands equality.
    EXPECT_NEAR(got, expected, it->second.tol * std::fmax(1.0, std::fabs(expected)));
  }
  // Without this, a fixture holding only its header would pass.
  EXPECT_GT(rows, 100);
  // Only names found in the map enter seen, so equal sizes mean each check had at least one row.
  EXPECT_EQ(seen.size(), Checks().size());
}

}  // namespace

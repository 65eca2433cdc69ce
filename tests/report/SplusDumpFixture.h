#pragma once
// A fitted run as the driver leaves it before the result writers (the text
// report's test run: two reference subjects, sandwich standard errors), for
// the tests of the S-PLUS dump and the files written beside it.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "tests/TestText.h"
#include "tests/report/ReportTestSupport.h"

namespace report_test {

class FittedRun : public OutputRun {
 protected:
  void Fitted(const std::string& id0, const std::string& id1) {
    UseReferenceSubjects(id0, id1);
    for (int i = 0; i < 2; ++i) {
      setisub_(&i);
      RUNSUBJ();
    }
    iEngineReturnCode = 1;
    dLLLaplace = -177.02345678;
    tarvex.cvMeanNames = {"WT"};
    tarvex.cvMeans = {70.5};
    const double om[4] = {0.09, 0.04, 0.04, 0.16};
    for (int i = 0; i < 16; ++i) omega5[i] = omega5cholUL[i] = 0;
    for (int i = 0; i < 4; ++i) {
      omega5[i * 5] = om[i];
      omega5cholUL[i * 5] = std::sqrt(om[i]);
    }
    omega5[1] = omega5[4] = 0.01;  // one covariance, so omega is not diagonal
    tarvex.iStderrDiff = 1;
    tarvex.iStderrMethod = 1;
    const int np = kNPack;
    tables.assign(3 * np * np, 0.0);
    tables[0] = 5;  // block 0 holds something else: never read
    for (int i = 0; i < 8; ++i) Cov(i, i) = 0.01 * (i + 1);
    Cov(1, 2) = Cov(2, 1) = 0.003;
    for (int k = 0; k < 4; ++k) Cov(8 + k, 8 + k) = 0.0001 * (k + 2) * (k + 2);
    EngineStateForOmega(1);
    auto& internal = standarderrorvariables.sandcovparam_int;
    internal.create("sandcovparam_int", np, np);
    standarderrorvariables.hesscovparam_int.create("hesscovparam_int", np, np);
    for (int k = 0; k < 4; ++k) internal(9 + k, 9 + k) = 1e-4 * (k + 1);
    secondaryStderr = {0.1, 0.129};
  }

  // Element (r, c) of the sandwich block.
  double& Cov(int r, int c) { return tables[kNPack * kNPack + r + c * kNPack]; }

  void Dump(int nFixef = 7, int nError = 1) {
    TarvexOptimization writer(tarvex, tarvex);
    writer.OutputEstimatesSplusDumpFormat(nFixef, 4, nError, tables);
  }

  std::vector<double> tables;
};

using testtext::HaveR;

}  // namespace report_test

// Result files of the nonparametric step and the EM check on the estimate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/ResultFile.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/NparEngine.h"
#include "engines/conditional/Nonparametric.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {

// Each row holds a point's probability, then its etas from candtable, so xprob must belong to the
// support now in candtable.
void WriteSupport(const double* xprob, int npoint) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  ResultFile out("nparsupport.asc", ResultFile::Staged);
  for (int k = 1; k <= npoint; ++k) {
    // The cut scales with the number of points: with 200 points, those below 0.000005 are left
    // out. Together the omitted points hold less than 0.001 of the probability, so the printed
    // column can sum to slightly under 1.
    if (xprob[k - 1] < 0.001 / npoint) continue;
    Layout r("(20f15.8)");
    r.Real(xprob[k - 1]);
    for (int j = 1; j <= g.leneta; ++j) r.Real(v.candtable(j, k));
    std::fprintf(out.fp(), "%s\n", r.Str().c_str());
  }
  out.Close();
}

// Each subject's posterior mean of the etas; meanpost gathers the average
// posterior probability of every point.
void WriteEtaMeans(const double* xprob, int npoint, std::vector<double>& meanpost) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  ResultFile out("etameansnp.asc", ResultFile::Staged);
  std::FILE* f = out.fp();
  std::vector<double> post(npoint);
  for (int i = 1; i <= g.nsub; ++i) {
    double s = 0;
    // Bayes' rule denominator. The row shift taken out of psimat multiplies s and each term alike,
    // so it cancels in the ratio below.
    for (int k = 1; k <= npoint; ++k) s += v.psimat(i, k) * xprob[k - 1];
    for (int k = 1; k <= npoint; ++k) {
      post[k - 1] = v.psimat(i, k) * xprob[k - 1] / s;
      // Accumulates across subjects, so the caller must pass meanpost zeroed.
      meanpost[k - 1] += post[k - 1] / g.nsub;
    }
    for (int j = 1; j <= g.leneta; ++j) {
      double m = 0;
      for (int k = 1; k <= npoint; ++k) m += post[k - 1] * v.candtable(j, k);
      std::fputs(fortfmt::EField(m, 16, 6).c_str(), f);
    }
    std::fputs(" \n", f);
  }
  out.Close();
}

}  // namespace

void WriteNparResults(const double* xprob, int npoint) {
  WriteSupport(xprob, npoint);
  std::vector<double> meanpost(npoint, 0.0);
  WriteEtaMeans(xprob, npoint, meanpost);
  double d = 0;
  // One EM update would replace each weight by its average posterior, so the largest difference is
  // zero at a fixed point. A weight of zero stays zero and adds nothing.
  for (int k = 0; k < npoint; ++k) d = std::max(d, std::fabs(xprob[k] - meanpost[k]));
  Record().Text("max EM discrepancy=").Int(global_variables.nsub + 1).Real(d).Write(stdout);
  std::fflush(stdout);
}

// ZUDOD's convergence test: a window of the last ten iterates of the packed
// parameters, a linear-trend test of each theta over it every ten iterations
// from iteration 41, and the mean log-likelihood of the last ten iterations
// against the ten before. The iterations end when the log-likelihood no
// longer rises and every theta has been found flat.
#include <cstdio>

#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SampleStatistics.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

constexpr int kWindow = 10;
constexpr double kFlatStatistic = 5.0;

// Tests every theta not yet flat over the window.
void FlatnessTests() {
  ZudodLocalVariables& z = zudodlocalvariables;
  double values[kWindow];
  for (int i = 1; i <= z.nfix; ++i) {
    if (z.iflat(i) == 1) {
      ZudodConsole(Record().Text("theta=").Int(i).Text(" Convergence already achieved"));
      continue;
    }
    for (int k = 1; k <= kWindow; ++k) values[k - 1] = z.histparam(i, k);
    int n = kWindow;
    double t = 0;
    checkflat(values, &n, &t);
    if (t <= kFlatStatistic) {
      z.iflat(i) = 1;
      ++z.numflat;
      ZudodConsole(Record().Text("theta=").Int(i).Text(" Convergence achieved, teststatlin=").Real(t));
    } else {
      ZudodConsole(Record().Text("theta=").Int(i).Text(" teststatlin=").Real(t).Text("> 5.0"));
    }
  }
}

double Mean(const EngineArray<double>& h, int from, int to) {
  double s = 0;
  for (int k = from; k <= to; ++k) s += h(k);
  return s / (to - from + 1);
}

}  // namespace

void convergencecheckzudod() {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const int k = g.loopcounter;
  if (k > 1) {
    g.sigmalchol = g.theta(g.ntheta);
    const int slot = (k - 2) % kWindow + 1;
    int ld = g.leneta > 0 ? g.leneta : 1, np = z.npack;
    packparameters1_(g.theta.data(), g.omega.data(), &g.sigmalchol, &z.histparam(1, slot), &ld,
                     &np);
    if (k >= 40 && k % kWindow == 1) {
      FlatnessTests();
      z.avelast10 = Mean(z.histll, k - 10, k - 1);
      z.aveprev10 = Mean(z.histll, k - 20, k - 11);
      ZudodConsole(Record().Text("convergence check for LL:"));
      ZudodConsole(Record().Int(k).Real(z.avelast10).Real(z.aveprev10));
      if (z.aveprev10 >= z.avelast10 && z.numflat >= z.nfix) {
        ZudodConsole(Record().Text("no improvement in last ").Int(kWindow).Text("iterations"));
        ZudodConsole(Record());
        ZudodConsole(Record().Text("ZUDOD final LL = ").Real(z.histll(k - 1)));
        g.iexitcode = 1;
        z.histll(k) = z.histll(k - 1);
        z.acclike = z.histll(k - 1);
        if (g.irunall != 1) z.engineexit = 1;
      }
      std::fflush(stdout);
    }
  }
  EngineBarrier();
}

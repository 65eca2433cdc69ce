// The start-up every estimation engine runs once, after MPI and its log are
// started and idengine is set, before its first iteration.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/AdaptiveQuadrature.h"
#include "engine/EndProbe.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/EngineSettings.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "engine/OmegaHelpers.h"
#include "engine/SizingNote.h"
#include "engine/StopRequest.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

void ResetCounters(int ne, int ns) {
  odeerrorindex = 0;
  laglenginevariables.laglbestll = 1e100;
  g.leneta = ne;
  zudodlocalvariables.insidenpsir = 0;
  g.lensigma = allowgaussianfit_();
  g.itotaliter = 0;
  g.imajorcapreached = 0;
  ForgetMinimiserEnd();
  g.nsubactive = 0;
  // Subjects with observations (the subjects the sizing call indexed).
  const int n = std::min(ns, g.nsub);
  for (int i = 1; i <= n; ++i) {
    g.nobs = g.newsub(i + 1) - g.newsub(i);
    if (g.nobs > 0) ++g.nsubactive;
  }
  g.iblupopt = 0;
  g.iflathess = 0;
  g.isinglesub = 0;
  saveearlyvars.globalstop = 0;
}

void TakeInitialParameters(const double* theta0, int nth0, const double* omega0, int ne) {
  const int nt = std::min(nth0, g.ntheta);
  for (int i = 1; i <= nt; ++i) g.theta(i) = theta0[i - 1];
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) g.omega(i, j) = omega0[(i - 1) + (long long)(j - 1) * ne];
}

void TakeResidualSd() {
  g.sigmalchol = g.ntheta > 0 ? g.theta(g.ntheta) : 0.0;
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.sigmasqml = g.sigmasq;
}

void ScalesAndDecomposition() {
  for (int i = 1; i <= g.ntheta; ++i) g.typxtheta(i) = std::max(std::fabs(g.theta(i)), 0.01);
  settheta_(g.theta.data());
  if (g.idengine != 6) updatedecomp();
  TakeResidualSd();
  if (myid == 0) fortfmt::Record().Text("sigmaLchol=").Real(g.sigmalchol).Write(stdout);
}

}  // namespace

void RestoreInitialParameters(const double* theta0, int nth0, const double* omega0, int ne) {
  TakeInitialParameters(theta0, nth0, omega0, ne);
  settheta_(g.theta.data());
  if (g.idengine != 6) updatedecomp();
  TakeResidualSd();
  int ld = g.leneta > 0 ? g.leneta : 1, np = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(), &ld,
                   &np);
}

void initengine(int* /*a1*/, double* theta0, int* nth0, double* omega0, int* ne, int* ns,
                double* etatab, double* llout) {
  std::vector<double> points, work;
  {
    const SizingNote note("the presampled random-effect vectors", "npresample", g.npresample,
                          kPresampleSource);
    AssignSized(points, (long long)std::max(g.npresample, 0) * std::max(*ne, 0),
                "presample points");
    AssignSized(work, (long long)points.size(), "presample work");
  }
  ResetCounters(*ne, *ns);
  TakeInitialParameters(theta0, *nth0, omega0, *ne);
  readflags();
  // The Laplacian engine says how it integrates before the start-up's first
  // evaluation (quadrature on many points makes that long).
  if (g.imethod == 5) StateLaplacianIntegration();
  TakeResidualSd();
  StartupBounds();
  ScalesAndDecomposition();
  StartupOmegaStructure();
  StartupParameterNames();
  StartupStdErrFormats();
  double objective = StartupObjective(*ne, *ns, etatab);
  NoteFitStart();
  // The model and its data are evaluated at the starting values: the run
  // now replaces the files of the run before (driver/RunStart.h).
  acceptrun_();
  // A stop request ends the start-up between its steps (each a pass over
  // every subject, long on a large study; a request within one abandons its
  // remaining subjects at once).
  if (!StartUpStopped()) StartupPresample(points, work);
  if (!StartUpStopped() && (g.idengine == 1 || g.idengine == 2 || g.idengine == 5))
    stableblup(&g.npackglobal, g.xbestloglike.data(), &objective, llout);
  StartUpStopped();
  if (myid == 0) {
    writeinitialsol(&objective);
    startprogress_();
  }
  std::fflush(stdout);
  EngineBarrier();
}

// The stochastic approximation EM engine (methods 7, 8 and 9): one Markov
// chain of random effects per subject, moved by Metropolis-Hastings kernels;
// after each sweep call omega, the mu-referenced thetas and the residual
// variance are updated from the chains, and the estimates are the averages
// over all iterations. There is no convergence test: the iteration limit is
// run in full (200 sweeps first, 20 in every later iteration) unless
// stop.txt ends the iterations. A final importance-sampling pass gives the
// likelihood, and checks of the estimates give the return code.
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

void LogBlock(std::initializer_list<Record> records) {
  if (myid == 0) {
    EngineLog log(false, true);
    for (const Record& r : records) log.Record(r);
  }
  std::fflush(stdout);
  EngineBarrier();
}

// The stop request of stop.txt, looked for by every process after every
// sweep and decided together (SaemStopRequested), so that every process
// ends its iterations at the same sweep. The watcher thread is not used: it
// would end subject evaluations in the middle of a sweep. The iteration in
// which the file is seen is dropped: the estimates are the averages of the
// iterations completed (the start-up's estimates when none was). The final
// likelihood pass still runs unless stop.txt is touched again; the
// notice says what it costs, from the passes measured before the iterations:
// a pass of the random effects' modes, then per subject two passes of 2000
// draws and 5 to 15 of 50 per random effect.
void EndOnStopRequest(SaemRun& r, int k) {
  saveearlyvars.globalstop = 0;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  r.stopped = true;
  if (myid != 0) return;
  const int completed = k - 1;
  const double draw = r.tstartll / 2000.0, fixed = r.tmodes + 2 * r.tstartll;
  const double low = fixed + 5 * 50.0 * g.leneta * draw;
  const double high = fixed + 15 * 50.0 * g.leneta * draw;
  std::printf("SAEM stops in iteration %d of %d: its estimates are the averages of the %d "
              "iteration%s completed%s. Their likelihood by importance sampling (2000 points "
              "for each of the %d subjects) takes about %.0f to %.0f s of processor time, as "
              "measured before the iterations; touching stop.txt again ends that pass, the "
              "likelihood not computed.\n",
              k, *r.maxiter, completed, completed == 1 ? "" : "s",
              completed == 0 ? " (none: the estimates of the start-up)" : "", g.nsub, low,
              high);
  std::fflush(stdout);
  EngineLog log(false, true);
  log.Line("MANUAL STOP");
  log.Record(Record().Text("stop.txt found in iteration").Int(k).Text(
      "; the estimates are the averages of the iterations completed"));
}

// The iteration's progress block: the complete-data log-likelihood of the
// chains after its sweeps (minus the sum of the subjects' objectives at their
// chain states: the likelihood itself only the final pass computes) and the
// averaged thetas, the estimates a stop would report.
void ReportIteration(SaemRun& r, int k) {
  if (myid != 0) return;
  double ll = 0;
  for (int s = 1; s <= g.nsub; ++s) ll -= g.blupllsub(s);
  reportprogress_(&k, &ll, r.thetasave.data());
}

void Iterate(SaemRun& r) {
  g.idengine = 5;
  initmcmc(r.samplemcmc2.data(), r.scaleburn3.data(), r.scaleburn4.data(), r.iaccmcmc3.data(),
           r.iaccmcmc4.data(), r.ntrymcmc3.data(), r.ntrymcmc4.data());
  LogBlock({Record(), Record().Text("start of burnin phase "),
            Record().Text("max burn length =").Int(200), Record()});
  SaemConsole(Record().Text("niterfoce=").Int(*r.maxiter));
  int nsweep = 200, nmh = 3;
  // The averages start at the start-up's estimates: the first iteration
  // replaces them (weight 1), and a stop before it ends leaves them.
  for (int j = 1; j <= getntheta_(); ++j) r.thetasave[j - 1] = g.theta(j);
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i <= g.leneta; ++i) r.omegasave[(i - 1) + (j - 1) * g.leneta] = g.omega(i, j);
  SetStopPhase(kStopInIterations);
  for (int k = 1; k <= *r.maxiter && !r.stopped; ++k) {
    SetStopIteration(k);
    SaemConsole(Record().Text("SAEM iteration").Int(k).Text(" of").Int(*r.maxiter));
    double rate3 = 0, rate4 = 0;
    burn(&nsweep, &nmh, &rate3, &rate4, r.eta_mean2.data(), r.samplemcmc2.data(),
         r.scaleburn3.data(), r.scaleburn4.data(), r.iaccmcmc3.data(), r.iaccmcmc4.data(),
         r.ntrymcmc3.data(), r.ntrymcmc4.data(), r.xmusubnewall.data());
    if (saveearlyvars.globalstop != 0) {
      EndOnStopRequest(r, k);
      break;
    }
    SaemConsole(Record().Text("rate3,rate4=").Real(rate3).Real(rate4));
    SaemMStep(r, k);
    SaemFollowIteration(r, k);
    r.done = k;
    ReportIteration(r, k);
    nsweep = 20;
  }
  SaemHandOff(r);
  LogBlock({Record(), Record().Text("End of burnin phase "), Record().Text("itrmcd=").Int(1),
            Record().Text("Successful burnin"), Record(),
            Record().Text("Starting accumulation phase"),
            Record().Text("No. accumulation iters=").Int(r.done)});
}

}  // namespace

void engine7fonm(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
                 double* etaout, double* stderrtable) {
  SaemRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "SAEM");
  const std::vector<double> initial(theta0, theta0 + (*nth > 0 ? *nth : 0));
  SaemStartUp(r);
  if (saveearlyvars.stopinstartup != 0) return SaemEndStoppedInStartUp(r);
  if (*maxiter <= 0) {
    SaemEvaluationOnly(r);
    SaemWarnEvaluationEstimates(initial);
  } else {
    SaemStartLikelihood(r);
    if (saveearlyvars.stopinstartup != 0) return SaemEndStoppedInStartUp(r);
    // Only a fit that goes on to its iterations keeps the start-up's values:
    // a stop in the pass above reports the initial estimates.
    SaemWarnHeldThetas(r);
    Iterate(r);
  }
  SaemFinish(r);
}

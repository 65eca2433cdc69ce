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

// The stop request of stop.txt, looked for by every process at the end of an
// iteration and decided together, so that every process ends its iterations
// after the same one. The watcher thread is not used: it would end subject
// evaluations in the middle of a sweep.
bool StopRequestedAfter(SaemRun& r, int k) {
  int local = stopfileexists_();
  checkforstop(&local);
  if (saveearlyvars.globalstop == 0) return false;
  saveearlyvars.globalstop = 0;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  r.stopped = true;
  if (myid == 0) {
    std::fputs("\nRequested early stop\n", stdout);
    EngineLog log(false, true);
    log.Line("MANUAL STOP");
    log.Record(Record().Text("stop.txt found after iteration").Int(k).Text(
        "; the estimates are the averages of the iterations completed"));
  }
  return true;
}

void Iterate(SaemRun& r) {
  g.idengine = 5;
  initmcmc(r.samplemcmc2.data(), r.scaleburn3.data(), r.scaleburn4.data(), r.iaccmcmc3.data(),
           r.iaccmcmc4.data(), r.ntrymcmc3.data(), r.ntrymcmc4.data());
  LogBlock({Record(), Record().Text("start of burnin phase "),
            Record().Text("max burn length =").Int(200), Record()});
  SaemConsole(Record().Text("niterfoce=").Int(*r.maxiter));
  int nsweep = 200, nmh = 3;
  for (int k = 1; k <= *r.maxiter; ++k) {
    double rate3 = 0, rate4 = 0;
    burn(&nsweep, &nmh, &rate3, &rate4, r.eta_mean2.data(), r.samplemcmc2.data(),
         r.scaleburn3.data(), r.scaleburn4.data(), r.iaccmcmc3.data(), r.iaccmcmc4.data(),
         r.ntrymcmc3.data(), r.ntrymcmc4.data(), r.xmusubnewall.data());
    SaemConsole(Record().Text("rate3,rate4=").Real(rate3).Real(rate4));
    SaemMStep(r, k);
    SaemFollowIteration(r, k);
    r.done = k;
    if (k < *r.maxiter && StopRequestedAfter(r, k)) break;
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
  if (*maxiter <= 0) {
    SaemEvaluationOnly(r);
    SaemWarnEvaluationEstimates(initial);
  } else {
    SaemWarnHeldThetas(r);
    SaemStartLikelihood(r);
    Iterate(r);
  }
  SaemFinish(r);
}

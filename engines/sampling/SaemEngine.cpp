// The stochastic approximation EM engine (methods 7, 8 and 9): one Markov
// chain of random effects per subject, moved by Metropolis-Hastings kernels;
// after each sweep call omega, the mu-referenced thetas and the residual
// variance are updated from the chains, and the estimates are the averages
// over all iterations. There is no convergence test: the iteration limit is
// always run in full (200 sweeps first, 20 in every later iteration). A
// final importance-sampling pass gives the likelihood.
#include <cstdio>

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
    nsweep = 20;
  }
  SaemHandOff(r);
  LogBlock({Record(), Record().Text("End of burnin phase "), Record().Text("itrmcd=").Int(1),
            Record().Text("Successful burnin"), Record(),
            Record().Text("Starting accumulation phase"),
            Record().Text("No. accumulation iters=").Int(*r.maxiter)});
}

}  // namespace

void engine7fonm(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
                 double* etaout, double* stderrtable) {
  SaemRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "SAEM");
  SaemStartUp(r);
  if (*maxiter <= 0)
    SaemEvaluationOnly(r);
  else
    Iterate(r);
  SaemFinish(r);
}

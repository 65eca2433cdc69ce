/*
 * Runs either minimiser once on a test problem and gathers the outcome in a RunResult. Each run
 * restarts the global counter, fills a fresh workspace with defaults and passes its arrays to the
 * engine as raw pointers. Engine globals persist between runs, so a caller wanting a clean start
 * resets them first.
 */
#include "tests/minimise/MinimiserRuns.h"

#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

void ResetMinimiserState() {
  global_variables = GlobalVariables();
  saveearlyvars = SaveEarlyVars();
  foceenginevariables = FoceEngineVariables();
  zudodlocalvariables = ZudodLocalVariables();
  myid = 0;
}

namespace {

struct Work {
  explicit Work(int n)
      : xp(n), gp(n), gc(n), hess(n * n), hdiag(n), p(n), sx(n), w1(n), w2(n), w3(n), typx(n) {}
  std::vector<double> xp, gp, gc, hess, hdiag, p, sx, w1, w2, w3, typx;
  double fscale = 0, dlt = 0, gradtol = 0, stepmax = 0, steptol = 0;
  int method = 0, iexp = 0, ndigit = 0, itnlimit = 0, iagflg = 0, iahflg = 0;
};

// The order matters: dfault writes its own iteration limit and maximum step, which the run's
// settings then replace.
Work Defaults(int n, std::vector<double>& x, const RunSettings& s) {
  Work w(n);
  dfault(&n, x.data(), w.typx.data(), &w.fscale, &w.method, &w.iexp, &w.ndigit, &w.itnlimit,
         &w.iagflg, &w.iahflg, &w.dlt, &w.gradtol, &w.stepmax, &w.steptol);
  w.itnlimit = s.itnlimit;
  w.stepmax = s.stepmax;
  return w;
}

}  // namespace

RunResult RunUmdriver(const TestProblem& p, const RunSettings& s,
                      const std::vector<double>* start) {
  counter = ObjectiveCounter{&p};
  std::vector<double> x = start ? *start : p.x0;
  int n = (int)x.size();
  Work w = Defaults(n, x, s);
  RunResult r;
  double fp = 0;
  int icentral = 0;
  // The engine's iteration total carries over from run to run, so the count is taken as a
  // difference.
  const int before = global_variables.itotaliter;
  umdriver(&n, x.data(), CountingObjective, d1fcn, w.typx.data(), &w.fscale, &w.ndigit,
           &w.itnlimit, &icentral, &w.gradtol, &w.stepmax, &w.steptol, w.xp.data(), &fp,
           w.gp.data(), &r.code, w.hess.data(), w.hdiag.data(), w.gc.data(), w.p.data(),
           w.sx.data(), w.w1.data(), w.w2.data(), w.w3.data());
  r.x = w.xp;
  r.f = fp;
  r.g = w.gp;
  r.iterations = global_variables.itotaliter - before;
  r.evaluations = counter.evaluations;
  r.hess = w.hess;
  return r;
}

RunResult RunUmdriverb(const TestProblem& p, Gradient kind, const RunSettings& s) {
  counter = ObjectiveCounter{&p};
  std::vector<double> x = p.x0;
  int n = (int)x.size();
  Work w = Defaults(n, x, s);
  RunResult r;
  double fp = 0;
  // Central differences override the setting with -1; the other two kinds pass s.icentral through.
  int icentral = kind == Gradient::Central ? -1 : s.icentral;
  int analytic = kind == Gradient::Analytic ? 1 : 0;
  umdriverb(&n, x.data(), CountingObjective, CountingValueGradient, w.typx.data(), &w.fscale,
            &w.ndigit, &w.itnlimit, &icentral, &w.gradtol, &w.stepmax, &w.steptol,
            w.xp.data(), &fp, w.gp.data(), &r.code, w.hess.data(), w.hdiag.data(),
            w.gc.data(), w.p.data(), w.sx.data(), w.w1.data(), &analytic);
  r.x = w.xp;
  r.f = fp;
  r.g = w.gp;
  r.evaluations = counter.evaluations;
  r.hess = w.hess;
  // The iterations field is still 0 here; UmdriverbIterations supplies it.
  return r;
}

// Reruns from p.x0 with limits 1, 2, 3 and so on until the code is not 4: if limit 11 gives 4 and
// limit 12 gives 1, the result is 12. Returns -1 if 500 is still too few. The global counter then
// describes only the last rerun.
int UmdriverbIterations(const TestProblem& p, Gradient kind) {
  for (int limit = 1; limit <= 500; ++limit) {
    RunSettings s;
    s.itnlimit = limit;
    if (RunUmdriverb(p, kind, s).code != 4) return limit;
  }
  return -1;
}

// Euclidean distance; b needs at least as many entries as a.
double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

// The fixed-effect step of the first-order family: the linearised objective
// minimised over the packed parameter vector, thetas in the minimiser's
// unbounded coordinates, omega factor elements as they stand.
#include "engines/conditional/ThetaStep.h"

#include <cmath>
#include <cstdio>

#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engine/TypicalSizes.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engines/conditional/FirstProcessConsole.h"

namespace {

using fortfmt::Record;
// Both step functions pack the current parameters into g.x, evaluate the linearised objective
// there, let umdriver minimise from g.yzed into g.xpls, map the thetas back to bounded coordinates
// and evaluate the objective again at the result. The vectors travel in global arrays rather than
// as arguments, so PackStart has to run before Minimise, and ToBounded once after it. A stop
// request is tested after the start evaluation and after the minimiser, and a step it ends leaves
// its later outputs unset.
GlobalVariables& g = global_variables;

// The limits in which the two steps differ: estthetad2s2 allows 150 iterations (300 for engine 4)
// and a stepmax of 0.2, estroundtheta 300 iterations and 1.0.
struct StepSettings {
  int itnlimit;
  double stepmax;
};


// A step that a stop request ended left the last point its minimiser
// reached in xpls.
bool stoppedStepPoint = false;

// A theta with bounds has the scale of its mapped coordinate.
void MappedThetaTypicalSizes(double* typ) {
  // typ counts from 0 and ibtype from 1, so a bounded theta 3 sets typ[2]; the other entries keep
  // their values.
  for (int i = 1; i <= g.ntheta; ++i)
    if (g.ibtype(i) != 0) typ[i - 1] = 1.0001;
}

// Fills with blanks on the right so that the reported numbers line up; the 24 characters of
// "objective function gap =" get 14 blanks at width 38. A longer text comes back uncut.
std::string Padded(const char* text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Packs the current parameters into x with their typical sizes; returns npack.
int PackStart() {
  // Comes before the packing because that reads the omega factor, not omega itself.
  updatedecomp();
  int ld = g.leneta > 0 ? g.leneta : 1, npack = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.x.data(), &ld, &npack);
  int ntypx = 0;
  typxparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.typx.data(), &ld,
                   &ntypx);
  // A negative parameter would otherwise hand its sign to its typical size, which has to be a
  // magnitude.
  for (int i = 1; i <= npack; ++i) g.typx(i) = std::fabs(g.typx(i));
  g.npackglobal = npack;
  return npack;
}

// The minimiser from x in its own coordinates; results in xpls (bounded),
// fpls and the termination code.
int Minimise(int npack, const StepSettings& s, double* fpls) {
  double fscale = 1.0, gradtol = kThetaStepGradientTolerance, steptol = 1e-4, stepmax = s.stepmax;
  int ndigit = ThetaStepDigits(), itnlimit = s.itnlimit, icentral = 0;
  // Working copies: g.x and g.typx stay in model coordinates, and the omega factor entries, which
  // the bound mapping of the first nt values leaves alone, get their start here.
  for (int i = 1; i <= npack; ++i) {
    g.yzed(i) = g.x(i);
    g.typyzed(i) = g.typx(i);
  }
  FloorTypicalSizes(g.typyzed.data());
  int nt = g.ntheta;
  // The bound mapping reads the typical sizes of its thetas before they
  // take the mapped coordinates' own.
  boundmap(&nt, g.x.data(), g.yzed.data());
  MappedThetaTypicalSizes(g.typyzed.data());
  int n = npack, itrmcd = 0;
  auto objective = [&n](double* y) {
    double f = 0;
    fcnthetad2s2y(&n, y, &f);
    return f;
  };
  // May move g.yzed before the minimiser starts. No stored value belongs to this start, so the
  // first callback evaluates it afresh.
  RaiseVanishingRandomEffects(g.yzed.data(), [&] { return objective(g.yzed.data()); }, objective);
  // The 0 tells estthetad2s2 that umdriver never ran, so that it does not take xpls for a point
  // reached.
  if (Stopped()) return 0;
  umdriver(&n, g.yzed.data(), fcnthetad2s2y, d1fcn, g.typyzed.data(), &fscale, &ndigit,
           &itnlimit, &icentral, &gradtol, &stepmax, &steptol, g.xpls.data(), fpls,
           g.gpls.data(), &itrmcd, g.h.data(), g.hessiandiagonal.data(),
           g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
           g.diagonalscalingmatrix.data(), g.wrk.data(), g.gradientdifference.data(),
           g.hessianmultiplystep.data());
  return itrmcd;
}

// Works in place on xpls, so a second call would map values that are already bounded.
void ToBounded() {
  int nt = g.ntheta;
  boundmapinv(&nt, g.xpls.data(), g.xpls.data());
}


// A usable value of the linearised objective.
bool InRange(double f) { return isgoodr8(&f) == 1 && std::fabs(f) <= 1e30; }

// The fatal end of a step whose result has an objective out of range.
void FatalIfOutOfRange(int npack, double fnew, double fpls) {
  if (InRange(fnew)) return;
  if (myid == 0) {
    Record().Text("Fatal error in LB solution of linearized problem").Write(stdout);
    Record().Text("Out of range pseudoLL(Xpls) value =").Real(fnew).Write(stdout);
    Record().Text("xpls=").Write(stdout);
    EngineLog log(false, true);
    log.Record(Record().Text("Fatal error in engine ").Int(g.idengine));
    log.Record(Record().Text("pseudoLL(xpls) out of range"));
    log.Record(Record().Text("Approximating linmix problem unbounded"));
    log.Record(Record().Text("returned fpls from estflatheta = ").Real(fpls));
    log.Record(Record().Text("pseudoLL(xpls) = ").Real(fnew));
    log.Record(Record().Text("xpls="));
    // ToBounded has run by now, so the values listed are in model coordinates.
    for (int i = 1; i <= npack; ++i) {
      const std::string line =
          fortfmt::IntField(i, 5) + "     " + fortfmt::EField(g.xpls(i), 16, 6);
      std::fprintf(stdout, "%s\n", line.c_str());
      log.Line(line);
    }
    std::fflush(stdout);
  }
  // Outside the test for process 0: every process ends here, not just the one that prints.
  throwmodelexception_();
}

}  // namespace

// The order matters: 1.0001 replaces whatever floor a bounded theta was given. Minimise applies
// the same two calls around its bound mapping, so a change of scaling has to be made in both
// places.
void ThetaStepTypicalSizes(double* typ) {
  FloorTypicalSizes(typ);
  MappedThetaTypicalSizes(typ);
}

int ThetaStepDigits() {
  int level = 0;
  getodelevelused_(&level);
  return (level == 0 || level == 6) ? 13 : 8;
}

void estthetad2s2(double* fnew, double* fstart, double* fpls, std::vector<double>* startterms) {
  // Cleared first, so that a point left by an earlier stopped step is not reported for this one.
  stoppedStepPoint = false;
  const int npack = PackStart();
  int n = npack;
  fcnthetad2s2(&n, g.x.data(), fstart);
  if (Stopped()) return;
  // Taken before the minimiser evaluates other points, while the latest evaluation is still that
  // of fstart.
  if (startterms) LastLinearisedTerms(startterms);
  Console(Record().Text("Start of iteration LB objective value=").Real(*fstart));
  const StepSettings s{g.idengine == 4 ? 300 : 150, 0.2};
  EngineBarrier();
  const int code = Minimise(npack, s, fpls);
  if (Stopped()) {
    // Only code 6 means that the minimiser itself was stopped with a point in xpls; after any
    // other code the flag stays false.
    if (code == 6) {
      ToBounded();
      stoppedStepPoint = true;
    }
    return;
  }
  g.itrmcdcommon = code;
  ToBounded();
  fcnthetad2s2(&n, g.xpls.data(), fnew);
  if (Stopped()) return;
  // The gap has no sign: a start of 1250 and an end of 1247.5 give 2.5, as would the reverse.
  const double gap = std::fabs(*fpls - *fstart);
  int nobs = g.nobstotal;
  Console(Record().Text("fpls from umdriver linearized problem =").Real(*fpls));
  Console(Record().Text(Padded("objective function gap =", 38)).Real(gap));
  Console(Record().Text(Padded("ELS linearized objective value=", 38)).Real(elsnmobj(fnew, &nobs)));
  Console(Record().Text("estthetad2s2 ITMRCD=").Int(code));
  FatalIfOutOfRange(npack, *fnew, *fpls);
  EngineBarrier();
}

// An objective out of range at the start only returns false, but one out of range at the result
// still ends the run through FatalIfOutOfRange.
bool estroundtheta(double* fpls, double* fstart) {
  const int npack = PackStart();
  int n = npack;
  fcnthetad2s2(&n, g.x.data(), fstart);
  if (Stopped()) return true;
  Console(Record().Text("starting LB loglike from fcnthetad2s2=").Real(*fstart));
  if (!InRange(*fstart)) {
    Console(Record().Text("the linearised problem is out of range at its start: no step"));
    return false;
  }
  const StepSettings s{300, 1.0};
  EngineBarrier();
  // If a stop comes before umdriver runs, xpls then holds this step's start and not the result of
  // an earlier step.
  for (int i = 1; i <= npack; ++i) g.xpls(i) = g.x(i);
  const int code = Minimise(npack, s, fpls);
  if (Stopped()) return true;
  g.itrmcdcommon = code;
  Console(Record().Text("estroundtheta ITMRCD=").Int(code));
  ToBounded();
  double fnew = 0;
  fcnthetad2s2(&n, g.xpls.data(), &fnew);
  int nobs = g.nobstotal;
  Console(Record().Text("fplsround from OPTIF9 liniearized problem =").Real(*fpls));
  Console(Record().Text(Padded("ELS linearized objective value=", 38)).Real(elsnmobj(&fnew, &nobs)));
  FatalIfOutOfRange(npack, fnew, *fpls);
  EngineBarrier();
  return true;
}

bool StoppedThetaStepPoint() { return stoppedStepPoint; }

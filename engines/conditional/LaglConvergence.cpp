// The Laplacian engine's decision at the end of a major iteration: stop with
// the minimiser's code, go on after an improvement, or reset the random
// effects once when a pass ended worse without a usable step.
#include <cstdio>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;

void Exiting(int code) { Console(Record().Text("Exiting main loop with ITRMCD=").Int(code)); }
void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// Settles the etas again from zero at savex; true when that lowered the
// objective below f.
bool ResetEtasHelps(int* n, double* savex, double f) {
  Console(Record().Text("Trying to reset etatable"));
  etatabletozero();
  double fnew = 0, llnew = 0;
  stableblup(n, savex, &fnew, &llnew);
  return f > fnew;
}

}  // namespace

void checkconvergence(int* n, int* itrmcd, double* delta, double* savex, double* prevll,
                      double* f, int* stop) {
  GlobalVariables& g = global_variables;
  *stop = 1;
  if (*itrmcd == 4) {
    g.iexitcode = 4;
    Exiting(4);
    Console(Record().Text("Maximum iteration limit reached."));
    return;
  }
  if (*itrmcd == 1) {
    Exiting(1);
    Console(Record().Text("Probable optimum."));
    g.iexitcode = 1;
    return;
  }
  // A pass that ended on its step test or without a lower point (codes 2
  // and 3) and lowered the objective by no more than its noise made no
  // progress that another pass could build on.
  const bool converging = *itrmcd == 2 || *itrmcd == 3;
  const double tolerance = converging ? LaglObjectiveNoise(*f) : 0.0;
  // Nor does one whose end a central difference showed to lie where no step
  // lowers -LL by more than that noise: a restart would end there at once.
  const bool settled = converging && gradientsteps::LastEndWithinNoise();
  if (settled)
    Console(Record().Text("Newton decrease at the pass's end within the objective's noise"));
  if (*delta < -tolerance && !settled) {
    CopyVec(laglenginevariables.xlagl.data(), savex, *n);
    *prevll = *f;
    Console(Record().Text("Trying new major iteration since we get a new objective value that is lower"));
    Console(Record().Text("than old by more than LL convergence tolerance").Real(tolerance));
    Console(Record().Text("Return to umdriver for another pass."));
    *stop = 0;
    return;
  }
  if (*itrmcd > 2 && *delta > 0) {
    if (*itrmcd == 7) {
      Console(Record().Text("Function value was out of range."));
      Console(Record().Text("Linesearch failed using central difference gradient "));
      Console(Record().Text("or central difference gradient failed."));
    }
    if (g.itotaliter == 0) {
      g.iexitcode = *itrmcd;
      Exiting(*itrmcd);
      return;
    }
    if (ResetEtasHelps(n, savex, *f)) {
      Console(Record().Text("Trying new major iteration with resetted etas"));
      Console(Record().Text("Return to umdriver for another pass"));
      CopyVec(laglenginevariables.xlagl.data(), savex, *n);
      *prevll = *f;
      *stop = 0;
      return;
    }
    g.iexitcode = *itrmcd;
    Console(Record().Text("Resetted etatable did not improve the results"));
    Console(Record().Text("Etatable restored"));
    Exiting(*itrmcd);
    return;
  }
  g.iexitcode = *itrmcd;
  Exiting(*itrmcd);
}

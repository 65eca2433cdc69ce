// The engines' objectives as the standard errors reach them.
#include "engine/EngineServices.h"
#include "engine/StandardErrors.h"

namespace {

// The linearised objective of engine 3 with every subject's etas estimated
// anew at the trial point (each from the best point's etas, so the value does
// not depend on the order of the trial points). With the etas held, the
// curvature in a theta that carries a random effect counts the data's
// information about theta plus eta as information about theta alone, and its
// standard error comes out far too small (about half for theoph's lKa).
// The best point's eta tables are not touched: the engine brings them back
// after the standard errors.
void fcnthetad2s2etas(int* n, double* x, double* f) {
  fcnthetad2s2(n, x, f);  // puts the trial point's parameters in place
  resetetatable();
  int mode = 1;
  double unused = 0;
  estblups(&mode, &unused);
  fcnthetad2s2(n, x, f);
}

}  // namespace

StdErrObjectives EngineStdErrObjectives() {
  StdErrObjectives o;
  o.firstorder = fcnthetad2s2;
  o.conditionalhessian = fcnthetad2s2etas;
  o.laplacian = fcnlaglthetad2;
  o.naivepooled = fcnthetampi;
  o.firstordersubject = fcnthetad2s2one;
  o.laplaciansubject = estblups;
  o.etaobjective = fcneta_;
  o.reseteta = resetetatable;
  return o;
}

StdErrObjectives stderrobjectives = EngineStdErrObjectives();

// The engines' objectives as the standard errors reach them.
#include "engine/EngineServices.h"
#include "engine/StandardErrors.h"

StdErrObjectives EngineStdErrObjectives() {
  StdErrObjectives o;
  o.firstorder = fcnthetad2s2;
  o.laplacian = fcnlaglthetad2;
  o.naivepooled = fcnthetampi;
  o.firstordersubject = fcnthetad2s2one;
  o.laplaciansubject = estblups;
  o.etaobjective = fcneta_;
  o.reseteta = resetetatable;
  return o;
}

StdErrObjectives stderrobjectives = EngineStdErrObjectives();

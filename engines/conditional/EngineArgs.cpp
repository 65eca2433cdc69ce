/*
 * Keeps the caller's pointers, so later steps see changes made through them, and copies only the
 * name and starting thetas.
 */
#include "engines/conditional/EngineArgs.h"

#include "engine/EngineReportSupport.h"

void EngineArgs::Set(int* maxiter_, double* theta0_, int* nth_, double* omega0_, int* neta_,
                     int* nsubj_, double* etaout_, double* stderrtable_, const char* engineName) {
  maxiter = maxiter_;
  theta0 = theta0_;
  nth = nth_;
  omega0 = omega0_;
  neta = neta_;
  nsubj = nsubj_;
  etaout = etaout_;
  stderrtable = stderrtable_;
  name = EngineName20(engineName);
  // With a null pointer or a count below 1, starttheta keeps its previous contents.
  if (theta0_ != nullptr && nth_ != nullptr && *nth_ > 0) starttheta.assign(theta0_, theta0_ + *nth_);
}

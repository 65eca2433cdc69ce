/*
 * Pads names for the log and gathers the ODE failure state of the processes. A report calls
 * CollectOdeFailures first and EndOdeCollection last, since the latter zeroes the odeerrorindex
 * that the former reads.
 */
#include "engine/EngineReportSupport.h"

#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"

std::string EngineName20(const char* name) {
  std::string s;
  // A null name skips the loop and yields 20 blanks; "CL" yields CL and 18 blanks.
  for (int k = 0; k < 20 && name && name[k]; ++k) s += name[k];
  s.resize(20, ' ');
  return s;
}

std::string Trimmed(const std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

bool OdeFailures::Any() const {
  // Any negative code, not the sign of a sum: codes of other signs must not
  // hide a failure.
  for (int c : codes)
    if (c < 0) return true;
  return false;
}

OdeFailures CollectOdeFailures() {
  OdeFailures f;
  if (!EngineMpiActive()) {
    f.codes.assign(1, odeerrorindex);
    f.maxpair[0] = numprintederrors;
    f.maxpair[1] = myid;
    return f;
  }
  const int pair[2] = {numprintederrors, myid};
  EngineReduceMaxLoc(pair, f.maxpair);
  f.codes.assign((std::size_t)EngineMpiSize(), 0);
  EngineGatherInt(odeerrorindex, f.codes.data());
  return f;
}

void EndOdeCollection() {
  odeerrorindex = 0;
  EngineBarrier();
}

#pragma once
// Small helpers shared by the files of the standard errors.
#include <cstdio>
#include <string>

#include "engine/EngineArray.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"

namespace stderrsupport {

// A matrix's storage, or a zero stand-in for an empty one (a model without
// random effects still passes an omega to the packing entry points).
inline double* Storage(EngineArray<double>& a) {
  static double none[1] = {0};
  none[0] = 0;
  return a.data() ? a.data() : none;
}

// The packed vector of (theta, omat, sigmalchol) into pack: internal with
// the Cholesky factor, external with omega; typical magnitudes with typx.
inline void Pack(EngineArray<double>& omat, double* pack) {
  GlobalVariables& g = global_variables;
  int ld = g.leneta, np = g.npackglobal;
  packparameters1_(Storage(g.theta), Storage(omat), &g.sigmalchol, pack, &ld, &np);
}
inline void PackInternal(double* pack) { Pack(global_variables.omegalchol, pack); }
inline void PackExternal(double* pack) { Pack(global_variables.omega, pack); }
inline void TypicalMagnitudes(double* pack) {
  GlobalVariables& g = global_variables;
  int ld = g.leneta, np = g.npackglobal;
  typxparameters1_(Storage(g.theta), Storage(g.omegalchol), &g.sigmalchol, pack, &ld, &np);
}

// (Re)creates an array of the standard-error step with zeros.
inline void Fresh(EngineArray<double>& a, const char* name, long long d1, long long d2 = 1) {
  if (a.created()) a.release(name);
  a.create(name, d1, d2);
}

// Copies the lower triangle of the leading n x n block onto the upper one.
inline void MirrorLower(EngineArray<double>& a, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) a(j, i) = a(i, j);
}

// Clears the leading n x n block: what a failed factorisation left there is
// never read as a covariance.
inline void ClearBlock(EngineArray<double>& a, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = 0;
}

// An engine name as used in the messages: its 15-character field, trimmed.
inline std::string EngineName15(const char* name) {
  std::string s;
  for (int k = 0; k < 15 && name && name[k]; ++k) s += name[k];
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline bool FirstProcess() { return myid == 0; }

inline void Console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}
inline std::string Free(const char* text) { return fortfmt::Record().Text(text).Str(); }
inline std::string FreeEmpty() { return fortfmt::Record().Str(); }

}  // namespace stderrsupport

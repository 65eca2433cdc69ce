#pragma once
// What the parts of the LSODA driver share: the arguments of one call, the
// writing of message records and the check of the inputs.
#include "ode/FortranFormat.h"
#include "ode/Lsoda.h"
#include "ode/MessageUnit.h"

namespace lsoda {

// The arguments of one driver call, with 1-based views of the work arrays.
struct Call {
  OdeRhs f;
  int* neq;
  double* y;
  double* t;
  double* tout;
  int* itol;
  double* rtol;
  double* atol;
  int* itask;
  int* istate;
  int* iopt;
  double* rwork;
  int* lrw;
  int* iwork;
  int* liw;
  LsodaJac jac;
  int* jt;
  int* iwarn;
  double h0 = 0.0;  // the first step asked for (first call only)
  double& RW(int i) { return rwork[i - 1]; }
  int& IW(int i) { return iwork[i - 1]; }
  double Rtol(int i) const { return (*itol >= 3) ? rtol[i - 1] : rtol[0]; }
  double Atol(int i) const { return (*itol == 2 || *itol == 4) ? atol[i - 1] : atol[0]; }
};

inline void Put(const fortfmt::Record& r) { odemsg::WriteLine(r.Str()); }
inline void Put(const char* text) { Put(fortfmt::Record().Text(text)); }

// Outcome of the input checks of a call with ISTATE 1 or 3.
enum class Inputs { kOk, kIllegal, kShortRwork, kShortIwork };

// Checks and takes up the inputs (equation count, tolerances, options,
// work-array layout) of a call with ISTATE 1 or 3, writing the record of
// the first illegal input. On kIllegal nothing more may be done but the
// illegal-input return; the short-array outcomes occur only with ISTATE 3.
Inputs CheckInputs(Call& c);

}  // namespace lsoda

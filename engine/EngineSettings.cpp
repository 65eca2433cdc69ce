// The driver's setters of the engine settings: each stores its value and
// raises the setting's set flag (setwhichstderr and setmethodasked raise
// none).
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {
// A reference to the shared state, so each write is visible at once to its other users. The
// setters dereference v without checking it for null or its value for range.
GlobalVariables& g = global_variables;
}

void setnp(const int* v) { g.iflagnp = *v; g.iflagnpset = 1; }
void setanagrad(const int* v) { g.iflaganagrad = *v; g.iflaganagradset = 1; }
void setrestart(const int* v) { g.iflagrestart = *v; g.iflagrestartset = 1; }
void setnorderagq(const int* v) { g.norderagq = *v; g.iflagnorderagqset = 1; }
void setfocehess(const int* v) { g.iflagfocehess = *v; g.iflagfocehessset = 1; }
void setstderr(const int* v) { g.iflagstderr = *v; g.iflagstderrset = 1; }
void setwhichstderr(const int* v) { g.iflagwhichstderr = *v; }
void setmethodlagl(const int* v) { g.methodlagl = *v; g.iflagmethodlaglset = 1; }
void setndigitlagl(const int* v) { g.ndigitlagl = *v; g.iflagndigitlaglset = 1; }
// The method and its digit count have separate flags: calling this alone leaves iflagndigitblupset
// as it was, so readflags can still give ndigitblup its default.
void setmethodblup(const int* v) { g.methodblup = *v; g.iflagmethodblupset = 1; }
void setndigitblup(const int* v) { g.ndigitblup = *v; g.iflagndigitblupset = 1; }
void settolmodlinz(const double* v) { g.tolmodlinz = *v; g.iflagtolmodlinzset = 1; }
void settolstderr(const double* v) { g.tolstderr = *v; g.iflagtolstderrset = 1; }
// Unlike the nrep_pcwres record of the flag file, this leaves ipresample alone.
void setpcwresnrep(const int* v) { g.nrep_pcwres = *v; g.iflagpcwresnrepset = 1; }
void setiexp(const int* v) { g.iflagiexp = *v; g.iflagiexpset = 1; }
void setnburn(const int* v) { g.nburn = *v; g.iflagnburnset = 1; }
void setnsample(const int* v) { g.nsample = *v; g.iflagnsampleset = 1; }
// Reads the value now held: once an engine has replaced the automatic choice 3, the caller gets
// the replacement.
void getwhichstderr(int* v) { *v = g.iflagwhichstderr; }
void setmethodasked(const int* v) { g.imethodasked = *v; }

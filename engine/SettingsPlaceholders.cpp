// Stand-in for the estimation framework's engine settings until the
// framework is built: each setter stores its value and raises its "set" flag,
// as the framework's own will; nothing else reads them yet.
#include "engine/EngineRoutines.h"

namespace {

struct IntSetting {
  int value = 0;
  int set = 0;
  void Store(const int* v) {
    value = *v;
    set = 1;
  }
};
struct RealSetting {
  double value = 0.0;
  int set = 0;
  void Store(const double* v) {
    value = *v;
    set = 1;
  }
};

IntSetting np, anagrad, restart, norderagq, focehess, stderrDiff, methodlagl,
    ndigitlagl, methodblup, ndigitblup, pcwresnrep, iexp, nburn, nsample;
RealSetting tolmodlinz, tolstderr;
int whichStderr = 0;

}  // namespace

void setnp(const int* v) { np.Store(v); }
void setanagrad(const int* v) { anagrad.Store(v); }
void setrestart(const int* v) { restart.Store(v); }
void setnorderagq(const int* v) { norderagq.Store(v); }
void setfocehess(const int* v) { focehess.Store(v); }
void setstderr(const int* v) { stderrDiff.Store(v); }
void setwhichstderr(const int* v) { whichStderr = *v; }
void setmethodlagl(const int* v) { methodlagl.Store(v); }
void setndigitlagl(const int* v) { ndigitlagl.Store(v); }
void setmethodblup(const int* v) { methodblup.Store(v); }
void setndigitblup(const int* v) { ndigitblup.Store(v); }
void settolmodlinz(const double* v) { tolmodlinz.Store(v); }
void settolstderr(const double* v) { tolstderr.Store(v); }
void setpcwresnrep(const int* v) { pcwresnrep.Store(v); }
void setiexp(const int* v) { iexp.Store(v); }
void setnburn(const int* v) { nburn.Store(v); }
void setnsample(const int* v) { nsample.Store(v); }
void getwhichstderr(int* v) { *v = whichStderr; }

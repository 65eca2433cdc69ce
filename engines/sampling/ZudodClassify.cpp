// The classes of ZUDOD's thetas: a theta in a C column is updated by the
// regression of the M step (class 0) unless the column ties it to an extra
// random effect (class 1, set by the driver); a theta in no column is
// mixratio-like (class 2) or, as the last theta of a Gaussian model, the
// residual error (class 3; class 2 when the data have censored observations,
// see residualerrorrescaled). Classes 1 and 2 are optimised over the SIR
// draws.
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

Record IntList(const char* title, const EngineArray<int>& v, int from, int to) {
  Record r;
  r.Text(title);
  for (int i = from; i <= to; ++i) r.Int(v(i));
  return r;
}

}  // namespace

bool residualerrorrescaled() {
  return allowgaussianfit_() == 1 && global_variables.ncensoredtotal == 0;
}

void classifytheta(int* nbaseeta, int* nextraeta, int* nbasetheta) {
  GlobalVariables& g = global_variables;
  ZudodLocalVariables& z = zudodlocalvariables;
  const int nt = g.ntheta, ncol = *nbasetheta < nt ? *nbasetheta : nt;
  const bool gaussian = residualerrorrescaled();
  std::vector<int> active;
  ZudodConsole(Record().Text("nbase theta = ").Int(*nbasetheta));
  for (int m = 1; m <= nt; ++m) {
    bool inColumn = false;
    for (int j = 1; j <= ncol && !inColumn; ++j) {
      if (z.iseqtheta(j) != m || (z.itypetheta(m) != 0 && z.itypetheta(m) != 1)) continue;
      inColumn = true;
      if (z.itypetheta(m) == 0) {
        ZudodConsole(Record().Text("theta ").Int(m).Text(" is base paired"));
      } else {
        ZudodConsole(Record().Text("theta ").Int(m).Text(" is bare"));
        active.push_back(m);
      }
    }
    if (inColumn) continue;
    if (m != nt || !gaussian) {
      z.itypetheta(m) = 2;
      ZudodConsole(Record().Text("theta ").Int(m).Text(" is a mixratio-like parameter"));
      active.push_back(m);
    } else {
      z.itypetheta(m) = 3;
      ZudodConsole(Record().Text("theta ").Int(m).Text(" is eps"));
    }
  }
  EngineBarrier();
  ZudodConsole(Record());
  ZudodConsole(IntList("itypethetaz=", z.itypetheta, 1, nt));
  ZudodConsole(Record().Text("nactivearg =").Int(static_cast<int>(active.size())));
  ZudodConsole(Record().Text("activearg list="));
  Record list;
  for (int m : active) list.Int(m);
  ZudodConsole(list);
  ZudodConsole(Record().Text("nExtraEta=").Int(*nextraeta).Text(" nBaseEta=").Int(*nbaseeta));
  ZudodConsole(IntList("maptheta=", z.maptheta, 1, nt));
  ZudodConsole(Record().Text("nbaseTheta=").Int(*nbasetheta));
  if (*nextraeta < 1)
    ZudodConsole(Record().Text("no bare thetas mapped to extra etas"));
  else
    ZudodConsole(IntList("thetas for extra etas ", z.maptheta, *nbasetheta - *nextraeta + 1,
                    *nbasetheta < nt ? *nbasetheta : nt));
  std::fflush(stdout);
  EngineBarrier();
}

// Stopping rules of the fixed-effect minimiser, and the enlargement of its
// maximum step after every step of that length.
#include <cmath>
#include <cstdio>

#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "ode/FortranFormat.h"

using namespace minimiser;

// Decides whether the minimiser stops, leaving the reason in itrmcd, or 0 to go on. The tests run
// in a fixed order and the first that holds wins, so a failed line search ends as 3 or 7 even
// where the gradient is already small. Only a pass that meets none of them reaches the stepmax
// update.
void umstop(int* n, double* xp, double* fp, double* gp, double* xc,
            int* itncnt, int* iconsecmax, double* stepmax, int* itrmcd,
            double* gradtol, double* steptol, double* sx, double* fscale,
            int* itnlimit, int* iretcd, int* mxtake) {
  const GlobalVariables& g = global_variables;
  const int nn = *n;
  if (saveearlyvars.globalstop) {
    *itrmcd = 6;
    return;
  }
  *itrmcd = 0;
  if (*iretcd == 2) {
    *itrmcd = 7;
    return;
  }
  if (*iretcd == 1) {
    *itrmcd = 3;
    return;
  }
  // Scaled gradient; a gradient that is not a number never passes.
  const double rgx = ScaledGradient(nn, xp, *fp, gp, sx, *fscale);
  if (myid == 0)
    fortfmt::Record().Text("max element scaled gradient and tol =").Real(rgx).Real(*gradtol)
        .Write(stdout);
  if (rgx <= *gradtol) {
    *itrmcd = 1;
    return;
  }
  // At iteration 0 only the gradient is judged: the step test, the iteration limit and the stepmax
  // update are skipped.
  if (*itncnt == 0) return;
  NanMax rsx;
  for (int i = 0; i < nn; ++i) rsx.Add(std::fabs(xp[i] - xc[i]) / MaxMag(xp[i], 1.0 / sx[i]));
  if (rsx.Get() <= *steptol) {
    *itrmcd = 2;
    return;
  }
  const int count = g.idengine == 5 ? g.itotaliter : *itncnt;
  if (count >= *itnlimit) {
    *itrmcd = 4;
    return;
  }
  // Two such steps in a row take a stepmax of 2 to 3, then 4.5; a shorter step clears the count
  // but leaves stepmax enlarged.
  if (*mxtake) {
    ++*iconsecmax;
    if (myid == 0)
      fortfmt::Record().Text("iconsecmax=").Int(*iconsecmax).Text("stepmax=").Real(*stepmax)
          .Write(stdout);
    *stepmax *= 1.5;
  } else {
    *iconsecmax = 0;
  }
}

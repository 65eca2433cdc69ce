// The point a Lindstrom-Bates fit stopped in its iterations ends at: the
// lowest at which the iterations (or the start-up) evaluated the objective
// with the etas settled, kept with everything its report needs. Searching
// the subjects' etas at a point whose etas no pass had settled (the last
// fixed-effect step's end, or where a stopped step got to) cost a large
// study most of what its stop cost: on 3,000 subjects about 26 of 31
// processor seconds.
#include <algorithm>
#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"

namespace {

GlobalVariables& g = global_variables;

void CopyOut(const EngineArray<double>& from, std::vector<double>* to) {
  to->assign(from.data(), from.data() + from.size());
}

void CopyIn(const std::vector<double>& from, EngineArray<double>& to) {
  if (static_cast<long long>(from.size()) != to.size()) return;
  std::copy(from.begin(), from.end(), to.data());
}

}  // namespace

void KeepSettledPoint(FoceRun& r, const double* x, double f) {
  if (r.startterms.empty() || !(f < r.settled.f)) return;
  FoceSettledPoint& p = r.settled;
  p.held = true;
  p.f = f;
  p.x.assign(x, x + r.npack);
  p.terms.swap(r.startterms);
  CopyOut(g.etatable, &p.etas);
  CopyOut(g.etasdtable, &p.etasd);
}

bool EndAtSettledPoint(FoceRun& r) {
  FoceSettledPoint& p = r.settled;
  if (!p.held) return false;
  CopyIn(p.etas, g.etatable);
  CopyIn(p.etasd, g.etasdtable);
  laglenginevariables.laglbestll = HUGE_VAL;
  int ieng = 0;
  putbestvecx(&p.f, p.x.data(), &r.npack, &ieng);
  getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
  r.lbterms = p.terms;
  r.bestwithsd = true;
  return true;
}

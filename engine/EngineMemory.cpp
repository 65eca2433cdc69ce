// Creation and release of the arrays of one estimation run.
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "engine/GlobalVariables.h"


namespace {

// Applies op(group-member, "name") to every array that allocateglobalarrays
// creates, so that creation and release cannot drift apart.
template <class Op>
void ForEachRunArray(Op op) {
  // One line here gives an array both its creation and its release. The lines run without a
  // condition, so an array that only some runs make stays out of the list and is tested with
  // created() in cleanmemory.
  GlobalVariables& g = global_variables;
  StandardErrorVariables& s = standarderrorvariables;
  EstBlupsVariables& b = estblupsvariables;
  FoceEngineVariables& f = foceenginevariables;
  // The sizes are read from the groups at each call, so they must be stored before creation
  // begins. Holding them as long long keeps the products below from overflowing an int: H = 50000
  // gives hd * hd = 2500000000.
  const long long ne = g.leneta, ns = g.nsub, nt = g.ntheta;
  const long long hd = g.hessiandimension, no = g.totalobsnumber;
  // Length of one triangle of an NE x NE matrix, diagonal included: NE = 3 gives 3 * 4 / 2 = 6.
  // The product of two neighbouring integers is even, so the division is exact.
  const long long tri = ne * (ne + 1) / 2;

  // NE x NE
  op(g.focehess, "focehess", ne, ne, 1);
  op(g.omega, "omega", ne, ne, 1);
  op(g.omegainv, "omegainv", ne, ne, 1);
  op(g.omegamask, "omegamask", ne, ne, 1);
  op(g.omegafreeze, "omegafreeze", ne, ne, 1);
  op(g.omegacholsub, "omegacholsub", ne, ne, 1);
  op(g.omegalcholinv, "omegalcholinv", ne, ne, 1);
  op(g.omegalchol, "omegalchol", ne, ne, 1);
  op(g.omegasubnew, "omegasubnew", ne, ne, 1);
  op(g.diomegalchol, "diomegalchol", ne, ne, 1);
  op(g.djomegalchol, "djomegalchol", ne, ne, 1);
  op(g.etainvhessacc, "etainvhessacc", ne, ne, 1);
  op(g.etainvhessaccbest, "etainvhessaccbest", ne, ne, 1);
  // H x H
  op(g.h, "h", hd, hd, 1);
  op(g.flathess, "flathess", hd, hd, 1);
  op(s.hesscovparam_int, "hesscovparam_int", hd, hd, 1);
  op(s.hesscovparam_ext, "hesscovparam_ext", hd, hd, 1);
  op(s.sandcovparam_int, "sandcovparam_int", hd, hd, 1);
  op(s.sandcovparam_ext, "sandcovparam_ext", hd, hd, 1);
  op(s.scorecovparam_int, "scorecovparam_int", hd, hd, 1);
  op(s.scorecovparam_ext, "scorecovparam_ext", hd, hd, 1);
  op(f.hesswork, "hesswork", hd, hd, 1);
  // NS x H x H
  op(b.hwrkblup, "hwrkblup", ns, hd, hd);
  // Both arrays grow with the square of H for every subject: NS = 100 and H = 20 take 100 * 20 *
  // 20 = 40000 elements each.
  op(b.hwrkblupbest, "hwrkblupbest", ns, hd, hd);
  // NT
  op(g.theta, "theta", nt, 1, 1);
  op(g.thetalo, "thetalo", nt, 1, 1);
  op(g.thetahi, "thetahi", nt, 1, 1);
  op(g.typxtheta, "typxtheta", nt, 1, 1);
  op(g.ibtype, "ibtype", nt, 1, 1);
  op(g.ibtight, "ibtight", nt, 1, 1);
  // NE
  op(g.eta, "eta", ne, 1, 1);
  op(g.stddeveta, "stddeveta", ne, 1, 1);
  op(g.eta_shrink, "eta_shrink", ne, 1, 1);
  op(g.phigradv2, "phigradv2", ne, 1, 1);
  op(b.typxblup, "typxblup", ne, 1, 1);
  op(b.xblup, "xblup", ne, 1, 1);
  // H
  op(g.xpls, "xpls", hd, 1, 1);
  op(g.xbestloglike, "xbestloglike", hd, 1, 1);
  op(g.typxbestloglike, "typxbestloglike", hd, 1, 1);
  op(g.gpls, "gpls", hd, 1, 1);
  op(g.wrk, "wrk", hd, 1, 1);
  op(g.hessiandiagonal, "hessiandiagonal", hd, 1, 1);
  op(g.gradientcurrentiter, "gradientcurrentiter", hd, 1, 1);
  op(g.newtonstepdirection, "newtonstepdirection", hd, 1, 1);
  op(g.diagonalscalingmatrix, "diagonalscalingmatrix", hd, 1, 1);
  op(g.gradientdifference, "gradientdifference", hd, 1, 1);
  op(g.hessianmultiplystep, "hessianmultiplystep", hd, 1, 1);
  op(g.typx, "typx", hd, 1, 1);
  op(g.x, "x", hd, 1, 1);
  op(g.typyzed, "typyzed", hd, 1, 1);
  op(g.yzed, "yzed", hd, 1, 1);
  op(g.vecsavebest, "vecsavebest", hd, 1, 1);
  op(g.scorevec, "scorevec", hd, 1, 1);
  op(b.wrkblup, "wrkblup", hd, 1, 1);
  op(b.hessiandiagonalblup, "hessiandiagonalblup", hd, 1, 1);
  op(b.gradientcurrentiterblup, "gradientcurrentiterblup", hd, 1, 1);
  op(b.newtonstepdirectionblup, "newtonstepdirectionblup", hd, 1, 1);
  op(b.diagonalscalingmatrixblup, "diagonalscalingmatrixblup", hd, 1, 1);
  op(b.gradientdifferenceblup, "gradientdifferenceblup", hd, 1, 1);
  op(b.hessianmultiplystepblup, "hessianmultiplystepblup", hd, 1, 1);
  // typxbase, xparam_int, xparam_ext and zjacobparmap of the same group are left out of this list,
  // because they need not exist at the end of a run; cleanmemory tests for each of them.
  op(s.xbase, "xbase", hd, 1, 1);
  op(s.xbase_ext, "xbase_ext", hd, 1, 1);
  // NS
  op(g.blupllsub, "blupllsub", ns, 1, 1);
  op(g.blupllsubbest, "blupllsubbest", ns, 1, 1);
  // NO
  op(g.wresall, "wresall", no, 1, 1);
  op(g.cwresall, "cwresall", no, 1, 1);
  op(g.pcwresall, "pcwresall", no, 1, 1);
  op(g.wiresall, "wiresall", no, 1, 1);
  op(g.varfun, "varfun", no, 1, 1);
  op(g.wtresidual, "wtresidual", no, 1, 1);
  op(g.predse, "predse", no, 1, 1);
  op(g.predvalue, "predvalue", no, 1, 1);
  op(g.yobs, "yobs", no, 1, 1);
  op(g.cdfpcwresall, "cdfpcwresall", no, 1, 1);
  op(g.cdfyobsall, "cdfyobsall", no, 1, 1);
  // H*H as one vector, NT(NT+1)/2
  op(g.stderrtable_vinf, "stderrtable_vinf", hd * hd, 1, 1);
  // Room for one triangle of an NT x NT matrix: NT = 4 gives 10 elements.
  op(g.vinf, "vinf", nt * (nt + 1) / 2, 1, 1);
  // NE x NS
  op(g.etatable, "etatable", ne, ns, 1);
  op(g.etatablebest, "etatablebest", ne, ns, 1);
  op(g.etashrinkbysub, "etashrinkbysub", ne, ns, 1);
  op(g.etasdtable, "etasdtable", ne, ns, 1);
  op(g.etasdtablebest, "etasdtablebest", ne, ns, 1);
  // NE(NE+1)/2 x NS
  op(g.cholsub, "cholsub", tri, ns, 1);
  op(g.cholsubbest, "cholsubbest", tri, ns, 1);
}

}  // namespace

// Stores the sizes first, because ForEachRunArray takes them from global_variables and not from
// these arguments. totalobsnumber must already hold the run's count, or the observation arrays get
// the wrong length. With NE = 2 and NS = 10, etatable becomes 2 x 10 and cholsub 3 x 10.
void allocateglobalarrays(int* hessiandimension, int* leneta, int* ntheta, int* nsub) {
  // The sizes come from the arguments; the observation count from the state.
  global_variables.hessiandimension = *hessiandimension;
  global_variables.leneta = *leneta;
  global_variables.ntheta = *ntheta;
  global_variables.nsub = *nsub;
  ForEachRunArray([](auto& a, const char* name, long long d1, long long d2, long long d3) {
    a.create(name, d1, d2, d3);
  });
}

// Undoes allocateglobalarrays and then clears what else the run left in the groups. The listed
// arrays are released without a created() test, so a call belongs after an allocation.
void cleanmemory() {
  // The sizes are ignored here, so a change to them since the allocation does not affect the
  // release.
  ForEachRunArray([](auto& a, const char* name, long long, long long, long long) {
    a.release(name);
  });
  global_variables.modeljacob.release("modeljacob");
  // Made by the sizing call, which some callers of allocateglobalarrays skip.
  if (global_variables.ncensored.created()) global_variables.ncensored.release("ncensored");
  // The run's warnings went into its report.
  global_variables.enginewarnings.clear();
  // Reset so that a later run in the same process does not start with this run's value.
  global_variables.stderrbound = 0;
  // The standard-error step's own arrays go with the run's, so that a later
  // run in the same process can make them afresh.
  StandardErrorVariables& s = standarderrorvariables;
  if (s.typxbase.created()) s.typxbase.release("typxbase");
  if (s.xparam_int.created()) s.xparam_int.release("xparam_int");
  if (s.xparam_ext.created()) s.xparam_ext.release("xparam_ext");
  if (s.zjacobparmap.created()) s.zjacobparmap.release("zjacobparmap");
}

// The accessors through which the driver side reads the engine's results.
#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using ResultAccessorsTest = EngineTest;
GlobalVariables& g = global_variables;

void SetEtaCount(int n) {
  stubModel.ranefNames.clear();
  for (int i = 0; i < n; ++i) stubModel.ranefNames.push_back("n" + std::to_string(i));
}

void SetOmega(std::initializer_list<double> columnMajor) {
  long long k = 1;
  for (double v : columnMajor) g.omega(k++) = v;
  updatedecomp();
}

TEST_F(ResultAccessorsTest, OmegaItsInverseDeterminantAndFactor) {
  Size(3);
  int n = 2;
  SetOmega({4, 0, 0, 9});
  // Other values in the upper triangles never reach the caller.
  g.omega(1, 2) = 123;
  g.omegainv(1, 2) = 456;
  double om[4], ominv[4], det = 0;
  getomega(&n, om, ominv, &det);
  EXPECT_EQ(om[0], 4);
  EXPECT_EQ(om[1], 0);
  EXPECT_EQ(om[2], 0);
  EXPECT_EQ(om[3], 9);
  EXPECT_EQ(ominv[0], 0.25);
  EXPECT_DOUBLE_EQ(ominv[3], 1.0 / 9);
  EXPECT_EQ(ominv[1], ominv[2]);
  EXPECT_EQ(det, 36);

  // The factor, with L' mirrored into the upper triangle.
  SetOmega({4, 2, 2, 5});
  double ch[4];
  getomegachol(&n, ch);
  EXPECT_EQ(ch[0], 2);
  EXPECT_EQ(ch[1], 1);
  EXPECT_EQ(ch[2], 1);
  EXPECT_EQ(ch[3], 2);
  getomega(&n, om, ominv, &det);
  EXPECT_EQ(det, 16);
  EXPECT_EQ(om[2], 2);

  // n <= 0: det = 1 and nothing else.
  int zero = 0;
  om[0] = -1;
  getomega(&zero, om, ominv, &det);
  EXPECT_EQ(det, 1);
  EXPECT_EQ(om[0], -1);
  cleanmemory();
}

TEST_F(ResultAccessorsTest, ScalarsThetasAndShrinkage) {
  Size(3, {2, 0, 3});
  for (int i = 1; i <= 3; ++i) g.theta(i) = 10 * i;
  g.finalenginell = -123.5;
  g.iexitcode = 4;
  g.eps_shrink = -1e6;  // not computed
  double th[3] = {}, x = 0;
  int n = 3, code = 0;
  gettheta(&n, th);
  EXPECT_EQ(th[2], 30);
  getlaplaceengine(&x);
  EXPECT_EQ(x, -123.5);
  getreturncode(&code);
  EXPECT_EQ(code, 4);
  geteps_shrink(&x);
  EXPECT_EQ(x, -1e6);

  g.eta_shrink(1) = 0.1;
  g.eta_shrink(2) = 0.2;
  for (int s = 1; s <= 3; ++s)
    for (int i = 1; i <= 2; ++i) g.etashrinkbysub(i, s) = s + i / 10.0;
  double v[2] = {};
  geteta_shrink(v);
  EXPECT_EQ(v[1], 0.2);
  int first = 0;  // subjects of this accessor count from 0
  geteta_shrinkbysub(&first, v);
  EXPECT_EQ(v[0], 1.1);
  EXPECT_EQ(v[1], 1.2);

  for (int s = 1; s <= 3; ++s) g.blupllsub(s) = -s;
  double ll[3] = {};
  int ns = 0;
  getllbysub(&ns, ll);
  EXPECT_EQ(ns, 3);
  EXPECT_EQ(ll[2], -3);
  cleanmemory();
}

TEST_F(ResultAccessorsTest, PerObservationColumnsOfOneSubject) {
  Size(3, {2, 0, 3});
  struct Column {
    const char* name;
    EngineArray<double>& source;
    void (*accessor)(int*, double*);
  };
  const Column columns[] = {
      {"wres", g.wresall, getwres},          {"cwres", g.cwresall, getcwres},
      {"wires", g.wiresall, getwires},       {"pcwres", g.pcwresall, getpcwres},
      {"cdfpcwres", g.cdfpcwresall, getcdfpcwres},
      {"cdfyobs", g.cdfyobsall, getcdfyobs}, {"predse", g.predse, getpredse},
  };
  int c = 0;
  for (const Column& col : columns) {
    SCOPED_TRACE(col.name);
    ++c;
    for (long long k = 1; k <= 5; ++k) col.source(k) = 100 * c + k;
    double v[4] = {-1, -1, -1, -1};
    int third = 3, second = 2;
    col.accessor(&third, v);
    EXPECT_EQ(v[0], 100 * c + 3);
    EXPECT_EQ(v[2], 100 * c + 5);
    EXPECT_EQ(v[3], -1);
    v[0] = -1;
    col.accessor(&second, v);  // no observations: nothing copied
    EXPECT_EQ(v[0], -1);
  }
  int nobs = -1, isub = 1;
  getnobs(&isub, &nobs);
  EXPECT_EQ(nobs, 2);
  isub = 2;
  getnobs(&isub, &nobs);
  EXPECT_EQ(nobs, 0);
  cleanmemory();
}

TEST_F(ResultAccessorsTest, AccessorsStayInsideTheirTablesWhateverTheState) {
  Size(3, {2, 3});
  double v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int nobs = -1;
  for (int isub : {0, 3, -7, 1000}) {  // subjects count from 1 here
    getnobs(&isub, &nobs);
    EXPECT_EQ(nobs, 0);
    getwres(&isub, v);
  }
  for (int isub : {-1, 2, 1000}) geteta_shrinkbysub(&isub, v);  // from 0 here
  EXPECT_EQ(v[0], -1);
  // An index that a broken run left pointing past the residual arrays.
  g.newsub(3) = 50;
  int second = 2;
  getnobs(&second, &nobs);
  EXPECT_EQ(nobs, 47);
  getpcwres(&second, v);  // copies the three observations the table holds
  EXPECT_EQ(v[3], -1);
  // A caller asking for more thetas or random effects than the run has.
  int many = 8;
  double th[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, om[64], ominv[64], det = 0;
  gettheta(&many, th);
  EXPECT_EQ(th[3], -1);
  getomega(&many, om, ominv, &det);
  cleanmemory();

  // After cleanmemory only the observation index is left: the copies do
  // nothing.
  int one = 1, two = 2;
  getnobs(&one, &nobs);
  EXPECT_EQ(nobs, 2);
  v[0] = -1;
  getwres(&one, v);
  EXPECT_EQ(v[0], -1);
  getomega(&two, om, ominv, &det);
  EXPECT_EQ(det, 1);
  int m = 0;
  g.iflagstderr = 1;
  getomegacholvar(v, &m);
  EXPECT_EQ(m, 3);
  getomegase(v, om);
  EXPECT_EQ(om[0], 0);
}

// Fills the internal covariances so that cov(p, p) = 1000 w + p for kind w.
void FillInternalCovariances() {
  StandardErrorVariables& s = standarderrorvariables;
  EngineArray<double>* kinds[] = {&s.hesscovparam_int, &s.sandcovparam_int,
                                  &s.scorecovparam_int};
  for (int w = 0; w < 3; ++w)
    for (long long p = 1; p <= kinds[w]->dim1(); ++p) (*kinds[w])(p, p) = 1000 * w + p;
}

TEST_F(ResultAccessorsTest, OmegaCholeskyVariancesOfADiagonalOmega) {
  // Four random effects, one diagonal block, eight thetas.
  stubModel.fixefNames = {"a", "b", "c", "d", "e", "f", "g", "CEps"};
  stubModel.thetaMap = {0, 1, 2, 3, 4, 5, 6, 7};
  SetEtaCount(4);
  stubModel.nPack = 12;
  stubModel.sequences = {{4, 0}};
  stubModel.packedIndex = {{{0, 0}, 8}, {{1, 1}, 9}, {{2, 2}, 10}, {{3, 3}, 11}};
  Size(3);
  for (int i = 1; i <= 4; ++i) g.omegamask(i, i) = 1;
  FillInternalCovariances();
  double v[10];
  int m = 0;
  for (int w : {0, 1, 2}) {
    SCOPED_TRACE(w);
    g.iflagstderr = 1;
    g.iflagwhichstderr = w;
    getomegacholvar(v, &m);
    EXPECT_EQ(m, 10);
    const double expect[10] = {1000. * w + 9, 0, 1000. * w + 10, 0, 0, 1000. * w + 11, 0,
                               0, 0, 1000. * w + 12};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], expect[k]) << k;
  }
  // An unresolved automatic choice (a stopped run) stores nothing.
  g.iflagwhichstderr = 3;
  getomegacholvar(v, &m);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], 0) << k;
  // No standard errors requested: zeros, m still set.
  g.iflagstderr = 0;
  g.iflagwhichstderr = 0;
  m = 0;
  getomegacholvar(v, &m);
  EXPECT_EQ(m, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], 0) << k;
  cleanmemory();
}

TEST_F(ResultAccessorsTest, OmegaCholeskyVariancesOfARepeatedBlockReuseItsParameters) {
  // nV, nCl diagonal, repeated once (same): packed parameters 4 and 5 serve
  // both blocks; ntheta 3.
  SetEtaCount(4);
  stubModel.nPack = 5;
  stubModel.sequences = {{2, 1}};
  stubModel.packedIndex = {{{0, 0}, 3}, {{1, 1}, 4}};
  Size(3);
  for (int i = 1; i <= 4; ++i) g.omegamask(i, i) = 1;
  FillInternalCovariances();
  g.iflagstderr = 1;
  double v[10];
  int m = 0;
  getomegacholvar(v, &m);
  const double expect[10] = {4, 0, 5, 0, 0, 4, 0, 0, 0, 5};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(v[k], expect[k]) << k;
  cleanmemory();
}

// The driver's table: variance of packed parameter p (from 0) in block w is
// 100 w + (p + 1)^2, so its standard error is recognisable.
std::vector<double> StdErrTable(int np) {
  std::vector<double> t((std::size_t)(3 * np * np), -99.0);
  for (int w = 0; w < 3; ++w)
    for (int p = 0; p < np; ++p) t[(std::size_t)(w * np * np + p * (np + 1))] = 100 * w + (p + 1) * (p + 1);
  return t;
}

TEST_F(ResultAccessorsTest, OmegaStandardErrorsOfBlocksRepetitionsAndFrozenEffects) {
  // A 2 x 2 full block repeated once: packed 3 (1,1), 4 (2,1), 5 (2,2).
  SetEtaCount(4);
  stubModel.nPack = 6;
  stubModel.sequences = {{2, 1}};
  stubModel.packedIndex = {{{0, 0}, 3}, {{1, 0}, 4}, {{1, 1}, 5}};
  Size(3);
  for (int i = 1; i <= 4; ++i) g.omegamask(i, i) = 1;
  g.iflagstderr = 1;
  g.iflagwhichstderr = 0;
  std::vector<double> table = StdErrTable(6);
  double se[16];
  getomegase(table.data(), se);
  auto S = [&](int i, int j) { return se[(i - 1) + (j - 1) * 4]; };
  EXPECT_EQ(S(1, 1), 4);
  EXPECT_EQ(S(1, 2), 5);
  EXPECT_EQ(S(2, 1), 5);
  EXPECT_EQ(S(2, 2), 6);
  EXPECT_EQ(S(3, 3), 4);  // the repetition gets the block's standard errors
  EXPECT_EQ(S(3, 4), 5);
  EXPECT_EQ(S(4, 3), 5);
  EXPECT_EQ(S(4, 4), 6);
  EXPECT_EQ(S(1, 3), 0);  // cross-block elements stay 0
  EXPECT_EQ(S(4, 2), 0);

  // A variance that was not computed (ZUDOD's -99 marker, or a value that is
  // not a number) has the standard error 0, never the root of a non-variance;
  // the repetition takes the same 0.
  table[3 * 7] = -99.0;
  table[5 * 7] = std::nan("");
  getomegase(table.data(), se);
  EXPECT_EQ(S(1, 1), 0);
  EXPECT_EQ(S(2, 2), 0);
  EXPECT_EQ(S(4, 4), 0);
  EXPECT_EQ(S(2, 1), 5);
  table = StdErrTable(6);

  // The sandwich block of the table.
  g.iflagwhichstderr = 1;
  getomegase(table.data(), se);
  EXPECT_EQ(S(1, 1), std::sqrt(116.0));

  // An unresolved kind or a packed index outside the table reads nothing.
  g.iflagwhichstderr = 3;
  getomegase(table.data(), se);
  for (double e : se) EXPECT_EQ(e, 0);
  g.iflagwhichstderr = 0;
  stubModel.packedIndex = {{{0, 0}, 6}, {{1, 1}, 4000}};
  getomegase(table.data(), se);
  for (double e : se) EXPECT_EQ(e, 0);

  g.iflagstderr = 0;
  stubModel.packedIndex = {{{0, 0}, 3}};
  getomegase(table.data(), se);
  for (double e : se) EXPECT_EQ(e, 0);
  cleanmemory();
}

TEST_F(ResultAccessorsTest, FrozenRandomEffectBeforeABlockHasNoStandardError) {
  // Random effect 1 frozen; a diagonal block of 2 after it.
  SetEtaCount(3);
  stubModel.nPack = 5;
  stubModel.sequences = {{2, 0}};
  stubModel.packedIndex = {{{1, 1}, 3}, {{2, 2}, 4}};
  Size(3);
  g.omegamask(1, 1) = -1;
  g.omegamask(2, 2) = 1;
  g.omegamask(3, 3) = 1;
  g.iflagstderr = 1;
  std::vector<double> table = StdErrTable(5);
  double se[9];
  getomegase(table.data(), se);
  EXPECT_EQ(se[0], 0);
  EXPECT_EQ(se[4], 4);  // (2,2): packed 3
  EXPECT_EQ(se[8], 5);  // (3,3): packed 4
  EXPECT_EQ(se[7], 0);
  cleanmemory();
}

}  // namespace

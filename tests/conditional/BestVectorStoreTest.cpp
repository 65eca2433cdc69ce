// The best-vector store: only a strictly lower objective is stored (never a
// NaN), with the eta tables as they stood; the minimiser's hooks convert the
// thetas to and from its unbounded coordinates and act only for the
// Laplacian engine.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"

namespace {

GlobalVariables& g = global_variables;

class BestVectorStore : public ::testing::Test {
 protected:
  void SetUp() override {
    g.totalobsnumber = 4;
    int hd = 3, ne = 2, nt = 2, ns = 3;
    allocateglobalarrays(&hd, &ne, &nt, &ns);
    g.modeljacob.create("modeljacob", 2, 4);
    laglenginevariables.laglbestll = 1e100;
    g.idengine = 3;
  }
  void TearDown() override { cleanmemory(); }
  // Marks every eta table with the value v.
  static void Mark(double v) {
    for (auto* a : {&g.etatable, &g.etasdtable, &g.cholsub, &g.etainvhessacc,
                    &estblupsvariables.hwrkblup})
      for (long long i = 1; i <= a->size(); ++i) (*a)(i) = v;
  }
  static bool TablesHold(double v) {
    for (auto* a : {&g.etatable, &g.etasdtable, &g.cholsub, &g.etainvhessacc,
                    &estblupsvariables.hwrkblup})
      for (long long i = 1; i <= a->size(); ++i)
        if ((*a)(i) != v) return false;
    return true;
  }
};

TEST_F(BestVectorStore, StoresOnlyStrictlyLowerObjectivesWithTheirTables) {
  struct Step {
    double f;
    bool stored;
  };
  // 1e100 is above any objective; an equal value and a NaN are not better.
  const Step steps[] = {{5.0, true}, {5.0, false}, {NAN, false}, {6.0, false}, {4.0, true}};
  double best = 1e100;
  int k = 0;
  for (const Step& st : steps) {
    double v[2] = {st.f, -double(++k)};
    int n = 2, ieng = -1;
    Mark(k);
    putbestvecx(const_cast<double*>(&st.f), v, &n, &ieng);
    EXPECT_EQ(ieng, 3);
    if (st.stored) best = st.f;
    EXPECT_EQ(laglenginevariables.laglbestll, best) << k;
    EXPECT_EQ(g.etatablebest(1, 1) == k, st.stored) << k;
  }
  // Back to the point of 4: its vector and tables.
  Mark(-1);
  double f = 0, v[2] = {0, 0};
  int n = 2;
  getbestvecx(&f, v, &n);
  EXPECT_EQ(f, 4.0);
  EXPECT_EQ(v[1], -5.0);
  EXPECT_TRUE(TablesHold(5.0));
}

TEST_F(BestVectorStore, MinimiserHooksActForTheLaplacianEngineOnlyAndMapTheThetas) {
  // theta 1 between 0 and 10, theta 2 (the residual one) above 0.1.
  g.thetalo(1) = 0;
  g.thetahi(1) = 10;
  g.thetalo(2) = 0.1;
  g.thetahi(2) = 1e20;
  g.typxtheta(1) = g.typxtheta(2) = 1;
  double theta[3] = {2.5, 0.7, 0.3}, y[3] = {0, 0, 0.3};
  int nt = 2, n = 3;
  boundmap(&nt, theta, y);
  double f = 1.0;
  putbestvectorumdriver(&f, y, &n);
  EXPECT_EQ(laglenginevariables.laglbestll, 1e100);
  g.idengine = 5;
  saveearlyvars.loglikeprevearly = 0;
  Mark(8);
  putbestvectorumdriver(&f, y, &n);
  EXPECT_EQ(laglenginevariables.laglbestll, 1.0);
  EXPECT_EQ(saveearlyvars.loglikeprevearly, 1e100);
  // The store holds thetas.
  EXPECT_NEAR(g.vecsavebest(1), 2.5, 1e-13);
  EXPECT_NEAR(g.vecsavebest(2), 0.7, 1e-13);
  EXPECT_EQ(g.vecsavebest(3), 0.3);
  Mark(0);
  double back[3] = {0, 0, 0}, fb = 0;
  getbestvecumdriver(&fb, back, &n);
  EXPECT_EQ(fb, 1.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], y[i], 1e-13) << i;
  EXPECT_TRUE(TablesHold(8.0));
}

TEST_F(BestVectorStore, ZeroingLeavesTheSumOfInverseHessiansAlone) {
  Mark(3);
  saveetatable();
  etatabletozero();
  EXPECT_EQ(g.etatable(2, 3), 0.0);
  EXPECT_EQ(g.cholsub(1, 1), 0.0);
  EXPECT_EQ(estblupsvariables.hwrkblup(3, 3, 3), 0.0);
  EXPECT_EQ(g.etainvhessacc(2, 2), 3.0);
  EXPECT_EQ(g.etatablebest(2, 3), 3.0);
  etatabletozerobest();
  EXPECT_EQ(g.etatablebest(2, 3), 0.0);
  EXPECT_EQ(g.etainvhessaccbest(2, 2), 3.0);
}

}  // namespace

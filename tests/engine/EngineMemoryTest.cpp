// The arrays of an estimation run: created by the sizing call with the sizes
// of the run and all zeros, released by cleanmemory, once each.
#include <climits>
#include <string>
#include <vector>

#include "engine/EngineArray.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "engine/GlobalVariables.h"
#include "engine/SizingNote.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using EngineMemoryTest = EngineTest;
// The engine keeps its state in one global object, so what one test sizes stays allocated until
// cleanmemory runs. The tests that call Size therefore release before they end; a second sizing in
// the same process would stop at the first array that still exists.
GlobalVariables& g = global_variables;

// Walks the array by its single running index, which starts at 1 and covers all dimensions, so one
// loop serves vectors, matrices and cubes. An array of size 0 passes, as there is no element to
// differ from T().
template <class T>
bool AllZero(const EngineArray<T>& a) {
  for (long long k = 1; k <= a.size(); ++k)
    if (!(a(k) == T())) return false;
  return true;
}

TEST_F(EngineMemoryTest, SizingCreatesEveryArrayWithTheRunsSizesAndZeros) {
  // NT 3, NE 2, NP 5 (so H 5), NS 2, NO 5.
  const int lstderr = Size(3, {2, 3});
  EXPECT_EQ(lstderr, 75);
  EXPECT_EQ(g.npackglobal, 5);
  EXPECT_EQ(g.hessiandimension, 5);
  struct Shape {
    const char* name;
    // A reference, so the checks look at the engine's own arrays as the sizing call left them, not
    // at copies.
    const EngineArray<double>& a;
    long long d1, d2, d3;
  };
  // A vector is expected to report 1 for the dimensions it does not use, which lets one loop check
  // every shape. hwrkblupbest, for example, is 2 x 5 x 5: one H x H block for each of the two
  // subjects.
  const Shape shapes[] = {
      {"omega", g.omega, 2, 2, 1},
      {"etainvhessaccbest", g.etainvhessaccbest, 2, 2, 1},
      {"h", g.h, 5, 5, 1},
      {"hesswork", foceenginevariables.hesswork, 5, 5, 1},
      {"scorecovparam_ext", standarderrorvariables.scorecovparam_ext, 5, 5, 1},
      {"hwrkblupbest", estblupsvariables.hwrkblupbest, 2, 5, 5},
      {"thetahi", g.thetahi, 3, 1, 1},
      {"xblup", estblupsvariables.xblup, 2, 1, 1},
      {"phigradv2", g.phigradv2, 2, 1, 1},
      {"scorevec", g.scorevec, 5, 1, 1},
      {"hessianmultiplystepblup", estblupsvariables.hessianmultiplystepblup, 5, 1, 1},
      {"xbase_ext", standarderrorvariables.xbase_ext, 5, 1, 1},
      {"blupllsub", g.blupllsub, 2, 1, 1},
      {"cdfyobsall", g.cdfyobsall, 5, 1, 1},
      {"stderrtable_vinf", g.stderrtable_vinf, 25, 1, 1},
      {"vinf", g.vinf, 6, 1, 1},
      {"etasdtablebest", g.etasdtablebest, 2, 2, 1},
      {"cholsubbest", g.cholsubbest, 3, 2, 1},
      {"modeljacob", g.modeljacob, 2, 5, 1},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.a.created());
    EXPECT_EQ(s.a.dim1(), s.d1);
    EXPECT_EQ(s.a.dim2(), s.d2);
    EXPECT_EQ(s.a.dim3(), s.d3);
    EXPECT_TRUE(AllZero(s.a));
  }
  // Checked apart from the table, whose references take arrays of double.
  EXPECT_EQ(g.ibtype.size(), 3);
  EXPECT_TRUE(AllZero(g.ibtype));
  EXPECT_TRUE(AllZero(g.ibtight));
  cleanmemory();
}

TEST_F(EngineMemoryTest, WorkVectorsTakeTheLargerOfPackedLengthAndEtaCount) {
  // More etas than packed parameters: H = NE.
  stubModel.ranefNames = {"a", "b", "c", "d"};
  stubModel.nPack = 2;
  Size(3, {1});
  // H is the larger of the two counts: max(2 packed, 4 etas) = 4. The work vectors below follow H,
  // so sizing them by the packed length alone would leave them two elements short.
  EXPECT_EQ(g.hessiandimension, 4);
  EXPECT_EQ(g.x.size(), 4);
  EXPECT_EQ(estblupsvariables.wrkblup.size(), 4);
  cleanmemory();
}

TEST_F(EngineMemoryTest, ModelWithoutRandomEffectsStillGetsEveryArray) {
  stubModel.ranefNames.clear();
  Size(6, {2});
  // An array without elements still counts as created. That is what lets cleanmemory release it
  // like the others, although releasing an array that was not created ends the run.
  EXPECT_TRUE(g.omega.created());
  EXPECT_EQ(g.omega.size(), 0);
  EXPECT_EQ(g.etatable.size(), 0);
  EXPECT_EQ(g.cholsub.size(), 0);
  EXPECT_EQ(g.x.size(), 5);  // H = NP
  // The naive pooled method keeps derivatives by fixed effect.
  EXPECT_EQ(g.modeljacob.dim1(), 3);
  // One subject with two observations gives two columns. The rows are the 3 fixed effects here,
  // where the run with engine 3 above had its 2 etas as rows.
  EXPECT_EQ(g.modeljacob.dim2(), 2);
  cleanmemory();
  EXPECT_FALSE(g.omega.created());
}

TEST_F(EngineMemoryTest, CleanmemoryFreesEverythingButTheNameAndIndexTables) {
  // Taken before the sizing, so that the later difference counts what this run leaves behind and
  // nothing that was allocated earlier.
  const long long before = EngineArrayBytesInUse();
  Size(1, {2, 0, 3});
  EXPECT_GT(EngineArrayBytesInUse(), before);
  // The start-up's packed parameter names live on as well.
  CreateBlankTexts(g.parametersnames, "parametersnames", 6);
  SetText(g.parametersnames(1), "tvV");
  cleanmemory();
  // Twelve texts of fixed length: 2 random effects, 3 fixed effects, 1 observation and the 6
  // packed names created above.
  const long long names = (2 + 3 + 1 + 6) * (long long)ENGINE_TEXT_LENGTH;  // NE, NT, obs, packed
  const long long indexes = 1 * (long long)sizeof(int) + 4 * (long long)sizeof(int);
  EXPECT_EQ(EngineArrayBytesInUse() - before, names + indexes);
  EXPECT_FALSE(g.h.created());
  EXPECT_FALSE(g.modeljacob.created());
  EXPECT_FALSE(estblupsvariables.hwrkblup.created());
  EXPECT_FALSE(standarderrorvariables.hesscovparam_int.created());
  // The names can still be read.
  EXPECT_EQ(TrimmedText(g.fixedeffectnames(2)), "tvCl");
  EXPECT_EQ(TrimmedText(g.randomeffectnames(1)), "nV");
  EXPECT_EQ(TrimmedText(g.parametersnames(1)), "tvV");
  // The table has one entry more than the three subjects. Its last value is one past the run's 2 +
  // 0 + 3 = 5 observations, so the contents survive the release as well as the memory.
  EXPECT_EQ(g.newsub(4), 6);
}

TEST_F(EngineMemoryTest, SecondAllocationOrReleaseEndsTheRunNamingTheArray) {
  Size(3, {1});
  int h = g.hessiandimension, ne = g.leneta, nt = g.ntheta, ns = g.nsub;
  // The death test runs the call in a child process, so the arrays of this process stay as they
  // were and the cleanmemory below still finds them all. Both messages name focehess because the
  // run ends at the first array that fails.
  EXPECT_EXIT(allocateglobalarrays(&h, &ne, &nt, &ns), testing::ExitedWithCode(1),
              "Error: engine array focehess is already allocated");
  cleanmemory();
  EXPECT_EXIT(cleanmemory(), testing::ExitedWithCode(1),
              "Error: engine array focehess is not allocated");
}

TEST(EngineArrayTest, SizesThatCannotBeHeldEndTheRunWithAnOutOfMemoryMessage) {
  // LLONG_MAX / 8 + 1 is 2^60, and 2^60 elements of 8 bytes are 2^63 bytes, one more than a long
  // long holds.
  EXPECT_EQ(EngineArrayByteCount(LLONG_MAX / 8 + 1, 1, 1, 8), -1);
  // Here the element count itself overflows: 2^31 * 2^31 * 4 = 2^64, which would wrap to 0 in 64
  // bits and pass for an empty array. A true zero extent gives 0, not -1.
  EXPECT_EQ(EngineArrayByteCount(1LL << 31, 1LL << 31, 4, 8), -1);
  EXPECT_EQ(EngineArrayByteCount(3, 0, 5, 8), 0);
  EXPECT_EQ(EngineArrayByteCount(3, 4, 5, 8), 480);
  EngineArray<double> a;
  EXPECT_EXIT(a.create("hwrkblup", 1LL << 31, 1LL << 31, 4), testing::ExitedWithCode(1),
              "Error: out of memory allocating engine array hwrkblup");
}

// An allocation whose size a run setting decides names what it sizes and
// the setting with its value, where it was given: the presamples of a
// tarvexflags.asc that asked for 2147483647 ended with "something went
// wrong" alone.
TEST(EngineArrayTest, AnAllocationASettingSizesNamesTheSetting) {
  // Used as a regular expression in the death tests, hence the escaped parentheses; SizingInForce
  // is compared with the plain text.
  const std::string note =
      ": the presampled random-effect vectors, sized by npresample = 2147483647 \\(the "
      "presamples per subject: /xpresample, or record 12 of tarvexflags.asc\\)\n";
  {
    // The note is in force for as long as this object lives, and the block's end withdraws it.
    const SizingNote sizing("the presampled random-effect vectors", "npresample", 2147483647,
                            kPresampleSource);
    EXPECT_EQ(SizingInForce(),
              "the presampled random-effect vectors, sized by npresample = 2147483647 (the "
              "presamples per subject: /xpresample, or record 12 of tarvexflags.asc)");
    std::vector<double> v;
    // 2^61 doubles need 2^64 bytes, so the request fails whatever memory the machine has.
    EXPECT_EXIT(AssignSized(v, 1LL << 61, "presample points"), testing::ExitedWithCode(1),
                "^Error: out of memory allocating engine array presample points" + note);
    EngineArray<double> a;
    EXPECT_EXIT(a.create("samplesir", 1LL << 31, 1LL << 31, 4), testing::ExitedWithCode(1),
                "^Error: out of memory allocating engine array samplesir" + note);
    // A size that can be held is not affected by the note: the vector gets its three zeros.
    AssignSized(v, 3, "presample points");
    EXPECT_EQ(v, std::vector<double>(3, 0.0));
  }
  // Outside the note's scope nothing is said of it.
  EXPECT_EQ(SizingInForce(), "");
}

TEST(EngineArrayTest, IndexesFromOneColumnByColumn) {
  EngineArray<double> a;
  a.create("a", 2, 3, 4);
  for (long long k = 1; k <= a.size(); ++k) a(k) = (double)k;
  // Each element holds its own running index, so a value tells where the subscripts led: (i, j, k)
  // is element i + 2(j - 1) + 6(k - 1). For (2, 3, 4) that is 2 + 4 + 18 = 24.
  EXPECT_EQ(a(2, 1, 1), 2);
  EXPECT_EQ(a(1, 2, 1), 3);
  EXPECT_EQ(a(2, 3, 4), 24);
  EXPECT_EQ(a(1, 1, 2), 7);
  EXPECT_EQ(&a(1), a.data());
  a.release("a");
  EngineArray<double> empty;
  // A negative extent counts as zero. The array is then created but has no data, so created() is
  // the test for existence, not a null data().
  empty.create("empty", -3, 2);
  EXPECT_TRUE(empty.created());
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.data(), nullptr);
}

}  // namespace

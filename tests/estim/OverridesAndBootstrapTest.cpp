// Fixed-effect override files read whole (long files and long lines), the
// header and key rules, and the plain bootstrap's replicate per seed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/DataBuffer.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "tests/interp/StreamWriter.h"

namespace fs = std::filesystem;

namespace {

struct Values {
  double low, init, high;
};

Values Fixef(const char* name) {
  Values v{};
  GetFixefLowInitHigh(name, &v.low, &v.init, &v.high);
  return v;
}

class OverrideFiles : public testing::Test {
 protected:
  void SetUp() override {
    RestoreFixefLowInitHighFromModel();
    dir = fs::temp_directory_path() /
          ("tarvex_estim_ovr_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    RestoreFixefLowInitHighFromModel();
    fs::remove_all(dir);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  void ApplyFixef(const std::string& text) {
    CTarvex t;
    FILE* f = std::fopen(Write("fixef.txt", text).c_str(), "r");
    ASSERT_NE(f, nullptr);
    t.ProcessFixefOverrides(f);
    std::fclose(f);
  }
  fs::path dir;
};

TEST_F(OverrideFiles, FixefHeaderRulesAndLongLines) {
  const Values kaBefore = Fixef("tvKa");
  // A second "##" line appends, so the first line's positions win; a
  // record far longer than 4096 bytes is read whole (its init field comes
  // after the padding). (A record before any header ends the run:
  // tests/driver/OverrideFileRefusalsTest.cpp.)
  const std::string padding(9000, ' ');
  ApplyFixef(
      "## Param, low, init\n"
      "## high, init\n"
      "tvV, 1,  50, 500\n"
      "tvKm, ," + padding + "770, 9000\n");
  const Values v = Fixef("tvV");
  EXPECT_EQ(v.low, 1);
  EXPECT_EQ(v.init, 50);
  EXPECT_EQ(v.high, 500);
  const Values km = Fixef("tvKm");
  EXPECT_EQ(km.init, 770);
  EXPECT_EQ(km.high, 9000);
  const Values ka = Fixef("tvKa");
  EXPECT_EQ(ka.init, kaBefore.init);
  EXPECT_EQ(ka.low, kaBefore.low);
}

TEST_F(OverrideFiles, D3StatementsPastEightKilobytesAndFirstMapPairWins) {
  // A comment that fills the first 9000 bytes; the statements after it count.
  const std::string coldefs = "# " + std::string(9000, 'x') +
                              "\nparam(NAME) init(INIT)\n"
                              "map(tvV = vol) map(tvKm = vol) map(tvKa <- ka)\n";
  CTarvex t;
  t.sColdefsFile3 = Write("d3cols.txt", coldefs);
  t.sDataFile3 = Write("d3data.csv",
                       "## NAME, INIT\nvol, 33\nka, 0.7\nnone, 5\n");
  const Values kmBefore = Fixef("tvKm");
  t.ProcessFixefOverridesNew();
  EXPECT_EQ(Fixef("tvV").init, 33);
  EXPECT_EQ(Fixef("tvKa").init, 0.7);
  EXPECT_EQ(Fixef("tvKm").init, kmBefore.init);
}

// The plain bootstrap: the same seed gives the same replicate, drawn from
// the stream's subjects; without a seed the records are in stream order.
TEST(Bootstrap, PlainReplicateIsFixedBySeed) {
  StreamWriter w;
  w.FirstSubject(0);
  for (int i = 1; i < 6; ++i) w.Id(5, i);
  w.End();
  std::vector<unsigned char> bytes(w.Bytes().begin(), w.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  std::vector<double> params(200, 0.0);
  double* saved = args[0];
  args[0] = params.data();
  CTarvex t;
  t.stream1.byteBuf = t.stream2.byteBuf = bytes.data();
  t.stream1.nBytes = t.stream2.nBytes = static_cast<int>(w.Size());
  t.nParamCount = 200;
  nid5 = 6;
  nEta5 = 1;
  auto replicate = [&](int seed) {
    iBootSeed = seed;
    t.GetSubjectSpecificArrays();
    std::vector<int> ids;
    for (int i = 0; i < nSubjectRecords; ++i) {
      ids.push_back(subjects[i].id.data[4]);
      EXPECT_EQ(subjects[i].rows[4], eta + i);
    }
    return ids;
  };
  EXPECT_EQ(replicate(-1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const std::vector<int> a = replicate(17), b = replicate(17);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, replicate(18));
  for (int id : a) EXPECT_TRUE(id >= 0 && id < 6);
  iBootSeed = -1;
  nid5 = 0;
  nEta5 = 0;
  t.stream1.byteBuf = t.stream2.byteBuf = nullptr;
  args[0] = saved;
  for (int k = 1; k < 6; ++k) args[k] = nullptr;
}

}  // namespace

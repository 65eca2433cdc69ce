// The per-subject, dose, initial-estimate, structural-covariate and
// partial-derivative files from a run of the executable on the bundled
// example (30 subjects, 4 random effects, the covariate WT; subject 1 takes
// 1000 mg into Aa at 0 h and 20000 mg at 48 h, subject 2 2000 and 20000 mg,
// subject 3 1000 and 40000 mg).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/DataTestUtil.h"

namespace {

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(ExampleResultFiles, ComeOutOfASamplerRunWithOneGroupPerSubject) {
  datatest::TempDir dir;
  const std::string examples = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /m 100 /pardern 4 '" +
                              examples + "cols.txt' '" + examples +
                              "data.csv' out.txt >stdout.txt 2>stderr.txt";
  std::system(command.c_str());
  auto lines = [&](const char* name) { return FileLines(dir.path() + "/" + name); };

  const auto etaEta = lines("EtaEta.txt");
  ASSERT_EQ(etaEta.size(), 30u * 12);  // 12 ordered pairs of 4 random effects
  EXPECT_TRUE(StartsWith(etaEta[0], "\"\",\"\",\"\",\"\",\"1\",\"nVmax\",\"nV\",")) << etaEta[0];
  EXPECT_TRUE(StartsWith(etaEta[12], "\"\",\"\",\"\",\"\",\"2\",\"nVmax\",\"nV\",")) << etaEta[12];
  const auto etaCov = lines("EtaCov.txt");
  ASSERT_EQ(etaCov.size(), 30u * 4);
  EXPECT_TRUE(StartsWith(etaCov[0], "\"\",\"\",\"\",\"\",\"1\",\"nVmax\",\"WT\",")) << etaCov[0];
  EXPECT_EQ(lines("IdCarry.csv"), std::vector<std::string>{"id1,id2,id3,id4,id5"});
  const auto shrinkage = lines("EtaShrinkageBySubject.txt");
  ASSERT_EQ(shrinkage.size(), 30u);
  EXPECT_TRUE(StartsWith(shrinkage[29], " 30 ")) << shrinkage[29];

  const auto doses = lines("doses.csv");
  ASSERT_EQ(doses.size(), 1u + 2 * 30);
  EXPECT_EQ(doses[0], "id1,id2,id3,id4,id5,time,dosepoint,amt,rate,path,strip");
  EXPECT_EQ(doses[1], ",,,,\"1\",0,\"Aa\",1000,0,1,");
  EXPECT_EQ(doses[2], ",,,,\"1\",48,\"Aa\",20000,0,1,");
  EXPECT_EQ(doses[3], ",,,,\"2\",0,\"Aa\",2000,0,1,");
  EXPECT_EQ(doses[6], ",,,,\"3\",48,\"Aa\",40000,0,1,");
  const auto iniest = lines("iniest.csv");
  ASSERT_EQ(iniest.size(), 1u + 7);
  EXPECT_EQ(iniest[0], "id1,id2,id3,id4,id5,parameter,initial,low,high");
  EXPECT_TRUE(StartsWith(iniest[1], ",,,,\"1\",\"CMultStdev\",")) << iniest[1];

  const auto strCov = lines("StrCov.txt");
  ASSERT_EQ(strCov.size(), 30u * 4);  // Vmax, Km, V, Ka with WT
  EXPECT_TRUE(StartsWith(strCov[0], "\"\", \"\", \"\", \"\", \"1\", \"Vmax\", \"WT\", "))
      << strCov[0];
  // Five grid points per subject and fixed effect, from 0 to the subject's
  // last sample at 96 h in steps of 24 h.
  const auto parDer = lines("ParDer.csv");
  ASSERT_EQ(parDer.size(), 1u + 30 * 7 * 5);
  bool sawLastPoint30 = false;
  for (const std::string& line : parDer)
    sawLastPoint30 = sawLastPoint30 || StartsWith(line, ",,,,\"30\",0,96,");
  EXPECT_TRUE(sawLastPoint30);
}

}  // namespace

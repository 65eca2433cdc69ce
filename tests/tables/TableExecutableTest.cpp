// The tables of a whole estimation run of the built executable (the
// built-in sampler, /m 100) on two subjects of the bundled example whose ids
// hold commas and quotes (tests/driver/OddIdRun.h): the files' headers and
// the cells that come from the data, against the data file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/Utilities.h"
#include "tests/driver/OddIdRun.h"
#include "tests/tables/TablesTestSupport.h"

namespace {

using tables_test::ReadLines;

const char kCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n"
    "table(file=\"t1.csv\", time(0, seq(1, 24, 1)), covr(WT), dose(Aa), "
    "obs(CObs), pred(CObs), specvar(IRES, IWRES, Weight, TAD), C, "
    "mode=all)\n"
    "table(file=\"t2.csv\", covr(WT), dose(Aa), obs(CObs), pred(CObs), "
    "specvar(IRES), C, mode=keep)\n"
    "table(file=\"posthoc.csv\", covr(WT), Vmax, V, mode=first)\n";

TEST(TableExecutable, TablesOfASamplerRun) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarvex_tables_exe_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "d.csv") << oddid::kData;
  std::ofstream(dir / "cols.txt") << kCols;
  const std::string command = "cd '" + dir.string() + "' && '" TARVEX_EXE
                              "' /csv /m 100 cols.txt d.csv out.txt "
                              ">stdout.txt 2>stderr.txt";
  std::system(command.c_str());
  const std::string d = dir.string() + "/";

  const auto t1 = ReadLines(d + "t1.csv");
  ASSERT_FALSE(t1.empty()) << "no t1.csv";
  EXPECT_EQ(t1[0], "# repl,id1,id2,id3,id4,id5,time,TAD,PRED,IRES,Weight,"
                   "IWRES,ObsName,WT,Aa,CObs,C");
  // Subject A,"q": the dose at 0 merged with the listed 0, its observations
  // at 0.25 and 0.5, then every listed hour (observations at 1, 2, 4, 8
  // merged with them) up to 24, past its last event. Subject x",1: its
  // observations at 0.89, 11.19 and 13.8 between the hours, the second dose
  // at the listed 12.
  std::vector<std::string> timesA, timesX;
  for (int h = 0; h <= 24; ++h) {
    timesA.push_back(std::to_string(h));
    timesX.push_back(std::to_string(h));
  }
  timesA.insert(timesA.begin() + 1, {"0.25", "0.5"});
  timesX.insert(timesX.begin() + 14, "13.8");
  timesX.insert(timesX.begin() + 12, "11.19");
  timesX.insert(timesX.begin() + 1, "0.89");
  std::vector<std::string> gotA, gotX;
  for (size_t i = 1; i < t1.size(); ++i) {
    const auto f = SplitCsvLine(t1[i]);
    ASSERT_EQ(f.size(), 17u) << t1[i];
    EXPECT_EQ(f[0], "0");
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(f[k], "");
    const double t = std::atof(f[6].c_str());
    EXPECT_EQ(f[12], "CObs") << t1[i];  // a prediction or observation row
    EXPECT_NE(f[8], "") << t1[i];       // PRED
    if (f[5] == "A,\"q\"") {
      gotA.push_back(f[6]);
      EXPECT_EQ(f[7], f[6]);  // TAD: the only dose at 0
      EXPECT_EQ(f[13], "70");
      EXPECT_EQ(f[14], t == 0 ? "4000" : "");
    } else {
      ASSERT_EQ(f[5], oddid::kIdX);
      gotX.push_back(f[6]);
      EXPECT_DOUBLE_EQ(std::atof(f[7].c_str()), t < 12 ? t : t - 12);
      EXPECT_EQ(f[13], "60.7");
      EXPECT_EQ(f[14], t == 0 || t == 12 ? "2000" : "");
    }
    // Observation cells and residuals only on the observation rows.
    const bool observed = f[15] != "";
    EXPECT_EQ(f[9] != "", observed) << t1[i];
    if (observed) {
      EXPECT_NEAR(std::atof(f[9].c_str()),
                  std::atof(f[15].c_str()) - std::atof(f[16].c_str()), 1e-9);
    }
  }
  EXPECT_EQ(gotA, timesA);
  EXPECT_EQ(gotX, timesX);

  const auto t2 = ReadLines(d + "t2.csv");
  ASSERT_EQ(t2.size(), 13u);
  EXPECT_EQ(t2[0], "# repl,id1,id2,id3,id4,id5,time,PRED_CObs,IRES_CObs,WT,"
                   "Aa,CObs,C,TableSource");
  const char* const obsA[] = {"", "31.484", "44.378", "54.416",
                              "38.416", "22.429", "14.351"};
  for (size_t i = 1; i < t2.size(); ++i) {
    const auto f = SplitCsvLine(t2[i]);
    ASSERT_EQ(f.size(), 14u) << t2[i];
    EXPECT_EQ(f[13], "Main");
    if (i <= 7) {
      EXPECT_EQ(f[11], obsA[i - 1]);
    }
  }

  const auto ph = ReadLines(d + "posthoc.csv");
  ASSERT_EQ(ph.size(), 3u);
  EXPECT_EQ(ph[0], "# repl,id1,id2,id3,id4,id5,time,WT,Vmax,V");
  EXPECT_EQ(ph[1].rfind("0,,,,,\"A,\"\"q\"\"\",0,70,", 0), 0u) << ph[1];
  EXPECT_EQ(ph[2].rfind("0,,,,,\"x\"\",1\",0,60.7,", 0), 0u) << ph[2];
  std::filesystem::remove_all(dir);
}

}  // namespace

// The files written beside the dump: "VarCoVar.csv" and the bootstrap
// record files, on the hand-built fitted run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "tests/report/SplusDumpFixture.h"

namespace {

using report_test::FittedRun;
using report_test::Lines;
using report_test::ReadText;

class ResultFiles : public FittedRun {};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  std::string x;
  while (std::getline(s, x, ',')) f.push_back(x);
  return f;
}

TEST_F(ResultFiles, VarCoVarIsSquareWithNamesOnBothEdges) {
  Fitted("A1", "B2");
  iaFixefErr2Theta[0] = -1;  // a fixed effect that is no theta
  TarvexOptimization writer(tarvex, tarvex);
  writer.OutputVarCovarCSV(7, 4, 1, tables);
  const std::vector<std::string> lines = Lines(ReadText("VarCoVar.csv"));
  const int n = 7 + 1 + 10;
  ASSERT_EQ(lines.size(), size_t(n + 1));
  const std::vector<std::string> head = Fields(lines[0]);
  ASSERT_EQ(head.size(), size_t(n + 1));
  EXPECT_EQ(head[0], "\"\"");
  EXPECT_EQ(head[1], "\"CMultStdev\"");
  EXPECT_EQ(head[8], "\"stdev0\"");
  EXPECT_EQ(head[9], "\"nVmax-nVmax\"");
  EXPECT_EQ(head[10], "\"nV-nVmax\"");
  for (int r = 1; r <= n; ++r) {
    const std::vector<std::string> f = Fields(lines[r]);
    ASSERT_EQ(f.size(), size_t(n + 1)) << r;
    EXPECT_EQ(f[0], head[r]);
  }
  // The no-theta row and column are zeros; the rest is the sandwich block.
  for (int c = 1; c <= n; ++c) {
    EXPECT_EQ(Fields(lines[1])[c], "        0");
    EXPECT_EQ(Fields(lines[c])[1], "        0");
  }
  EXPECT_EQ(Fields(lines[2])[2], "     0.02");
  EXPECT_EQ(Fields(lines[2])[3], "    0.003");
  EXPECT_EQ(Fields(lines[3])[2], "    0.003");
  EXPECT_EQ(Fields(lines[8])[8], "     0.08");  // the error term, theta 7

  // A later run without usable standard errors writes none, and the
  // earlier matrix goes when its results take their names.
  tarvex.iStderrMethod = 2;
  {
    ResultSet results;
    results.Replaces(FitResultNames());
    writer.OutputVarCovarCSV(7, 4, 1, tables);
    EXPECT_TRUE(std::filesystem::exists("VarCoVar.csv"));
    results.Commit();
  }
  EXPECT_FALSE(std::filesystem::exists("VarCoVar.csv"));
}

// Decodes a little-endian binary record file into the text record form.
std::vector<std::string> DecodeRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  size_t at = 0;
  std::vector<std::string> out;
  char text[64];
  auto u = [&](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(b.at(at + i)) << (8 * i);
    at += n;
    return v;
  };
  auto i32 = [&] {
    const int v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u(4)));
    std::snprintf(text, sizeof text, "%i", v);
    out.push_back(text);
    return v;
  };
  auto f64 = [&](int n) {
    for (int k = 0; k < n; ++k) {
      const std::uint64_t bits = u(8);
      double v;
      std::memcpy(&v, &bits, 8);
      std::snprintf(text, sizeof text, "%.15e", v);
      out.push_back(text);
    }
  };
  while (at < b.size()) {
    EXPECT_EQ(i32(), 9875);
    f64(1);
    i32();
    i32();
    i32();
    f64(i32());
    f64(i32());
    const int nEta = i32();
    f64(nEta * (nEta + 1) / 2);
  }
  return out;
}

TEST_F(ResultFiles, BootstrapRunsAppendOneRecordEach) {
  Fitted("A1", "B2");
  iBootSeed = 4;
  TarvexOptimization writer(tarvex, tarvex);
  for (int run = 0; run < 3; ++run) {
    dLLLaplace = -177.5 - run;
    iEngineReturnCode = run + 1;
    params[7] = 0.4 + 0.125 * run;  // the error term
    writer.OutputEstimatesBootstrap(7, 4, 1);
  }
  const std::vector<std::string> text = Lines(ReadText("out.bin.txt"));
  // 5 counts, LL, 8 estimates, 2 secondary values, 10 omega elements.
  ASSERT_EQ(text.size(), 3u * (7 + 1 + 8 + 2 + 10));
  EXPECT_EQ(DecodeRecords("out.bin"), text);
  EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 14),
            (std::vector<std::string>{
                "9875", "-1.775000000000000e+02", "12", "12", "2", "8",
                "1.000000000000000e-01", "3.000000000000000e+02", "2.000000000000000e+01",
                "4.000000000000000e+01", "1.100000000000000e+00", "5.000000000000000e-01",
                "3.000000000000000e-01", "4.000000000000000e-01"}));
  EXPECT_EQ(text[14], "2");                      // secondary count
  EXPECT_EQ(text[16], "1.500000000000000e+01");  // tvVmax / tvKm
  EXPECT_EQ(text[17], "4");
  EXPECT_EQ(text[18], "9.000000000000000e-02");  // omega (0, 0)
  EXPECT_EQ(text[19], "1.000000000000000e-02");  // omega (1, 0)
  // Little-endian whatever the machine: 9875 is 0x2693.
  const std::string bin = ReadText("out.bin");
  EXPECT_EQ(bin.substr(0, 4), std::string("\x93\x26\0\0", 4));

  const std::vector<std::string> csv = Lines(ReadText("out.csv"));
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0],
            "\"ReturnCode\",\"LL\",\"CMultStdev\",\"tvVmax\",\"tvKm\",\"tvV\",\"tvKa\","
            "\"K12\",\"K21\",\"CEps\",\"S0\",\"VmaxOverKm\",\"omega(nVmax,nVmax)\","
            "\"omega(nV,nVmax)\",\"omega(nV,nV)\",\"omega(nKm,nVmax)\",\"omega(nKm,nV)\","
            "\"omega(nKm,nKm)\",\"omega(nKa,nVmax)\",\"omega(nKa,nV)\",\"omega(nKa,nKm)\","
            "\"omega(nKa,nKa)\"");
  EXPECT_EQ(csv[3], "3,-179.5,0.1,300,20,40,1.1,0.5,0.3,0.65,0.1,15,0.09,0.01,0.04,0,0,"
                    "0.04,0,0,0,0.16");
}

// A replicate whose files cannot all take its rows (here a folder took the
// name of BootSubj.csv, the last file moved, after the report was written)
// leaves every file of the set as it was and ends the run naming the file,
// with the line that says it added nothing; a file that cannot be opened
// stops it before anything moves.
TEST_F(ResultFiles, AReplicateThatCannotExtendEveryFileExtendsNone) {
  Fitted("A1", "B2");
  iBootSeed = 4;
  const std::vector<std::string> set = {"out.bin.txt", "out.bin", "out.csv", "BootSubj.csv"};
  struct Case {
    std::string blocked;  // made a folder
    bool afterReport;     // once BootSubj.csv's rows are written
  } cases[] = {{"BootSubj.csv", true}, {"out.csv", false}, {"out.bin", false}};
  for (const Case& c : cases) {
    for (const std::string& f : set) std::filesystem::remove_all(f);
    for (const std::string& f : set)
      std::ofstream(f) << "rows of the replicates before, " << f << "\n";
    EXPECT_EXIT(
        {
          TarvexOptimization writer(tarvex, tarvex);
          if (!c.afterReport) std::filesystem::remove(c.blocked);
          if (!c.afterReport) std::filesystem::create_directory(c.blocked);
          writer.OutputEstimates(7, 4, 1, tables);
          if (c.afterReport) std::filesystem::remove(c.blocked);
          if (c.afterReport) std::filesystem::create_directory(c.blocked);
          writer.OutputEstimatesBootstrap(7, 4, 1);
          std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Error: (cannot write result file|Unable to open file) '" + c.blocked +
            "'.*\n(.*\n)*Error: bootstrap replicate /boot 4 .* it added nothing to "
            "BootSubj.csv, out.bin.txt, out.bin, out.csv.")
        << c.blocked;
    for (const std::string& f : set)
      if (f != c.blocked) {
        EXPECT_EQ(ReadText(f), "rows of the replicates before, " + f + "\n") << c.blocked;
      }
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST_F(ResultFiles, BootstrapFileNamesFollowTheReport) {
  Fitted("A1", "B2");
  TarvexOptimization writer(tarvex, tarvex);
  struct Case {
    const char* report;
    std::vector<const char*> files;
    const char* noTable;
  } cases[] = {
      {"out.txt", {"out.bin.txt", "out.bin", "out.csv"}, nullptr},
      {"RUN.TXT", {"RUN.bin.txt", "RUN.bin", "RUN.csv"}, nullptr},
      {"results", {"results.bin.txt", "results.bin"}, "results.csv"},
      {"a.b", {"a.b.bin.txt", "a.b.bin"}, "a.b.csv"},
  };
  for (const Case& c : cases) {
    tarvex.sOutFile = c.report;
    writer.OutputEstimatesBootstrap(7, 4, 1);
    for (const char* f : c.files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    if (c.noTable) {
      EXPECT_FALSE(std::filesystem::exists(c.noTable)) << c.noTable;
    }
  }
  // No report name: nothing.
  const auto before = std::distance(std::filesystem::directory_iterator("."),
                                    std::filesystem::directory_iterator());
  tarvex.sOutFile = "";
  writer.OutputEstimatesBootstrap(7, 4, 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            before);
}

}  // namespace

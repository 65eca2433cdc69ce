// The writers that re-run the subjects with their estimated random effects:
// "doses.csv", "iniest.csv" and "StrCov.txt" on the two reference subjects
// (subject 1: a bolus of 100 into Aa at 0, WT 60; subject 2: an infusion of
// 200 at rate 50 at 0 and a bolus of 50 at 6, WT 80), and the refusals of
// "ParDer.csv".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "output/OutputRoutines.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::Lines;
using report_test::OutputRun;
using report_test::ReadText;

class RerunWriters : public OutputRun {
 protected:
  TarvexOptimization opt{tarvex, tarvex};
};

TEST_F(RerunWriters, DoseFileListsEveryDoseAsTheDataGiveIt) {
  UseReferenceSubjects("1", "2");
  opt.OutputDoseFile();
  EXPECT_EQ(ReadText("doses.csv"),
            "id1,id2,id3,id4,id5,time,dosepoint,amt,rate,path,strip\n"
            ",,,,\"1\",0,\"Aa\",100,0,1,\n"
            ",,,,\"2\",0,\"Aa\",200,50,1,\n"
            ",,,,\"2\",6,\"Aa\",50,0,1,\n");
  EXPECT_EQ(_pcb, nullptr);
}

// A steady state of 100 every 12 h before a dose of 100 at 0: the doses of
// the pre-run are not listed, the record's own dose is.
TEST_F(RerunWriters, DoseFileLeavesOutTheDosesOfASteadyStatePreRun) {
  UseReferenceSubjects("1", "2");
  w = StreamWriter();
  w.FirstSubject(0);
  estim_test::SubjectBody(w, 1, ref.at(1));
  w.Id(5, 1);
  w.Op(CLR_RESET).Covariate("WT", 70).Init1();
  w.OpenSS().BlockBolus("Aa", 100).Advance(12).CloseSS();
  w.Bolus("Aa", 100).Row().Advance(2).Obs("CObs", 1).Row();
  w.End();
  bytes.assign(w.Bytes().begin(), w.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
  tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(w.Size());
  tarvex.GetSubjectSpecificArrays();
  opt.OutputDoseFile();
  EXPECT_EQ(ReadText("doses.csv"),
            "id1,id2,id3,id4,id5,time,dosepoint,amt,rate,path,strip\n"
            ",,,,\"1\",0,\"Aa\",100,0,1,\n"
            ",,,,\"2\",0,\"Aa\",100,0,1,\n");
}

TEST_F(RerunWriters, IniEstListsTheModelsInitialValuesAndBoundsOnce) {
  UseReferenceSubjects("1", "2");
  iaFixefErr2Theta[5] = -2;  // K12 is no theta: its initial value prints as 0
  opt.OutputIniEstFile();
  const std::string ids = ",,,,\"1\",";
  EXPECT_EQ(ReadText("iniest.csv"),
            "id1,id2,id3,id4,id5,parameter,initial,low,high\n" + ids +
                "\"CMultStdev\",1,0,\n" + ids + "\"tvVmax\",4000,100,\n" + ids +
                "\"tvKm\",4000,100,\n" + ids + "\"tvV\",50,1,\n" + ids +
                "\"tvKa\",1.2,0.01,3\n" + ids + "\"K12\",0,0.0001,10\n" + ids +
                "\"K21\",3,0.0001,10\n");

  // A bound the engines read as none (magnitude 1e10 or more) is written as
  // none; one just below is a bound.
  double low = 1e10, init = 4000, high = -9.99e9;
  SetFixefLowInitHigh("tvKm", &low, &init, &high);
  low = 1, high = -1e11;
  SetFixefLowInitHigh("tvV", &low, &init, &high);
  opt.OutputIniEstFile();
  const std::string text = ReadText("iniest.csv");
  EXPECT_NE(text.find(ids + "\"tvKm\",4000,,-9990000000\n" + ids + "\"tvV\",4000,1,\n"),
            std::string::npos)
      << text;
  RestoreFixefLowInitHighFromModel();

  nid5 = 0;  // no subjects: the header alone
  opt.OutputIniEstFile();
  EXPECT_EQ(ReadText("iniest.csv"), "id1,id2,id3,id4,id5,parameter,initial,low,high\n");
}

TEST_F(RerunWriters, StrCovPairsEachStructuralParameterWithEachCovariate) {
  UseReferenceSubjects("1", "2");
  opt.OutputStrCov();
  const std::vector<std::string> lines = Lines(ReadText("StrCov.txt"));
  ASSERT_EQ(lines.size(), 8u);
  // The model's closed forms: tv * exp(eta) with the reference random
  // effects (Vmax, V, Km, Ka).
  const double vmax = 300 * std::exp(0.1), km = 20 * std::exp(0.05),
               v = 40 * std::exp(-0.2), ka = 1.1 * std::exp(0.15);
  const struct {
    const char* name;
    double value;
  } structural[4] = {{"Vmax", vmax}, {"Km", km}, {"V", v}, {"Ka", ka}};
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < 4; ++k) {
      const std::string& line = lines[4 * s + k];
      const std::string head = "\"\", \"\", \"\", \"\", \"" + std::to_string(s + 1) +
                               "\", \"" + structural[k].name + "\", \"WT\", ";
      ASSERT_EQ(line.substr(0, head.size()), head) << line;
      char* end = nullptr;
      const double value = std::strtod(line.c_str() + head.size(), &end);
      EXPECT_NEAR(value, structural[k].value, 1e-13 * structural[k].value) << line;
      EXPECT_EQ(std::string(end), std::string(", ") + (s == 0 ? "60" : "80")) << line;
    }
  }
}

// The fit writes both files from one run of each subject: the same bytes as
// each writer's own pass.
TEST_F(RerunWriters, StrCovAndDosesFromOnePassEqualTheirOwnPasses) {
  UseReferenceSubjects("1", "2");
  opt.OutputStrCov();
  opt.OutputDoseFile();
  const std::string strCov = ReadText("StrCov.txt"), doses = ReadText("doses.csv");
  ASSERT_EQ(Lines(strCov).size(), 8u);
  ASSERT_EQ(Lines(doses).size(), 4u);
  std::filesystem::remove("StrCov.txt");
  std::filesystem::remove("doses.csv");
  opt.OutputStrCovAndDoseFile();
  EXPECT_EQ(ReadText("StrCov.txt"), strCov);
  EXPECT_EQ(ReadText("doses.csv"), doses);
  EXPECT_EQ(_pcb, nullptr);
}

TEST_F(RerunWriters, PartialDerivativesRefuseWhatTheyCannotHold) {
  UseReferenceSubjects("1", "2");
  // No steps asked for: no file.
  tarvex.nParDerSteps = 0;
  opt.OutputPartialDerivatives(7, 4, 1);
  EXPECT_FALSE(std::filesystem::exists("ParDer.csv"));

  // More grid points than a run keeps, and a prediction name of 512 bytes
  // or more: the file asked for cannot be made, which ends the run (status
  // 1) with a message, no file.
  struct Case {
    int steps;
    std::string predName, message;
  } cases[] = {
      {1000, "", "asks for 1001 points in one run of subject 1"},
      {4, std::string(512, 'P'), "is longer than 511 characters"},
  };
  for (const Case& c : cases) {
    tarvex.nParDerSteps = c.steps;
    reportModel.predName = c.predName;
    EXPECT_EXIT(opt.OutputPartialDerivatives(7, 4, 1), testing::ExitedWithCode(1),
                c.message);
    EXPECT_FALSE(std::filesystem::exists("ParDer.csv"));
  }

  // 511 bytes fit; 999 steps give the 1000 points a run keeps.
  tarvex.nParDerSteps = 999;
  reportModel.predName = std::string(511, 'P');
  opt.OutputPartialDerivatives(7, 4, 1);
  const std::vector<std::string> lines = Lines(ReadText("ParDer.csv"));
  EXPECT_EQ(lines.size(), 1u + 2 * 7 * 1000);
  tarvex.nParDerSteps = 0;
  EXPECT_EQ(_pcb, nullptr);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(params[k], estim_test::kRefFixef[k]);
}

// The interpreter's clock sums the data's time steps and the grid's breaks
// split them, so a subject's last event can come a rounding short of the end
// time found first: every grid still ends on it, whatever the step count.
TEST_F(RerunWriters, PartialDerivativeGridsEndOnEachSubjectsLastEvent) {
  UseReferenceSubjects("1", "2");
  // Subject 1 as the reference has it; subject 2 with doses of 2000 at 0
  // and 12 h and samples at 0.89, 11.19 and 13.8 h, which the steps of the
  // grid split into sums that do not add up to 13.8 exactly.
  w = StreamWriter();
  w.FirstSubject(0);
  estim_test::SubjectBody(w, 1, ref.at(1));
  w.Id(5, 1);
  w.Op(CLR_RESET).Covariate("WT", 60).Init1().Bolus("Aa", 2000).Row();
  double t = 0;
  for (double next : {0.89, 11.19, 12.0, 13.8}) {
    w.Advance(next - t);
    if (next == 12.0)
      w.Bolus("Aa", 2000).Row();
    else
      w.Obs("CObs", 1).Row();
    t = next;
  }
  w.End();
  bytes.assign(w.Bytes().begin(), w.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
  tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(w.Size());
  tarvex.GetSubjectSpecificArrays();
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) subjects[i].rows[4][k] = estim_test::kRefEta[k];
  const double lastTimes[2] = {ref.at(1).back().t, 13.8};

  for (int steps : {3, 4, 5, 6, 7, 9, 11, 13, 17}) {
    tarvex.nParDerSteps = steps;
    opt.OutputPartialDerivatives(7, 4, 1);
    const std::vector<std::string> lines = Lines(ReadText("ParDer.csv"));
    ASSERT_EQ(lines.size(), 1u + 2 * 7 * (steps + 1)) << steps << " steps";
    for (int s = 0; s < 2; ++s) {
      const double last = lastTimes[s];
      for (int k = 0; k < 7; ++k) {
        for (int p = 0; p <= steps; ++p) {
          const std::string& line = lines[1 + (s * 7 + k) * (steps + 1) + p];
          // ,,,,"<id>",<block>,<time>,...
          const size_t at = line.find(',', line.find('"', 5) + 1) + 1;
          const double t = std::strtod(line.c_str() + line.find(',', at) + 1, nullptr);
          EXPECT_NEAR(t, last * p / steps, 1e-12 * last) << steps << " steps: " << line;
        }
      }
    }
  }
  tarvex.nParDerSteps = 0;
}

// A reset block gets its own grid, from 0 to its own last event, in rows of
// its number.
TEST_F(RerunWriters, PartialDerivativesGiveEachResetBlockItsOwnGrid) {
  UseReferenceSubjects("1", "2");
  w = StreamWriter();
  w.FirstSubject(0);
  estim_test::SubjectBody(w, 1, ref.at(1));
  w.Reset().Row();
  w.Covariate("WT", 60).Bolus("Aa", 100).Row();
  w.Advance(3).Obs("CObs", 1).Row();
  w.Advance(5).Obs("CObs", 1).Row();
  w.Id(5, 1);
  estim_test::SubjectBody(w, 2, ref.at(2));
  w.End();
  bytes.assign(w.Bytes().begin(), w.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
  tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(w.Size());
  tarvex.GetSubjectSpecificArrays();
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) subjects[i].rows[4][k] = estim_test::kRefEta[k];

  tarvex.nParDerSteps = 4;
  opt.OutputPartialDerivatives(7, 4, 1);
  tarvex.nParDerSteps = 0;
  const std::vector<std::string> lines = Lines(ReadText("ParDer.csv"));
  // Subject 1: two blocks of five points per fixed effect; subject 2: one.
  ASSERT_EQ(lines.size(), 1u + 7 * 10 + 7 * 5);
  const double last0 = ref.at(1).back().t;
  for (int k = 0; k < 7; ++k) {
    for (int p = 0; p < 10; ++p) {
      const std::string& line = lines[1 + k * 10 + p];
      const int block = p < 5 ? 0 : 1;
      const double t = p < 5 ? last0 * p / 4 : 8.0 * (p - 5) / 4;
      char expected[64];
      std::snprintf(expected, sizeof expected, ",,,,\"1\",%d,%.15g,", block, t);
      EXPECT_EQ(line.substr(0, std::strlen(expected)), expected) << line;
    }
  }
}

}  // namespace

// "ParDer.csv" on theoph with /pardern 4: five grid points per subject (0,
// 1/4, 1/2, 3/4 and 1 of its last time), the individual prediction and its
// derivative by each fixed effect against the closed form of the model
// (R's SSfol) and differences of it.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/TarvexOptimization.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

double ClosedForm(double dose, double lKe, double lKa, double lCl, double t) {
  const double ke = std::exp(lKe), ka = std::exp(lKa), cl = std::exp(lCl);
  return dose * ke * ka / (cl * (ka - ke)) * (std::exp(-ke * t) - std::exp(-ka * t));
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream s(line);
  std::string cell;
  while (std::getline(s, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

std::string Unquoted(const std::string& cell) {
  return cell.size() >= 2 && cell.front() == '"' ? cell.substr(1, cell.size() - 2) : cell;
}

TEST(TheophParDer, DerivativesOfIpredAgreeWithTheClosedForm) {
  LoadedData& data = LoadedData::Get();
  Reference ref;
  const std::vector<double>& theta = ref["theta"];
  for (size_t k = 0; k < theta.size(); ++k) data.params[k] = theta[k];
  std::map<std::string, double> lastTime;
  for (double idValue : ref["subjects"]) {
    const std::string id = std::to_string(static_cast<int>(idValue));
    const int index = data.SubjectIndex(id);
    ASSERT_GE(index, 0);
    const std::vector<double>& eta = ref["eta_" + id];
    for (int k = 0; k < 2; ++k) subjects[index].rows[4][k] = eta[k];
  }
  {
    std::ifstream in(ModelFile("data.csv"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> c = Cells(line);
      const double t = std::stod(c[1]);
      const std::string id = std::to_string(std::stoi(c[0]));
      if (!lastTime.count(id) || t > lastTime[id]) lastTime[id] = t;
    }
  }
  const int savedLevel = iODELevel;
  int level = 6;  // the matrix exponential: exact for this linear system
  SetODELevel(&level);

  // Runs the writer with the given step; the file's lines.
  auto write = [&](double delta) {
    datatest::TempDir dir;
    char cwd[4096];
    const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    tarvex.nParDerSteps = 4;
    tarvex.dParDerDelta = delta;
    TarvexOptimization opt(tarvex, tarvex);
    opt.OutputPartialDerivatives(3, 2, 1);
    std::ifstream in("ParDer.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    tarvex.nParDerSteps = 0;
    tarvex.dParDerDelta = 0;
    EXPECT_EQ(chdir(old.c_str()), 0);
    return lines;
  };
  // The derivative is a forward difference: with a step of 1e-7 it is the
  // derivative itself to 1e-5 relative (central differences of the closed
  // form); with the default step (0 given: 1e-5) it is the closed form's
  // forward difference of that step.
  const std::vector<std::string> fine = write(1e-7), standard = write(0);
  level = savedLevel;
  SetODELevel(&level);

  const char* const fixefNames[3] = {"tvlKe", "tvlKa", "tvlCl"};
  for (const std::vector<std::string>* lines : {&fine, &standard}) {
    const bool isFine = lines == &fine;
    ASSERT_EQ(lines->size(), 1u + 12 * 3 * 5);
    EXPECT_EQ((*lines)[0],
              "id1,id2,id3,id4,id5,WhichReset,Time,IPred,Deriv,PredName,ObsName,Parameter");
    for (size_t r = 1; r < lines->size(); ++r) {
      const std::string& line = (*lines)[r];
      const std::vector<std::string> c = Cells(line);
      ASSERT_EQ(c.size(), 12u) << line;
      for (int l = 0; l < 4; ++l) EXPECT_EQ(c[l], "") << line;
      const std::string id = Unquoted(c[4]);
      const int k = static_cast<int>((r - 1) / 5 % 3), p = static_cast<int>((r - 1) % 5);
      EXPECT_EQ(c[5], "0");
      const double t = std::stod(c[6]);
      EXPECT_NEAR(t, lastTime.at(id) * p / 4, 1e-12 * lastTime.at(id)) << line;
      EXPECT_EQ(c[9], "\"C\"");
      EXPECT_EQ(c[10], "\"CObs\"");
      EXPECT_EQ(Unquoted(c[11]), fixefNames[k]);

      const std::vector<double>& eta = ref["eta_" + id];
      const double dose = ref.One("dose_" + id);
      const double x[3] = {theta[0], theta[1] + eta[0], theta[2] + eta[1]};
      const double ipred = ClosedForm(dose, x[0], x[1], x[2], t);
      EXPECT_NEAR(std::stod(c[7]), ipred, 1e-10 * ipred) << line;
      auto at = [&](double shift, double time) {
        double y[3] = {x[0], x[1], x[2]};
        y[k] += shift;
        return ClosedForm(dose, y[0], y[1], y[2], time);
      };
      auto central = [&](double time) { return (at(1e-4, time) - at(-1e-4, time)) / 2e-4; };
      const double expected = isFine ? central(t) : (at(1e-5, t) - ipred) / 1e-5;
      // Relative to the derivative's size over the subject's curve, so that
      // a point where it crosses zero is not held to 1e-5 of nearly nothing.
      double scale = std::fabs(expected);
      for (int q = 0; q <= 4; ++q)
        scale = std::max(scale, std::fabs(central(lastTime.at(id) * q / 4)));
      EXPECT_NEAR(std::stod(c[8]), expected, 1e-5 * scale) << line;
    }
  }
  // The fixed effects hold their values again.
  for (size_t k = 0; k < theta.size(); ++k) EXPECT_EQ(data.params[k], theta[k]);
}

}  // namespace

// User tables of oralwt (clearance scaled by body weight) where the weight
// changes inside a subject: every line shows the covariates and values the
// model uses at its data row, the line of a listed time merged with that row
// too, and two data rows at one time (a dose row, then an observation row)
// each carry the population prediction of their time. The lines' C and PRED
// are checked against the closed form of the one-compartment model with its
// lag time and the clearance of each stretch.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// Subject 1 weighs 50 kg from its observation row at 4 h on (81.4 before);
// subject 2 gets a second dose of 100 on a row of its own at 6 h, before
// its observation row of that time, and weighs 120 kg from 6 h on.
std::string ChangedData() {
  std::string data = ReadAll(ModelFile("data.csv"));
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = data.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    data.replace(at, from.size(), to);
  };
  for (const char* row : {"4, ., 81.4, 3.0057", "6, ., 81.4, 2.2723", "8, ., 81.4, 1.2373",
                          "12, ., 81.4, 0.9084", "24, ., 81.4, 0.1209"}) {
    std::string to = row;
    to.replace(to.find("81.4"), 4, "50");
    replace(std::string("\n1, ") + row, std::string("\n1, ") + to);
  }
  replace("\n2, 6, ., 98.3, 3.0851", "\n2, 6, 100, 120, ., 1\n2, 6, ., 120, 3.0851");
  for (const char* row : {"8, ., 98.3, 2.8054", "12, ., 98.3, 1.6457", "24, ., 98.3, 0.9517"}) {
    std::string to = row;
    to.replace(to.find("98.3"), 4, "120");
    replace(std::string("\n2, ") + row, std::string("\n2, ") + to);
  }
  return data;
}

struct Dose {
  double time, amount;
};

// The concentration at time t of the one-compartment model with first-order
// absorption (rate ka) and lag tlag: clearance clBefore up to tChange,
// clAfter from then on.
double Concentration(double t, const std::vector<Dose>& doses, double ka, double v,
                     double tlag, double clBefore, double clAfter, double tChange) {
  std::vector<double> stops = {tChange};
  for (const Dose& d : doses) stops.push_back(d.time + tlag);
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
  double aa = 0, a1 = 0, now = 0;
  auto advance = [&](double to) {
    const double dt = to - now;
    if (dt <= 0) return;
    const double ke = (now < tChange ? clBefore : clAfter) / v;
    const double e = std::exp(-ke * dt), ea = std::exp(-ka * dt);
    a1 = a1 * e + aa * ka / (ka - ke) * (e - ea);
    aa *= ea;
    now = to;
  };
  for (double stop : stops) {
    if (stop > t) break;
    advance(stop);
    for (const Dose& d : doses)
      if (d.time + tlag == stop) aa += d.amount;
  }
  advance(t);
  return a1 / v;
}

// The population clearance at the model's initial fixed effects.
double PopulationClearance(double wt) { return std::exp(1.0 + 0.3 * std::log(wt / 70)); }

const char kHeader[] =
    "# repl,id1,id2,id3,id4,id5,time,PRED,ObsName,covr_WT,dose_Aa,CObs,WT,Aa,Cl,V,Ka,Tlag,C";
enum { kTime = 6, kPred = 7, kCovrWT = 9, kDose = 10, kObs = 11, kWT = 12, kCl = 14,
       kV = 15, kKa = 16, kTlag = 17, kC = 18 };

TEST(TableCovariateChangeOralwt, EachLineShowsTheValuesOfItsRow) {
  const std::string statements =
      "table(file = \"t.csv\", time(4, 5), obs(CObs), pred(CObs), covr(WT), dose(Aa), WT, Aa, "
      "Cl, V, Ka, Tlag, C)\n";
  const double tlagPop = std::exp(-0.9), vPop = std::exp(3.4);
  for (bool oldStyle : {false, true}) {
    SCOPED_TRACE(oldStyle ? "/oldstyleforwardcovariates" : "default");
    DataFolder folder(statements);
    folder.dir.Write("data.csv", ChangedData());
    datatest::TempDir dir;
    const ExeRun run =
        RunModelExe(dir, oldStyle ? "/n 0 /oldstyleforwardcovariates" : "/n 0", folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = CsvFileRows(dir.Path("t.csv"));
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(ReadAll(dir.Path("t.csv")).substr(0, sizeof kHeader), std::string(kHeader) + "\n");
    std::map<std::string, std::vector<std::vector<double>>> lines;
    std::map<std::string, std::vector<std::vector<std::string>>> cells;
    for (size_t k = 1; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), 19u) << k;
      std::vector<double> v;
      for (const std::string& cell : rows[k]) v.push_back(std::atof(cell.c_str()));
      lines[rows[k][5]].push_back(v);
      cells[rows[k][5]].push_back(rows[k]);
    }

    // Subject 1: the line of 4 h (an observation row and a listed time) is
    // the row where the weight changes.
    const auto& s1 = lines["1"];
    auto at = [&](const std::vector<std::vector<double>>& s, double t) {
      for (const auto& l : s)
        if (std::fabs(l[kTime] - t) < 1e-9) return l;
      ADD_FAILURE() << "no line at " << t;
      return std::vector<double>(19, 0.0);
    };
    const double clBefore = at(s1, 3)[kCl], clAfter = at(s1, 5)[kCl];
    EXPECT_NE(clBefore, clAfter);
    const std::vector<double> four = at(s1, 4);
    EXPECT_EQ(four[kWT], oldStyle ? 81.4 : 50);
    EXPECT_EQ(four[kCovrWT], four[kWT]);
    EXPECT_EQ(four[kCl], oldStyle ? clBefore : clAfter);
    for (const auto& l : s1) {
      const double t = l[kTime];
      const double c =
          Concentration(t, {{0, 200}}, l[kKa], l[kV], l[kTlag], clBefore, clAfter, 4);
      EXPECT_NEAR(l[kC], c, 1e-5 * std::max(1.0, c)) << "subject 1 at " << t;
      const double pred = Concentration(t, {{0, 200}}, 1, vPop, tlagPop,
                                        PopulationClearance(81.4), PopulationClearance(50), 4);
      EXPECT_NEAR(l[kPred], pred, 1e-5 * std::max(1.0, pred)) << "subject 1 at " << t;
    }

    // Subject 2: two lines at 6 h, the dose row's and the observation
    // row's, each with the population prediction of 6 h.
    std::vector<std::vector<std::string>> six;
    for (const auto& c : cells["2"])
      if (c[kTime] == "6") six.push_back(c);
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0][kDose], "100");
    EXPECT_EQ(six[1][kObs], "3.0851");
    const double pred6 = Concentration(6, {{0, 200}, {6, 100}}, 1, vPop, tlagPop,
                                       PopulationClearance(98.3), PopulationClearance(120), 6);
    // The dose is reported once its row's events are done, under either
    // rule with the row's weight.
    for (const auto& c : six) {
      EXPECT_NEAR(std::atof(c[kPred].c_str()), pred6, 1e-5 * pred6);
      EXPECT_EQ(c[kWT], "120");
    }
  }
}

}  // namespace

// Every dose point of a reference model takes boluses and infusions
// (tests/DosePointContract.h); and the one-compartment models with a depot
// (theoph, theoph3, oralwt, whose dose points are Aa and A1) give an
// intravenous dose into A1 at once, without the depot's lag: their
// executables' tables of A1 follow the closed form of first-order
// elimination at the rate Ke they print beside it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/DosePointContract.h"
#include "tests/data/DataTestUtil.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(DosePoints, EveryListedDosePointTakesBolusesAndInfusions) {
  LoadedData::Get();
  dosepoints::ExpectEveryDosePointTakesDoses();
}

std::string CompartmentName(int i) {
  char name[4096] = "";
  GetCompartmentName(&i, name);
  return name;
}

// The amount in A1 after a bolus `dose` at time 0, or an infusion of `dose`
// at `rate` from time 0, with first-order elimination at the rate ke.
double A1ClosedForm(double dose, double rate, double ke, double t) {
  if (rate == 0) return dose * std::exp(-ke * t);
  const double end = dose / rate;
  const double during = rate / ke * (1 - std::exp(-ke * std::min(t, end)));
  return t <= end ? during : during * std::exp(-ke * (t - end));
}

TEST(DosePoints, IntravenousDoseIntoA1FollowsTheClosedForm) {
  if (GetNumCompartments() != 2 || CompartmentName(0) != "Aa" || CompartmentName(1) != "A1")
    GTEST_SKIP() << "not a one-compartment model with a depot";
  int obsIndex = 0;
  const std::string obs = GetObservationName(&obsIndex);
  // Columns for the model's covariates, 70 on every row.
  std::string covCols, covValues, covStatements;
  for (int i = 0; i < GetNumCovariates(); ++i) {
    char name[4096] = "";
    GetCovariateName(&i, name);
    covCols += std::string(", ") + name;
    covValues += ", 70";
    covStatements += std::string("covr(") + name + " = " + name + ")\n";
  }
  // Subject 1: a bolus of 100 into A1 at time 0 (0.1 h is within oralwt's
  // lag of exp(-0.9) = 0.41 h). Subject 2: 60 at the rate 20 from time 0.
  struct Row {
    int id;
    double t, amt, rate;
  };
  const std::vector<Row> rows = {{1, 0, 100, 0}, {1, 0.1, 0, 0}, {1, 0.5, 0, 0}, {1, 2, 0, 0},
                                 {1, 6, 0, 0},   {1, 12, 0, 0},  {2, 0, 60, 20},  {2, 1, 0, 0},
                                 {2, 3, 0, 0},   {2, 5, 0, 0},   {2, 8, 0, 0}};
  std::string data = "## ID, TIME, AMT, RATE, DV" + covCols + "\n";
  for (const Row& r : rows) {
    const std::string cell = r.amt > 0 ? ", " + std::to_string(r.amt) : ", .";
    data += std::to_string(r.id) + ", " + std::to_string(r.t) + cell +
            (r.rate > 0 ? ", " + std::to_string(r.rate) : ", .") +
            (r.amt > 0 ? ", ." : ", 1") + covValues + "\n";
  }
  datatest::TempDir dir;
  dir.Write("cols.txt", "id(ID)\ntime(TIME)\ndose(A1 = AMT, RATE)\n" + covStatements + "obs(" +
                            obs + " = DV)\ntable(file = \"a1.csv\", obs(" + obs + "), A1, Ke)\n");
  dir.Write("data.csv", data);
  const ExeRun run = RunModelExe(dir, "/m 6 /n 0 /rtol 1e-10 /atol 1e-10", dir.path());
  ASSERT_EQ(run.status, 0) << run.err;

  // # repl, id1 ... id5, time, the observation, A1, Ke
  int checked = 0;
  for (const std::vector<std::string>& f : CsvFileRows(dir.Path("a1.csv"))) {
    if (f.empty() || f[0].empty() || f[0][0] == '#') continue;
    ASSERT_EQ(f.size(), 10u);
    const int id = std::stoi(f[5]);
    const double t = std::stod(f[6]), a1 = std::stod(f[8]), ke = std::stod(f[9]);
    const double expected = id == 1 ? A1ClosedForm(100, 0, ke, t) : A1ClosedForm(60, 20, ke, t);
    EXPECT_NEAR(a1, expected, 1e-7 * expected) << "subject " << id << " t " << t;
    ++checked;
  }
  EXPECT_EQ(checked, 9) << run.err;
}

}  // namespace

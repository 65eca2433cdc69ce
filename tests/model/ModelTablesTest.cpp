// The constant description of the model of this build: sizes, names, units,
// bounds, initial values, maps and the packing of the parameter vector.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.h"

namespace {

// Turns a getter that fills a buffer into a string result. The preset shows what happens for a bad
// index: an empty result means the getter cleared the buffer, an unchanged one that it wrote
// nothing.
std::string Name(void (*getter)(int*, char*), int i, const char* preset = "") {
  char buf[256];
  std::strcpy(buf, preset);
  getter(&i, buf);
  return buf;
}

// The counts depend on each other: 7 fixed effects and 1 error give 8 thetas, and the gradient
// system has 3 compartments, the constant one and 9 sensitivities, 13 in all. A change to the
// model usually moves several rows together.
TEST(ModelSizes, CountsAndCapabilityFlags) {
  struct Row {
    const char* what;
    int got, want;
  } rows[] = {
      {"GetNFixef", GetNFixef(), 7},
      {"GetNError", GetNError(), 1},
      {"GetNTheta", GetNTheta(), 8},
      {"GetNSecondary", GetNSecondary(), 0},
      {"GetNRanef1", GetNRanef1(), 0},
      {"GetNRanef4", GetNRanef4(), 0},
      {"GetNRanef5", GetNRanef5(), 4},
      {"MultiLevelRanef", MultiLevelRanef(), 0},
      {"AllowGaussianFit", AllowGaussianFit(), 1},
      {"AllowLogTransform", AllowLogTransform(), 0},
      {"TrulyTimeBased", TrulyTimeBased(), 1},
      {"CanUseSAEM", CanUseSAEM(), 1},
      {"ModelUniqueId", ModelUniqueId(), 990},
      {"GetNInteg", GetNInteg(), 3},
      {"GetNintegAll", GetNintegAll(), 3},
      {"GetNderiv", GetNderiv(), 3},
      {"GetNIntegGradientDeriv", GetNIntegGradientDeriv(), 13},
      {"GetGammaDelayDEStart(0)", GetGammaDelayDEStart(0), 4},
      {"GetGammaDelayDEStart(2)", GetGammaDelayDEStart(2), 4},
      {"GetGammaDelayDECount", GetGammaDelayDECount(), 0},
      {"GetNurine", GetNurine(), 0},
      {"GetNevent", GetNevent(), 0},
      {"GetNcfmacro", GetNcfmacro(), 0},
      {"HasDelay", HasDelay() ? 1 : 0, 0},
      {"GetNPlotVar", GetNPlotVar(), 7},
      {"GetNumCovariates", GetNumCovariates(), 1},
      {"GetNumStructural", GetNumStructural(), 4},
      {"GetNumCompartments", GetNumCompartments(), 3},
      {"GetNumObservations", GetNumObservations(), 1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;

  int n = -1;
  GetNPack(&n);
  // Eight thetas plus the four diagonal elements of omega.
  EXPECT_EQ(n, 12);
  GetNPackOmega(&n);
  EXPECT_EQ(n, 4);
  GetNSeqOmega(&n);
  EXPECT_EQ(n, 1);
  GetNPackRanCov(&n);
  EXPECT_EQ(n, 4);
  int synth = 0, ji = -1, maxLevel = 0;
  GetJacobianInfo(&synth, &ji);
  EXPECT_EQ(ji, 1);
  GetMaxODELevel(&synth, &maxLevel);
  EXPECT_EQ(maxLevel, 2);
}

TEST(ModelSizes, GaussianSwitchChangesSigmaCountsOnly) {
  int on = 1, off = 0;
  SetUsingGaussianAlgorithm(&off);
  // With the switch off the sigma counts as a theta, 8 + 0; with it on it is counted apart, 7 + 1.
  // GetNTheta is 8 either way.
  EXPECT_EQ(GetNSigma(), 0);
  EXPECT_EQ(GetNThetaOld(), 8);
  EXPECT_EQ(GetNTheta(), 8);
  // The switch is shared state, so the test ends with it on, as the fixture's SetUp sets it.
  SetUsingGaussianAlgorithm(&on);
  EXPECT_EQ(GetNSigma(), 1);
  EXPECT_EQ(GetNThetaOld(), 7);
  EXPECT_EQ(GetNTheta(), 8);
}

TEST(ModelNames, NameGettersAndLookups) {
  const char* thetas[] = {"CMultStdev", "tvVmax", "tvKm", "tvV", "tvKa", "K12", "K21", "CEps"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Name(GetFixefName, i, "x"), thetas[i]);
  // An index past either end clears the buffer rather than leaving the preset.
  EXPECT_EQ(Name(GetFixefName, 8, "x"), "");
  EXPECT_EQ(Name(GetFixefName, -1, "x"), "");
  // Level-5 random effects in the slot order of the equations.
  const char* etas[] = {"nVmax", "nV", "nKm", "nKa"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Name(GetRanef5Name, i, "x"), etas[i]);
  EXPECT_EQ(Name(GetRanef5Name, 4, "x"), "");
  EXPECT_EQ(Name(GetRanef1Name, 0, "x"), "");
  EXPECT_EQ(Name(GetErrorName, 0, "x"), "CEps");
  EXPECT_EQ(Name(GetSecondaryName, 0, "x"), "");
  EXPECT_EQ(Name(GetFixefUnits, 1, "x"), "");

  // These two leave the buffer alone for an index the model lacks.
  EXPECT_EQ(Name(GetCovariateName, 0, "x"), "WT");
  EXPECT_EQ(Name(GetCovariateName, 1, "keep"), "keep");
  const char* structural[] = {"Vmax", "Km", "V", "Ka"};
  // The order is Vmax, Km, V, Ka, whereas the random effects run nVmax, nV, nKm, nKa, so index 1
  // means different parameters in the two lists.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Name(GetStructuralName, i, "x"), structural[i]);
    EXPECT_EQ(GetStructuralNumber(structural[i]), i);
  }
  EXPECT_EQ(Name(GetStructuralName, 4, "keep"), "keep");

  const char* cpts[] = {"Aa", "A1", "A2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Name(GetCompartmentName, i, "x"), cpts[i]);
    EXPECT_EQ(GetCompartmentNumber(cpts[i]), i);
  }
  EXPECT_EQ(Name(GetCompartmentName, 3, "x"), "");

  EXPECT_EQ(GetCovariateNumber("WT"), 0);
  // Lookups are case sensitive and answer -1 for an unknown name.
  EXPECT_EQ(GetCovariateNumber("wt"), -1);
  EXPECT_EQ(GetStructuralNumber("C"), -1);
  EXPECT_EQ(GetCompartmentNumber("A3"), -1);
  EXPECT_EQ(GetObservationNumber("CObs"), 0);
  EXPECT_EQ(GetObservationNumber("C"), -1);

  int zero = 0, one = 1;
  EXPECT_STREQ(GetObservationName(&zero), "CObs");
  // The getters that return a pointer give an empty string for a bad index, so a caller can use
  // the result without a null check.
  EXPECT_STREQ(GetObservationName(&one), "");
  EXPECT_STREQ(GetObsSigmaName(&zero), "CEps");
  EXPECT_STREQ(GetObsSigmaName(&one), "");
  EXPECT_EQ(Name(GetObsName, 0, "x"), "CObs");
  EXPECT_EQ(Name(GetPredName, 0, "x"), "C");
  EXPECT_EQ(Name(GetIVarName, 0, "x"), "t");
  EXPECT_EQ(Name(GetPredName, 1, "x"), "");
  EXPECT_EQ(GetObservationType(&zero), Gaussian);
  EXPECT_EQ(GetObservationType(&one), Unknown);
  EXPECT_EQ(GetPredObsError(0), 0);
  EXPECT_EQ(GetPredObsError(1), -1);
  EXPECT_STREQ(GetGradientErrorMessage(), "");

  double bql = -1;
  GetObservationBqlLimit(&zero, &bql);
  EXPECT_EQ(bql, 0);
  int n = -1;
  GetNumCategories("CObs", &n);
  EXPECT_EQ(n, 0);
  GetNumGaussianObs(&n);
  EXPECT_EQ(n, 1);
  int dir = -1, cat = -1;
  GetCovariateDirection(&zero, &dir);
  EXPECT_EQ(dir, 1);
  dir = -1;
  // For an index without a covariate the output is left as it was, which the preset of -1 makes
  // visible.
  GetCovariateDirection(&one, &dir);
  EXPECT_EQ(dir, -1);
  GetCovariateCategorical(&zero, &cat);
  EXPECT_EQ(cat, 0);
  char strip[64] = "";
  EXPECT_EQ(GetStripDoseName(strip), 0);
  EXPECT_EQ(GetCovariateIsInCMatrix("WT"), 0);
  GetNumCVMean(&n);
  EXPECT_EQ(n, 0);
  GetNumCVMedian(&n);
  EXPECT_EQ(n, 0);
}

TEST(ModelNames, PlotVariables) {
  struct Row {
    int flags;
    const char* obs;
    const char* pred;
  } rows[] = {{287, "CObs", "C"}, {25, "", "Vmax"}, {25, "", "Km"}, {25, "", "V"},
              {25, "", "Ka"},     {25, "", "t"},    {283, "", "WT"}};
  for (int i = 0; i < 7; ++i) {
    int flags = -1;
    // Both buffers start as "x", so an empty observation name must have been written.
    char obs[64] = "x", pred[64] = "x";
    GetPlotVarInfo(&i, &flags, obs, pred);
    EXPECT_EQ(flags, rows[i].flags) << i;
    EXPECT_STREQ(obs, rows[i].obs) << i;
    EXPECT_STREQ(pred, rows[i].pred) << i;
  }
}

TEST(ModelUnits, StoredAndDerivedUnits) {
  // Units are kept between calls and the first ones set for a name stay, so a test has to start
  // from a cleared table.
  ClearUnits();
  SetVarUnits("t", "h");
  SetVarUnits("CObs", "ng/mL");
  SetVarUnits("Aa", "mg");
  SetVarUnits("WT", "kg");
  SetVarUnits("Aa", "ug");      // the first units stay
  SetVarUnits("Vmax", "mg/h");  // not a unit-bearing variable: ignored
  struct Row {
    const char* name;
    const char* units;
  } rows[] = {
      {"Aa", "mg"},          {"AaDose", "mg"},       {"A1", "mg"},
      {"A2", "mg"},          {"AaInfRate", "mg/(h)"}, {"CObs", "ng/mL"},
      {"C", "ng/mL"},        {"Km", "ng/mL"},        {"tvKm", "ng/mL"},
      {"WT", "kg"},          {"Ka", "1/(h)"},        {"K21", "1/(h)"},
      {"V", "mg/(ng/mL)"},   {"tvV", "mg/(ng/mL)"},  {"Vmax", "mg/(h)"},
      {"tvVmax", "mg/(h)"},  {"nKm", "0"},           {"nVmax", "0"},
      {"t", "h"},            {"CEps", ""},           {"nothing", ""},
  };
  // Four assignments determine the rest. The compartments share the amount units, C and Km take
  // those of CObs, rates divide by time, and V is amount over concentration, here mg/(ng/mL).
  // Random effects report "0" and unknown names an empty string.
  for (const Row& r : rows) {
    char units[MODEL_UNITS_BUFFER_SIZE] = "x";
    GetVarUnits(r.name, units);
    EXPECT_STREQ(units, r.units) << r.name;
  }
  // Without time units a quotient has no units.
  ClearUnits();
  SetVarUnits("Aa", "mg");
  char units[MODEL_UNITS_BUFFER_SIZE] = "x";
  // Ka would be 1 over time, which is unset now, while A1 still gets its units from Aa.
  GetVarUnits("Ka", units);
  EXPECT_STREQ(units, "");
  GetVarUnits("A1", units);
  EXPECT_STREQ(units, "mg");
  ClearUnits();
}

// Doses into A1 or A2 give the amounts their units as doses into Aa do
// (tvVmax lost "mg/h" and tvV "L" when the doses went into A1); with doses
// into several compartments, Aa's units come first, then A1's.
TEST(ModelUnits, DosesIntoAnyCompartmentGiveTheAmountUnits) {
  // The third and fourth cases set the compartment of lower priority first, so the result has to
  // follow the compartment order and not the order of the calls.
  const struct {
    std::vector<std::pair<const char*, const char*>> doses;
    const char* amount;
  } cases[] = {
      {{{"A1", "mg"}}, "mg"},
      {{{"A2", "ug"}}, "ug"},
      {{{"A2", "ug"}, {"A1", "mg"}}, "mg"},
      {{{"A1", "mg"}, {"Aa", "ug"}}, "ug"},
  };
  for (const auto& c : cases) {
    // Without this the units of the previous case would stay in force.
    ClearUnits();
    SetVarUnits("t", "h");
    SetVarUnits("CObs", "mg/L");
    for (const auto& [name, units] : c.doses) SetVarUnits(name, units);
    const std::string amount = c.amount;
    const struct {
      const char* name;
      std::string units;
    } rows[] = {{"Aa", amount}, {"A1", amount}, {"tvVmax", amount + "/(h)"},
                {"tvV", amount + "/(mg/L)"}};
    for (const auto& r : rows) {
      char units[MODEL_UNITS_BUFFER_SIZE] = "x";
      GetVarUnits(r.name, units);
      EXPECT_EQ(units, r.units) << r.name << " after " << c.doses[0].first;
    }
  }
  ClearUnits();
}

TEST(ModelUnits, OverlongUnitsAreCutToTheBuffer) {
  static const std::string longUnits(3000, 'u');
  ClearUnits();
  SetVarUnits("Aa", longUnits.c_str());
  // The 16 extra bytes act as a guard zone behind the nominal buffer.
  std::vector<char> units(MODEL_UNITS_BUFFER_SIZE + 16, 'z');
  GetVarUnits("A1", units.data());
  // One byte goes to the terminating zero, so the text is cut to one less than the buffer size.
  EXPECT_EQ(std::strlen(units.data()), size_t(MODEL_UNITS_BUFFER_SIZE - 1));
  EXPECT_EQ(units[MODEL_UNITS_BUFFER_SIZE], 'z');  // nothing written past the buffer
  ClearUnits();
}

// ---- Bounds and initial values ---------------------------------------------------

const double M = MISSING_VALUE;
// These four tables share the index of the first seven thetas. CEps is missing because it isn't a
// fixed effect and has no entry in the bounds table.
const double kLow[7] = {0, 100, 100, 1, 0.01, 0.0001, 0.0001};
const double kInit[7] = {1, 4000, 4000, 50, 1.2, 2, 3};
// An upper bound of MISSING_VALUE is reported as that value itself, not as a large number, so
// callers must test for it.
const double kHigh[7] = {M, M, M, M, 3, 10, 10};
const char* const kNames[7] = {"CMultStdev", "tvVmax", "tvKm", "tvV", "tvKa", "K12", "K21"};

TEST_F(ModelTest, BoundsTableOverridesAndRestore) {
  // Overrides outlast a test, so the model's own values are put back before they are compared.
  RestoreFixefLowInitHighFromModel();
  for (int i = 0; i < 7; ++i) {
    double lo = -1, in = -1, hi = -1;
    EXPECT_EQ(GetFixefLowInitHigh(kNames[i], &lo, &in, &hi), 1);
    EXPECT_EQ(lo, kLow[i]) << kNames[i];
    EXPECT_EQ(in, kInit[i]) << kNames[i];
    EXPECT_EQ(hi, kHigh[i]) << kNames[i];
  }
  double lo = 5, in = 60, hi = 500;
  EXPECT_EQ(SetFixefLowInitHigh("tvV", &lo, &in, &hi), 1);
  double x = 0, y = 0, z = 0;
  EXPECT_EQ(SetFixefLowInitHigh("CEps", &lo, &in, &hi), 0);  // not a fixed effect
  // Vmax is a structural parameter and its theta is tvVmax, so the lookup fails and leaves the
  // outputs alone.
  EXPECT_EQ(GetFixefLowInitHigh("Vmax", &x, &y, &z), 0);
  EXPECT_EQ(x, 0);

  double init[8];
  GetFixefErrorInitial(init);
  // The override reaches the vector of initial values and, below, the limits; the neighbouring
  // CEps keeps its 0.5.
  EXPECT_EQ(init[3], 60);
  EXPECT_EQ(init[7], 0.5);
  double low[8], high[8];
  GetThetaLimits(low, high);
  EXPECT_EQ(low[3], 5);
  EXPECT_EQ(high[3], 500);

  // Besides being checked, this keeps the override from reaching later tests that expect the
  // original table.
  RestoreFixefLowInitHighFromModel();
  GetFixefLowInitHigh("tvV", &x, &y, &z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(z, M);
}

TEST_F(ModelTest, ThetaLimitsTreatSigmaByAlgorithm) {
  double low[8], high[8];
  for (int gauss : {1, 0}) {
    SetUsingGaussianAlgorithm(&gauss);
    // The value -7 is no real bound here, so finding it afterwards means the slot wasn't written.
    std::fill(low, low + 8, -7.0);
    std::fill(high, high + 8, -7.0);
    GetThetaLimits(low, high);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(low[i], kLow[i]);
      EXPECT_EQ(high[i], kHigh[i]);
    }
    // With the Gaussian algorithm on, GetThetaLimits doesn't touch the sigma slot, so a caller
    // must not read it. With it off the slot gets 0 and 1e100.
    EXPECT_EQ(low[7], gauss ? -7.0 : 0.0);
    EXPECT_EQ(high[7], gauss ? -7.0 : 1e100);
  }
  int gauss = 1;
  SetUsingGaussianAlgorithm(&gauss);
  // Unlike GetThetaLimits, this fills the sigma slot even with the switch on.
  GetFixefErrorLimits(low, high);
  EXPECT_EQ(low[7], 0);
  EXPECT_EQ(high[7], 1e100);
}

TEST_F(ModelTest, InitialValuesReachTheParameterVector) {
  std::fill(fixef, fixef + 8, -1.0);
  // Writes through the argument table that SetUp registered, so the fixture's own fixef array
  // changes.
  InitFixefErrorEstimate();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fixef[i], kInit[i]);
  EXPECT_EQ(fixef[7], 0.5);
  double sd = 0;
  GetInitialStdev(&sd);
  EXPECT_EQ(sd, 0.5);
  int zero = 0, one = 1, three = 3;
  // GetObsSigma must follow the current parameter vector, not the initial value 0.5.
  fixef[7] = 0.7;
  EXPECT_EQ(GetObsSigma(&zero), 0.7);
  EXPECT_EQ(GetObsSigma(&one), 0.0);
  double v = 0;
  GetFixefValue(&three, &v);
  EXPECT_EQ(v, 50);
}

TEST(ModelOmega, InitialOmegaAndTruncation) {
  double om[16];
  GetInitialOmega5(om);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(om[i + 4 * j], i == j ? 0.31 : 0.0);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetEtaVariance5(i), 0.31);
  // An index past the last random effect gives a variance of 1.
  EXPECT_EQ(GetEtaVariance5(4), 1.0);
  for (int k = 0; k < 16; ++k) om[k] = k + 1;
  // Starting from 1 to 16, the diagonal 1, 6, 11 and 16 survives and the other elements become
  // zero.
  TruncateOmega5(om);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(om[i + 4 * j], i == j ? i + 4 * j + 1 : 0.0);
  }
  struct Row {
    int seq, nEta, nSame;
  } rows[] = {{1, 4, 0}, {0, 0, 0}, {2, 0, 0}};
  // Sequences count from 1: the first holds the four random effects, while 0 and 2 lie outside and
  // give zeros.
  for (const Row& r : rows) {
    int seq = r.seq, nEta = -1, nSame = -1;
    GetOmegaSequenceInfo(&seq, &nEta, &nSame);
    EXPECT_EQ(nEta, r.nEta);
    EXPECT_EQ(nSame, r.nSame);
  }
}

TEST(ModelPacking, MapsAndPackedIndices) {
  int map[8], n = 0;
  GetFixefErrToThetaMap(map, &n);
  EXPECT_EQ(n, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(map[i], i);
  GetRanefToEtaMap(map, &n);
  EXPECT_EQ(n, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map[i], i);
  // Runs one step past both ends, so indices out of range are covered as well as off-diagonal
  // pairs.
  for (int i = -1; i <= 4; ++i) {
    for (int j = -1; j <= 4; ++j) {
      int ii = i, jj = j, index = 99;
      GetPackedIndexRanCov(&ii, &jj, &index);
      // Omega follows the eight thetas in the packed vector: (2, 2) is element 10, while (1, 2)
      // has no place and gives -1.
      const int want = (i == j && i >= 0 && i < 4) ? 8 + i : -1;
      EXPECT_EQ(index, want) << i << "," << j;
    }
  }
}

TEST(ModelPacking, PackUnpackRoundTripsWithSigmaSlot) {
  // Omega with leading dimension 5 to show the layout is honoured.
  const int ld = 5;
  // The negative tvKa serves the TypX checks below. The last theta, 0.9, differs from the sigma
  // 0.45, so it is visible which of them was packed.
  double th[8] = {0.1, 4000, 4000, 50, -1.2, 2, 3, 0.9};
  double om[25];
  // With leading dimension 5 the diagonal elements are 100, 106, 112 and 118. Code that assumed
  // dimension 4 would pick 105 for the second.
  for (int k = 0; k < 25; ++k) om[k] = 100 + k;
  double sv[1] = {0.45};
  double pack[12];
  int ldo = ld, n = 0;
  PackParameters1(th, om, sv, pack, &ldo, &n);
  EXPECT_EQ(n, 12);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pack[i], th[i]);
  EXPECT_EQ(pack[7], 0.45);  // the sigma travels in the last theta slot
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pack[8 + i], om[i + i * ld]);

  double th2[8] = {0}, om2[25] = {0}, sv2[1] = {0};
  // One packed element feeds both the sigma vector and the last theta, so the two agree after
  // unpacking.
  UnpackParameters1(th2, om2, sv2, pack, &ldo, &n);
  EXPECT_EQ(sv2[0], 0.45);
  EXPECT_EQ(th2[7], 0.45);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(om2[i + i * ld], om[i + i * ld]);
  EXPECT_EQ(om2[1], 0.0);  // off-diagonal elements are not written
  double pack2[12];
  PackParameters1(th2, om2, sv2, pack2, &ldo, &n);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pack2[i], pack[i]) << i;

  double typ[12];
  // Typical sizes are magnitudes in packed order: -1.2 becomes 1.2, and element 9 is the second
  // diagonal element of omega, 106.
  TypXParameters1(th, om, sv, typ, &ldo, &n);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(typ[4], 1.2);
  EXPECT_EQ(typ[7], 0.45);
  EXPECT_EQ(typ[9], om[1 + ld]);

  // Without a sigma vector the eighth theta is packed as it is.
  PackParameters(th, om, pack, &ldo, &n);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(pack[7], 0.9);
  UnpackParameters(th2, om2, pack, &ldo, &n);
  EXPECT_EQ(th2[7], 0.9);
  TypXParameters(th, om, typ, &ldo, &n);
  EXPECT_EQ(typ[4], 1.2);

  double po[4];
  PackOmega(om, po, &ldo, &n);
  EXPECT_EQ(n, 4);
  // Packed alone, omega starts at element 0 instead of 8, so element 3 is the last diagonal
  // element, 118.
  EXPECT_EQ(po[3], om[3 + 3 * ld]);
  double om3[25] = {0};
  UnpackOmega(om3, po, &ldo, &n);
  EXPECT_EQ(om3[2 + 2 * ld], om[2 + 2 * ld]);
  TypXOmega(om, po, &ldo, &n);
  EXPECT_EQ(po[0], om[0]);

  double fx[8] = {1, -2, 3, 4, 5, 6, 7, 8}, tv[8], fx2[8];
  int nth = 0;
  PackTheta(fx, tv, &nth);
  EXPECT_EQ(nth, 8);
  UnpackTheta(fx2, tv, &nth);
  // The round trip keeps the sign of -2; taking the magnitude is left to TypXTheta.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fx2[i], fx[i]);
  TypXTheta(fx, tv, &nth);
  EXPECT_EQ(tv[1], 2);
}

TEST(ModelSaem, MatrixAndThetaInfoFollowTheEquationOrder) {
  int nBase = 0, nExtra = 0, nTheta = 0;
  // Four thetas with a random effect and three without one give 7, hence the 7 by 7 matrix below.
  GetSaemCMatrixSize(&nBase, &nExtra, &nTheta);
  EXPECT_EQ(nBase, 4);
  EXPECT_EQ(nExtra, 3);
  EXPECT_EQ(nTheta, 7);
  double cm[49];
  // Filled with -1 so that the zeros off the diagonal must have been written by the call.
  std::fill(cm, cm + 49, -1.0);
  int t2e[7];
  GetSaemCMatrix(cm, t2e);
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cm[i + 7 * j], i == j ? 1.0 : 0.0);
  }
  // A -1 marks a theta that has no random effect.
  const int wantT2e[7] = {0, 1, 2, 3, -1, -1, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t2e[i], wantT2e[i]);
  int col[7], isLog[7];
  GetSaemThetaInfo(col, isLog);
  // Columns 0..3 are the typical values of the random-effect slots 0..3.
  const char* want[7] = {"tvVmax", "tvV", "tvKm", "tvKa", "CMultStdev", "K12", "K21"};
  // The columns are reordered relative to the theta vector: CMultStdev, theta 0, comes fifth here.
  // The log flag is set for the four parameters that have a random effect.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Name(GetFixefName, col[i]), want[i]);
    EXPECT_EQ(isLog[i], i < 4 ? 1 : 0);
  }
  for (int i = 0; i < 4; ++i) {
    const std::string eta = Name(GetRanef5Name, i);
    // Ties the two orders together by name: "nVmax" without its first letter gives "Vmax", and so
    // "tvVmax".
    EXPECT_EQ("tv" + eta.substr(1), want[i]) << "slot " << i;
    int ii = i;
    EXPECT_EQ(IsSaemRanef(&ii), 1);
  }
  int n = -1, dummy[1];
  GetSaemNaivePoolThetas(&n, dummy);
  EXPECT_EQ(n, 0);
}

}  // namespace

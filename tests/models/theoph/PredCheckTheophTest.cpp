// The predictive check of the built executable on theoph at the model's
// initial values: the eight files and their sizes, the observed quantiles
// and the one- and two-level simulated quantiles recomputed from the files
// themselves (type-6 quantiles: here, and by R's quantile(type = 6) when R
// is installed), the simulated quantiles against an independent R simulation
// of the model (reference.R), prediction and variance correction recomputed
// from "dat2.txt", seeds, write failures, ids that need quoting and
// simulation tables.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"
#include "tests/models/RQuantile.h"

using namespace refmodel;

namespace {

using Table = std::vector<std::vector<std::string>>;
using V = std::vector<double>;

const char* const kArguments =
    "/predn 200 /predname \"CObs;\" /pcpi \"5-50-95;\" /pcpe \"5-95;\"";
const V kPI = {5, 50, 95};
const V kPE = {5, 95};
constexpr int kObs = 132;

double Num(const std::string& text) {
  return text.empty() || text == "." ? NAN : std::strtod(text.c_str(), nullptr);
}

double Median(V x) {
  std::sort(x.begin(), x.end());
  const size_t n = x.size();
  return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}

void ExpectRelative(double got, double want, double tol, const std::string& what) {
  EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want))) << what;
}

// The files of one run of the check, without their header lines.
struct Check {
  std::unique_ptr<datatest::TempDir> dir = std::make_unique<datatest::TempDir>();
  ExeRun run;
  std::map<std::string, Table> files;
  std::map<std::string, std::string> headers;
  V binMin, binCentre, binMax;  // from predcheck1

  explicit Check(const std::string& arguments) {
    run = RunModelExe(*dir, arguments);
    for (const char* name : {"dat2.txt", "predcheck0.csv", "predcheck1.csv", "predcheck2.csv",
                             "predcheck0_cat.csv", "predcheck1_cat.csv", "predcheck2_cat.csv",
                             "predcheck_bql.csv"}) {
      Table rows = CsvFileRows(dir->Path(name));
      std::istringstream text(ReadAll(dir->Path(name)));
      std::getline(text, headers[name]);
      if (!rows.empty()) rows.erase(rows.begin());
      files[name] = rows;
    }
    for (const auto& f : files["predcheck1.csv"]) {
      if (Num(f[8]) != kPI[0] && f[8] != "05%") continue;
      binMin.push_back(Num(f[3]));
      binCentre.push_back(Num(f[4]));
      binMax.push_back(Num(f[5]));
    }
  }
  const Table& operator[](const std::string& name) { return files[name]; }

  // The bin of x: the first whose upper bound is not below it (a value on a
  // midpoint is as near the lower centre as the upper, and goes down).
  size_t BinOf(double x) const {
    for (size_t j = 0; j < binMax.size(); ++j)
      if (x >= binMin[j] && x <= binMax[j]) return j;
    ADD_FAILURE() << "no bin holds " << x;
    return 0;
  }
  // Column `column` of dat2.txt per replicate and bin.
  std::vector<std::vector<V>> Dat2ByReplicateAndBin(size_t column) {
    const Table& dat2 = files["dat2.txt"];
    const size_t R = dat2.size() / kObs;
    std::vector<std::vector<V>> out(R, std::vector<V>(binMax.size()));
    for (size_t i = 0; i < dat2.size(); ++i)
      out[i / kObs][BinOf(Num(dat2[i][8]))].push_back(Num(dat2[i][column]));
    return out;
  }
};

// The line of a file at bin j (by its centre) and the given fields.
double ValueAt(const Table& rows, double centre, size_t valueColumn,
               const std::vector<std::pair<size_t, std::string>>& match) {
  for (const auto& f : rows) {
    if (Num(f[4]) != centre) continue;
    bool all = true;
    for (const auto& m : match) all = all && f[m.first] == m.second;
    if (all) return Num(f[valueColumn]);
  }
  ADD_FAILURE() << "no line at " << centre;
  return NAN;
}

std::string Percent(double q) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02g%%", q);
  return buf;
}

class PredCheckTheoph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { check = new Check(kArguments); }
  static void TearDownTestSuite() {
    delete check;
    check = nullptr;
  }
  static Check* check;
};
Check* PredCheckTheoph::check = nullptr;

TEST_F(PredCheckTheoph, FilesHeadersAndSizes) {
  Check& c = *check;
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.headers["dat2.txt"],
            "STRAT1,STRAT2,STRAT3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,PRED,COR_FACTOR,DV_COR,"
            "OBSNAME,REPLICATE");
  EXPECT_EQ(c.headers["predcheck0.csv"],
            "Strat1,Strat2,Strat3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,LLOQ,ObsName,Reset");
  EXPECT_EQ(c.headers["predcheck0_cat.csv"],
            "Strat1,Strat2,Strat3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,ObsName,Reset");
  for (const char* name : {"predcheck1.csv", "predcheck1_cat.csv"})
    EXPECT_EQ(c.headers[name], "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV,ObsName,Q,ObsCat");
  for (const char* name : {"predcheck2.csv", "predcheck2_cat.csv"})
    EXPECT_EQ(c.headers[name],
              "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV0,DV,ObsName,QI,QE,ObsCat");
  EXPECT_EQ(c.headers["predcheck_bql.csv"],
            "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,ObservedFraction,PredictedFraction,"
            "ObsName,Q");
  for (const char* name : {"predcheck0_cat.csv", "predcheck1_cat.csv", "predcheck2_cat.csv",
                           "predcheck_bql.csv"})
    EXPECT_TRUE(c[name].empty()) << name;

  const Table& p0 = c["predcheck0.csv"];
  const Table& dat2 = c["dat2.txt"];
  ASSERT_EQ(p0.size(), static_cast<size_t>(kObs));
  ASSERT_EQ(dat2.size(), 200u * kObs);
  for (size_t i = 0; i < dat2.size(); ++i) {
    const auto& row = dat2[i];
    const auto& obs = p0[i % kObs];
    ASSERT_EQ(row.size(), 15u) << i;
    EXPECT_EQ(row[14], std::to_string(i / kObs)) << i;
    EXPECT_EQ(row[7], obs[7]) << i;  // the subject
    EXPECT_EQ(row[8], obs[8]) << i;  // the time
    EXPECT_EQ(row[13], "CObs");
    EXPECT_EQ(row[10] + row[11] + row[12], "...");  // no PRED, no correction
  }
  // Three internal percents in 11 bins; predcheck2 adds two external ones.
  EXPECT_EQ(c.binCentre.size(), 11u);
  EXPECT_EQ(c["predcheck1.csv"].size(), 33u);
  EXPECT_EQ(c["predcheck2.csv"].size(), 33u + 66u);
}

TEST_F(PredCheckTheoph, BinsAreRsKMeansBins) {
  const Reference ref;
  Check& c = *check;
  const V& centre = ref["pc_bin_centre"];
  ASSERT_EQ(c.binCentre.size(), centre.size());
  for (size_t j = 0; j < centre.size(); ++j) {
    ExpectRelative(c.binCentre[j], centre[j], 1e-13, "centre " + std::to_string(j));
    ExpectRelative(c.binMin[j], ref["pc_bin_min"][j], 1e-13, "min " + std::to_string(j));
    ExpectRelative(c.binMax[j], ref["pc_bin_max"][j], 1e-13, "max " + std::to_string(j));
  }
}

TEST_F(PredCheckTheoph, QuantilesAreType6QuantilesOfTheFiles) {
  Check& c = *check;
  const size_t nB = c.binCentre.size();
  ASSERT_EQ(nB, 11u);
  // Observed: predcheck0's values per bin of predcheck1's bounds.
  std::vector<V> observed(nB);
  for (const auto& f : c["predcheck0.csv"]) observed[c.BinOf(Num(f[8]))].push_back(Num(f[9]));
  const auto simulated = c.Dat2ByReplicateAndBin(9);
  for (size_t j = 0; j < nB; ++j) {
    const double at = c.binCentre[j];
    V pooled;
    for (const auto& replicate : simulated)
      pooled.insert(pooled.end(), replicate[j].begin(), replicate[j].end());
    for (double p : kPI) {
      const std::string q = Percent(p), where = "bin " + std::to_string(j) + " " + q;
      ExpectRelative(ValueAt(c["predcheck2.csv"], at, 6, {{9, q}, {10, "--"}}),
                     Type6(observed[j], p), 1e-14, "observed " + where);
      ExpectRelative(ValueAt(c["predcheck1.csv"], at, 6, {{8, q}}), Type6(pooled, p), 1e-14,
                     "one-level " + where);
      V perReplicate;
      for (const auto& replicate : simulated) perReplicate.push_back(Type6(replicate[j], p));
      for (double e : kPE)
        ExpectRelative(ValueAt(c["predcheck2.csv"], at, 7, {{9, q}, {10, Percent(e)}}),
                       Type6(perReplicate, e), 1e-14, "two-level " + where + " " + Percent(e));
    }
  }
}

// The simulated quantiles against R's simulation of the same check with
// 10000 replicates: within four standard errors of a 200-replicate check
// (and of R's own estimate).
TEST_F(PredCheckTheoph, SimulatedQuantilesAgreeWithAnIndependentSimulation) {
  const Reference ref;
  Check& c = *check;
  for (double p : kPI) {
    char key[16];
    std::snprintf(key, sizeof key, "q%02g", p);
    const V& want = ref[std::string("pc_sim_") + key];
    const V& se = ref[std::string("pc_se_") + key];
    ASSERT_EQ(want.size(), c.binCentre.size());
    for (size_t j = 0; j < want.size(); ++j) {
      const double got = ValueAt(c["predcheck1.csv"], c.binCentre[j], 6, {{8, Percent(p)}});
      const double tol = 4 * se[j] * std::sqrt(1 + 1.0 / 50);
      EXPECT_NEAR(got, want[j], tol) << key << " bin " << j;
    }
  }
}

// R recomputes the statistics from the files: type-6 quantiles of the
// observed values and of dat2.txt's simulated values (their corrected form
// when there is one), and the prediction and variance corrections. Prints
// the largest relative differences.
const char* const kRScript = R"R(
q6 <- function(x, p) quantile(x, p / 100, type = 6, names = FALSE)
rel <- function(a, b) max(abs(a - b) / pmax(1, abs(b)))
p0 <- read.csv("predcheck0.csv", strip.white = TRUE)
p1 <- read.csv("predcheck1.csv", strip.white = TRUE)
p2 <- read.csv("predcheck2.csv", strip.white = TRUE)
d <- read.csv("dat2.txt", na.strings = ".")
bins <- unique(p1[, c("Bin_Min", "IVAR", "Bin_Max")])
binOf <- function(x) sapply(x, function(v) which(v >= bins$Bin_Min & v <= bins$Bin_Max)[1])
pct <- function(s) as.numeric(sub("%", "", s))
out <- c()
obsBin <- binOf(p0$IVAR)
lines <- p2[p2$QE == "--", ]
out["observed"] <- rel(lines$DV0, mapply(function(b, q) q6(p0$DV[obsBin == b], q),
                                         match(lines$IVAR, bins$IVAR), pct(lines$QI)))
sim <- if (all(is.na(d$DV_COR))) d$DV else d$DV_COR
simBin <- binOf(d$IVAR)
out["one_level"] <- rel(p1$DV, mapply(function(b, q) q6(sim[simBin == b], q),
                                      match(p1$IVAR, bins$IVAR), pct(p1$Q)))
if (!all(is.na(d$PRED))) {
  n <- nrow(p0)
  k <- rep(seq_len(n), nrow(d) / n)
  pred <- d$PRED[seq_len(n)]
  m <- tapply(pred, obsBin, median)[as.character(obsBin)]
  f <- ifelse(pred == 0, ifelse(m == 0, 1, NA), m / pred)
  out["factor"] <- rel(d$COR_FACTOR, f[k])
  pc <- d$DV * f[k]
  if (length(commandArgs(TRUE)) && commandArgs(TRUE)[1] == "vpc") {
    s <- tapply(pc, k, sd)
    M <- tapply(s, obsBin, median)[as.character(obsBin)]
    a <- M / s
    pc <- (pc - m[k]) * a[k] + m[k]
  }
  out["corrected"] <- rel(d$DV_COR, pc)
}
writeLines(paste(names(out), format(out, digits = 3)), "r_out.txt")
)R";

std::map<std::string, double> RunRCheck(Check& c, const char* mode) {
  std::ofstream(c.dir->Path("check.R")) << kRScript;
  const std::string command = "cd '" + c.dir->path() + "' && Rscript --vanilla check.R " +
                              mode + " > r_log.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(c.dir->Path("r_log.txt"));
  std::map<std::string, double> out;
  std::istringstream s(ReadAll(c.dir->Path("r_out.txt")));
  std::string key;
  double v = 0;
  while (s >> key >> v) out[key] = v;
  return out;
}

TEST_F(PredCheckTheoph, RFindsTheSameQuantiles) {
  if (!HaveR()) GTEST_SKIP() << "R is not installed";
  const auto r = RunRCheck(*check, "none");
  ASSERT_EQ(r.size(), 2u);
  for (const auto& kv : r) EXPECT_LT(kv.second, 1e-13) << kv.first;
}

// The guide's R snippet draws the check from the files.
TEST_F(PredCheckTheoph, TheGuidesSnippetDrawsTheCheck) {
  if (!HaveR()) GTEST_SKIP() << "R is not installed";
  Check& c = *check;
  const std::string command = "Rscript --vanilla '" TARVEX_SOURCE_DIR "/docs/vpc.R' '" +
                              c.dir->path() + "' > '" + c.dir->Path("vpc_log.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(c.dir->Path("vpc_log.txt"));
  EXPECT_EQ(ReadAll(c.dir->Path("vpc.pdf")).substr(0, 5), "%PDF-");
}

// A check without internal percents writes no simulated quantile: the
// snippet says there is nothing to draw rather than fail inside R, and
// writes no picture.
TEST(PredCheckTheophDrawing, TheGuidesSnippetSaysWhenThereIsNothingToDraw) {
  if (!HaveR()) GTEST_SKIP() << "R is not installed";
  Check c("/predn 2 /predname \"CObs;\"");
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  ASSERT_TRUE(c["predcheck1.csv"].empty());
  const std::string command = "Rscript --vanilla '" TARVEX_SOURCE_DIR "/docs/vpc.R' '" +
                              c.dir->path() + "' > '" + c.dir->Path("vpc_log.txt") + "' 2>&1";
  const int raw = std::system(command.c_str());
  const std::string log = ReadAll(c.dir->Path("vpc_log.txt"));
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << log;
  EXPECT_NE(log.find("predcheck1.csv holds no data lines, so there is nothing to draw"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::ifstream(c.dir->Path("vpc.pdf")).good());
}

// /predpc and /predvpc: the population predictions are the model at zero
// random effects (reference.R's closed form), the factors the bin medians
// over them, and the corrected values what the files hold.
TEST(PredCheckTheophCorrections, PredictionAndVarianceCorrection) {
  const Reference ref;
  for (const char* mode : {"pc", "vpc"}) {
    Check c(std::string("/predn 50 /pred") + mode +
            " /predname \"CObs;\" /pcpi \"5-50-95;\" /pcpe \"5-95;\"");
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    const Table& dat2 = c["dat2.txt"];
    const Table& p0 = c["predcheck0.csv"];
    ASSERT_EQ(dat2.size(), 50u * kObs);
    // PRED of every observation against the closed form.
    std::map<std::string, size_t> seen;
    V pred(kObs);
    std::vector<size_t> bin(kObs);
    for (size_t k = 0; k < kObs; ++k) {
      const std::string& id = dat2[k][7];
      pred[k] = Num(dat2[k][10]);
      bin[k] = c.BinOf(Num(dat2[k][8]));
      ExpectRelative(pred[k], ref["sim_obs_" + id][seen[id]++], 1e-8, "PRED " + id);
    }
    std::vector<V> predByBin(c.binCentre.size());
    for (size_t k = 0; k < kObs; ++k) predByBin[bin[k]].push_back(pred[k]);
    V f(kObs), s(kObs);
    for (size_t k = 0; k < kObs; ++k) {
      const double m = Median(predByBin[bin[k]]);
      ASSERT_FALSE(pred[k] == 0 && m != 0) << "no factor for observation " << k;
      f[k] = pred[k] == 0 ? 1 : m / pred[k];
      V corrected;
      for (size_t i = k; i < dat2.size(); i += kObs) {
        ExpectRelative(Num(dat2[i][11]), f[k], 1e-13, "factor");
        corrected.push_back(Num(dat2[i][9]) * f[k]);
      }
      double mean = 0, ss = 0;
      for (double v : corrected) mean += v / corrected.size();
      for (double v : corrected) ss += (v - mean) * (v - mean);
      s[k] = std::sqrt(ss / (corrected.size() - 1));
    }
    std::vector<V> sByBin(c.binCentre.size());
    for (size_t k = 0; k < kObs; ++k) sByBin[bin[k]].push_back(s[k]);
    auto correct = [&](double value, size_t k) {
      const double pc = value * f[k];
      if (std::string(mode) == "pc") return pc;
      const double b = Median(predByBin[bin[k]]);
      return (pc - b) * Median(sByBin[bin[k]]) / s[k] + b;
    };
    for (size_t i = 0; i < dat2.size(); ++i)
      ExpectRelative(Num(dat2[i][12]), correct(Num(dat2[i][9]), i % kObs), 1e-12,
                     std::string(mode) + " DV_COR row " + std::to_string(i));
    // The observed values of predcheck0 are corrected alike.
    std::ifstream data(ModelFile("data.csv"));
    std::string line;
    size_t k = 0;
    while (std::getline(data, line) && k < kObs) {
      if (line.empty() || line[0] == '#') continue;
      ExpectRelative(Num(p0[k][9]), correct(Num(CsvLineFields(line)[3]), k), 1e-12,
                     std::string(mode) + " observed " + std::to_string(k));
      ++k;
    }
    if (HaveR()) {
      const auto r = RunRCheck(c, mode);
      ASSERT_EQ(r.size(), 4u) << mode;
      for (const auto& kv : r) EXPECT_LT(kv.second, 1e-12) << mode << " " << kv.first;
    }
  }
}

TEST(PredCheckTheophSeeds, SameSeedSameFilesOtherSeedOtherValues) {
  const std::string args = "/predn 20 /predname \"CObs;\" /pcpi \"5-50-95;\" /pcpe \"5-95;\"";
  Check a(args + " /pcseed 5"), b(args + " /pcseed 5"), other(args + " /pcseed 6");
  for (const char* name : {"dat2.txt", "predcheck0.csv", "predcheck1.csv", "predcheck2.csv",
                           "predcheck0_cat.csv", "predcheck1_cat.csv", "predcheck2_cat.csv",
                           "predcheck_bql.csv"}) {
    const std::string text = ReadAll(a.dir->Path(name));
    EXPECT_EQ(text, ReadAll(b.dir->Path(name))) << name;
    if (std::string(name) == "predcheck0.csv") {
      EXPECT_EQ(text, ReadAll(other.dir->Path(name))) << "the observed data";
    }
  }
  size_t differ = 0;
  const Table& x = a["dat2.txt"];
  const Table& y = other["dat2.txt"];
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) differ += x[i][9] != y[i][9];
  EXPECT_EQ(differ, x.size());
}

// A name the model does not have, or a /predname without its ';', would
// check nothing: the run stops with status 1 before any file is written,
// naming the value and what would match. Blanks around a name are dropped.
// Without /predname the files hold their headers, and a warning says how to
// name the observed variables.
TEST(PredCheckTheophNames, NamesTheModelDoesNotHaveStopTheRun) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"/predname CObs",
       "Error: /predname \"CObs\": 'CObs' has no ';' after it, and every name of the "
       "list ends with one (as in /predname \"CObs;\"); the model's observed variables "
       "are: CObs\n"},
      {"/predname \"Cobs;\"",
       "Error: /predname \"Cobs;\": the model has no observed variable 'Cobs' (names "
       "are case-sensitive: the model has 'CObs'); the model's observed variables are: "
       "CObs\n"},
      {"/predname \"CObs;Nope;\"", "the model has no observed variable 'Nope'"},
      {"/predname \"CObs;\" /pstrat nope",
       "Error: /pstrat: 'nope' is no covariate of the model, so no subject would fall in "
       "its strata; the model has no covariates\n"},
      {"/predname \"CObs;\" /pstrat1 WT", "/pstrat: 'WT' is no covariate of the model"},
      {"/predname \"CObs;\" /pstrat \"[CObs:[DOSE]]\"",
       "/pstrat: 'DOSE' is no covariate of the model"},
      {"/predname \"CObs;\" /pstrat \"[cobs:[]]\"",
       "/pstrat: 'cobs:[...]' names no observed variable of the model"},
      // Named twice, CObs was checked twice: every row of dat2.txt twice.
      {"/predname \"CObs;CObs;\"",
       "Error: /predname \"CObs;CObs;\": 'CObs' is named twice, so its observations would be "
       "checked, and written to the per-observation file, twice; name each observed variable "
       "once\n"},
      // A per-variable list of another count than 1 or one for each observed
      // variable: the check read its first element and dropped the others.
      {"/predname \"CObs;\" /bql \"1;0;\" /predbin \"predcenters 1,4,9;\"",
       "Error: /bql \"1;0;\": its 2 elements are neither one for every observed variable nor "
       "one for each of the model's 1 (CObs), so the check would read the first alone and drop "
       "the others\n"},
  };
  for (const auto& c : cases) {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, std::string("/predn 2 ") + c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (const char* file : {"dat2.txt", "predcheck0.csv", "predcheck1.csv"})
      EXPECT_FALSE(std::ifstream(dir.Path(file)).good()) << c.arguments << ": " << file;
  }

  Check blanks("/predn 2 /predname \" CObs ;\"");
  ASSERT_EQ(blanks.run.status, 0) << blanks.run.err;
  EXPECT_EQ(blanks["predcheck0.csv"].size(), static_cast<size_t>(kObs));

  Check none("/predn 2");
  ASSERT_EQ(none.run.status, 0) << none.run.err;
  EXPECT_NE(none.run.err.find("Warning: /predname names no observed variable, so the "
                              "predictive-check files hold only their header lines (to "
                              "check every observed variable of the model: /predname "
                              "\"CObs;\")\n"),
            std::string::npos)
      << none.run.err;
  ASSERT_EQ(none.files.size(), 8u);
  for (const auto& file : none.files) {
    EXPECT_FALSE(none.headers[file.first].empty()) << file.first;
    EXPECT_TRUE(file.second.empty()) << file.first;
  }
}

TEST(PredCheckTheophFailures, FilesThatCannotBeWrittenFailTheRun) {
  const struct {
    const char* arguments;
    const char* blocked;  // a directory made where this result file goes
    const char* message;
  } cases[] = {
      {"/predn 2 /predname \"CObs;\" /predout nodir/dat2.txt", nullptr,
       "Error: cannot write in the folder 'nodir' of the predictive-check output file "
       "'nodir/dat2.txt': No such file or directory"},
      {"/predn 2 /predname \"CObs;\" /predout /dev/full", nullptr,
       "Error: cannot write result file '/dev/full': No space left on device"},
      {"/predn 2 /predname \"CObs;\"", "predcheck1.csv",
       "Error: Unable to open file 'predcheck1.csv' for writing: Is a directory"},
      {"/predn 2 /predname \"CObs;\"", "predcheck_bql.csv",
       "Error: Unable to open file 'predcheck_bql.csv' for writing: Is a directory"},
      {"/predn 2 /predname \"CObs;\" /pcpi \"5-500;\"", nullptr,
       "Error: option /pcpi \"5-500;\": the percent 500 in '5-500' is outside 0 to 100"},
  };
  for (const auto& c : cases) {
    datatest::TempDir dir;
    if (c.blocked) {
      ASSERT_EQ(::mkdir(dir.Path(c.blocked).c_str(), 0755), 0);
    }
    const ExeRun run = RunModelExe(dir, c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Error: "), run.err.rfind("Error: "))
        << "one message: " << run.err;
  }
  // A later process of a job writes nothing.
  datatest::TempDir dir;
  ::setenv("OMPI_COMM_WORLD_RANK", "1", 1);
  const ExeRun later = RunModelExe(dir, "/predn 2 /predname \"CObs;\"");
  ::unsetenv("OMPI_COMM_WORLD_RANK");
  EXPECT_EQ(later.status, 0) << later.err;
  for (const char* file : {"dat2.txt", "predcheck0.csv", "predcheck_bql.csv"})
    EXPECT_FALSE(std::ifstream(dir.Path(file)).good()) << file;
}

// Three subjects with the data of subject 1, the first with an id that
// holds a comma and quotes; a simulation table in the column definitions.
TEST(PredCheckTheophIds, IdsAreCsvFieldsAndSimulationTablesGetEveryReplicate) {
  datatest::TempDir dir;
  std::ostringstream data;
  data << "## ID, TIME, DOSE, CONC, MDV\n";
  const std::vector<std::string> rows = SubjectRowsWithoutId("1");
  for (const std::string id : {"\"A,\"\"q\"\"\"", "b", "c"})
    for (const std::string& row : rows) data << id << row << "\n";
  dir.Write("rep.csv", data.str());
  std::ifstream cols(ModelFile("cols.txt"));
  std::ostringstream text;
  text << cols.rdbuf() << "simtbl(file=\"sim.csv\", obs(CObs), CObs, time(seq(0,24,12)))\n";
  dir.Write("cols.txt", text.str());
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                              "' /csv /predn 3 /predname \"CObs;\" /pcpi \"50;\" cols.txt "
                              "rep.csv >stdout.txt 2>stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));
  const Table p0 = CsvFileRows(dir.Path("predcheck0.csv"));
  const Table dat2 = CsvFileRows(dir.Path("dat2.txt"));
  ASSERT_EQ(p0.size(), 1u + 33u);
  ASSERT_EQ(dat2.size(), 1u + 3u * 33u);
  EXPECT_EQ(p0[1][7], "A,\"q\"");
  EXPECT_EQ(dat2[1][7], "A,\"q\"");
  for (const auto& f : p0) EXPECT_EQ(f.size(), 13u);
  for (const auto& f : dat2) EXPECT_EQ(f.size(), 15u);
  // The table: its header once, then every replicate of the three subjects.
  const Table sim = CsvFileRows(dir.Path("sim.csv"));
  ASSERT_FALSE(sim.empty());
  EXPECT_EQ(sim[0][0], "# repl");
  std::map<std::string, std::set<std::string>> subjectsByReplicate;
  for (size_t i = 1; i < sim.size(); ++i) subjectsByReplicate[sim[i][0]].insert(sim[i][5]);
  ASSERT_EQ(subjectsByReplicate.size(), 3u);
  for (const auto& r : subjectsByReplicate)
    EXPECT_EQ(r.second, (std::set<std::string>{"A,\"q\"", "b", "c"})) << r.first;
}

}  // namespace

// The plot mode of the built executable on theoph: a plot input written
// here in both forms, the plot output read back field by field (header,
// per subject the data's observations and the curves, which must equal the
// closed-form one-compartment prediction at the input's fixed effects), and
// faulty inputs refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"
#include "tests/models/theoph/FailurePastLastRow.h"
#include "tests/modes/PlotBytes.h"

using namespace refmodel;

namespace {

// ---- writing a plot input ----

using plot_bytes::Double;
using plot_bytes::Int;
using plot_bytes::Str;

// The same content in two encodings with one field order: a counted list of fixed effects, a
// counted list of variable names, a counted list of sweep times, then a closing zero. Binary() and
// Text() must keep that order in step, since the first test expects byte-identical output from
// both.
struct Input {
  std::vector<std::pair<std::string, double>> fixefs;
  std::vector<std::string> requests;
  std::vector<double> sweep;

  std::string Binary() const {
    std::string s = Int(static_cast<int>(fixefs.size()));
    for (const auto& f : fixefs) s += Str(f.first) + Double(f.second);
    s += Int(static_cast<int>(requests.size()));
    for (const auto& r : requests) s += Str(r);
    s += Int(static_cast<int>(sweep.size()));
    for (double x : sweep) s += Double(x);
    // The closing number ends the layout. An input that is cut inside it is refused, as a case in
    // the faulty-input test checks.
    return s + Int(0);
  }
  std::string Text() const {
    std::ostringstream s;
    // Seventeen significant digits bring any double back to the same bits, so 0.4 reaches the
    // executable unchanged through the text form too.
    s.precision(17);
    s << fixefs.size() << "\n";
    for (const auto& f : fixefs) s << f.first << " " << f.second << "\n";
    s << requests.size() << "\n";
    for (const auto& r : requests) s << r << "\n";
    s << sweep.size() << "\n";
    for (double x : sweep) s << x << " ";
    s << "\n0\n";
    return s.str();
  }
};

// ---- reading the plot output ----

class Reader {
 public:
  explicit Reader(std::string bytes) : b_(std::move(bytes)) {}
  std::int32_t Int() {
    std::uint32_t u = 0;
    // Bytes come least significant first, whatever the host's own order: 148, 38, 0, 0 give 148 +
    // 38 * 256 = 9876.
    for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(Byte()) << (8 * k);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  double Double() {
    std::uint64_t u = 0;
    // The cast to 64 bits comes before the shift, because shifts of up to 56 do not fit a 32-bit
    // type.
    for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(Byte()) << (8 * k);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  // One length byte precedes the characters, so a name holds at most 255 of them; there is no
  // terminator.
  std::string String() {
    const int n = Byte();
    std::string s;
    for (int k = 0; k < n; ++k) s += static_cast<char>(Byte());
    return s;
  }
  std::vector<std::pair<double, double>> Pairs() {
    const int n = Int();
    EXPECT_GE(n, 0);
    std::vector<std::pair<double, double>> v;
    // Checking ok_ stops a wrong, huge count soon after the bytes run out. A negative count gives
    // an empty list.
    for (int k = 0; k < n && ok_; ++k) {
      // The first value is read in its own statement: C++ leaves the evaluation order of function
      // arguments open, and two reads in one call could swap time and value.
      const double x = Double();
      v.emplace_back(x, Double());
    }
    return v;
  }
  bool AtEnd() const { return pos_ == b_.size(); }
  bool ok() const { return ok_; }

 private:
  // Reading past the end yields zeros and clears ok_ for good, so the callers need no check at
  // each field and can test ok() between blocks or at the end.
  unsigned Byte() {
    if (pos_ >= b_.size()) {
      ok_ = false;
      return 0;
    }
    // Without the cast a byte above 127 could be sign-extended where char is signed, and would
    // fill the higher bits of the number being built.
    return static_cast<unsigned char>(b_[pos_++]);
  }
  std::string b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The data set's doses and observations by subject id, in data order.
struct SubjectData {
  double dose = 0;
  std::vector<std::pair<double, double>> obs;  // time, concentration
};
// Observations keep their file order within a subject, but the map sorts ids as text ("10" before
// "2"), so subjects are looked up by id.
std::map<std::string, SubjectData> ReadData() {
  std::map<std::string, SubjectData> data;
  std::ifstream in(ModelFile("data.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string id, time, dose, conc;
    std::getline(s, id, ',');
    std::getline(s, time, ',');
    std::getline(s, dose, ',');
    std::getline(s, conc, ',');
    SubjectData& d = data[id];
    // A " ." cell, with its blank, means no dose on this row. Converting it would give 0 and
    // overwrite the dose already read.
    if (dose != " .") d.dose = std::atof(dose.c_str());
    d.obs.emplace_back(std::atof(time.c_str()), std::atof(conc.c_str()));
  }
  return data;
}

// The one-compartment model with first-order absorption in closed form.
double Concentration(double dose, double t, double lKe, double lKa, double lCl) {
  const double ke = std::exp(lKe), ka = std::exp(lKa), cl = std::exp(lCl);
  return dose * ka * ke / (cl * (ka - ke)) * (std::exp(-ke * t) - std::exp(-ka * t));
}

// The fixed effects are out of the model's order, one name is unknown to the model and tvlCl is
// absent: the run must still succeed, match by name and keep the initial value of tvlCl.
const Input kInput = {{{"tvlKa", 0.4}, {"unknown", 7}, {"tvlKe", -2.4}},
                      {"C", "Ka"},
                      {0, 0.5, 1, 2, 6, 12, 24}};

ExeRun RunPlot(const datatest::TempDir& dir, const std::string& option,
               const std::string& file, const std::string& content) {
  dir.Write(file, content);
  return RunModelExe(dir, option + " " + file + " /plotout plot.bin");
}

TEST(PlotModeTheoph, OutputReadsBackFieldByField) {
  datatest::TempDir dir;
  const ExeRun binary = RunPlot(dir, "/plotin", "in.bin", kInput.Binary());
  ASSERT_EQ(binary.status, 0) << binary.err;
  // Read before the second run, which writes its plot.bin over this one in the same folder.
  const std::string bytes = ReadAll(dir.Path("plot.bin"));
  const ExeRun text = RunPlot(dir, "/plotinascii", "in.txt", kInput.Text());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(ReadAll(dir.Path("plot.bin")), bytes) << "both input forms give one output";

  const double lKe = -2.4, lKa = 0.4, lCl = -3;  // tvlCl keeps its initial value
  Reader r(bytes);
  EXPECT_EQ(r.Int(), 9876);
  EXPECT_EQ(r.Int(), 1);  // time based
  ASSERT_EQ(r.Int(), 3);
  const std::pair<std::string, double> fixefs[3] = {{"tvlKe", lKe}, {"tvlKa", lKa}, {"tvlCl", lCl}};
  for (const auto& f : fixefs) {
    EXPECT_EQ(r.String(), f.first);
    EXPECT_EQ(r.Double(), f.second) << f.first;
  }
  ASSERT_EQ(r.Int(), 5);
  const std::pair<std::string, int> plotVars[5] = {{"C", 287}, {"Ke", 25}, {"Ka", 25}, {"Cl", 25}, {"t", 25}};
  for (const auto& v : plotVars) {
    EXPECT_EQ(r.String(), v.first);
    EXPECT_EQ(r.Int(), v.second) << v.first;
  }
  ASSERT_EQ(r.Int(), 12);  // subjects
  ASSERT_EQ(r.Int(), 2);   // both requests name a plot variable
  EXPECT_EQ(r.String(), "C");
  EXPECT_EQ(r.Int(), 1);  // flag bit 2 of 287
  EXPECT_EQ(r.Int(), 2);
  EXPECT_EQ(r.String(), "Ka");
  // The flag of Ka is 25 = 16 + 8 + 1, where the bit of value 4 is clear; 287 = 256 + 16 + 8 + 4 +
  // 2 + 1 has it set.
  EXPECT_EQ(r.Int(), 0);
  EXPECT_EQ(r.Int(), 2);

  const std::map<std::string, SubjectData> data = ReadData();
  for (int subject = 1; subject <= 12 && r.ok(); ++subject) {
    const std::string id = std::to_string(subject);
    for (int level = 1; level <= 4; ++level) EXPECT_EQ(r.String(), "");
    EXPECT_EQ(r.String(), id);
    const SubjectData& d = data.at(id);
    // The run's clock adds up the data's time steps: the times agree to
    // rounding.
    const auto obs = r.Pairs();
    ASSERT_EQ(obs.size(), d.obs.size()) << id;
    for (size_t k = 0; k < obs.size(); ++k) {
      EXPECT_NEAR(obs[k].first, d.obs[k].first, 1e-12) << id;
      EXPECT_EQ(obs[k].second, d.obs[k].second) << id;
    }
    const auto curve = r.Pairs();
    ASSERT_EQ(curve.size(), kInput.sweep.size()) << id;
    for (size_t k = 0; k < curve.size(); ++k) {
      EXPECT_EQ(curve[k].first, kInput.sweep[k]);
      const double want = Concentration(d.dose, kInput.sweep[k], lKe, lKa, lCl);
      // The tolerance is relative above 1 and absolute below, since at time 0 the expected value
      // is 0 and a relative one would demand equality.
      EXPECT_NEAR(curve[k].second, want, 1e-8 * std::max(1.0, want)) << id << " at " << curve[k].first;
    }
    // Even an empty list has its count in the file, so it must be read to keep the reader in step.
    EXPECT_TRUE(r.Pairs().empty()) << "Ka has no observed variable";
    const auto ka = r.Pairs();
    ASSERT_EQ(ka.size(), kInput.sweep.size());
    for (size_t k = 0; k < ka.size(); ++k) {
      EXPECT_EQ(ka[k].first, kInput.sweep[k]);
      EXPECT_NEAR(ka[k].second, std::exp(lKa), 1e-15);
    }
    EXPECT_EQ(r.Int(), 9999);
  }
  // Both checks are needed: a read past the end leaves the position at the end, so AtEnd() alone
  // would still hold.
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.AtEnd());
}

TEST(PlotModeTheoph, FaultyInputsAreRefused) {
  Input seven = kInput;
  // Repeated names count towards the limit of six.
  seven.requests = {"C", "Ka", "Ke", "Cl", "t", "C", "Ka"};
  const std::string good = kInput.Binary();
  Input longName = kInput;
  // One byte more than a length byte can express, so this case is given in the text form only.
  longName.requests[1] = std::string(256, 'x');
  Input unknown = kInput;
  unknown.requests[1] = "XYZ";
  const struct {
    const char* option;
    std::string content;
    const char* message;
  } cases[] = {
      {"/plotin", good.substr(0, good.size() - 20),
       "the number of sweep values (7) is more than the rest of the file can hold"},
      {"/plotin", good.substr(0, good.size() - 2), "the file ends before the closing number"},
      {"/plotin", good.substr(0, 3), "the file ends before the number of fixed-effect entries"},
      {"/plotin", seven.Binary(), "7 variables are requested; at most 6 can be plotted"},
      {"/plotinascii", seven.Text(), "7 variables are requested; at most 6 can be plotted"},
      {"/plotinascii", longName.Text(), "the name of requested variable 2 is 256 bytes long"},
      {"/plotinascii", "1 tvlKe x", "the value of fixed-effect entry 1 is not a number: 'x'"},
      {"/plotin", Int(2000000000), "(2000000000) is more than the rest of the file can hold"},
      // Its curve would be a line of -1.
      {"/plotinascii", unknown.Text(),
       "requested variable 2 'XYZ' is not a variable of the model"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so a plot.bin found below could only come from the refused
    // run.
    datatest::TempDir dir;
    const ExeRun run = RunPlot(dir, c.option, "in", c.content);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find("Error: plot input file 'in': "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(dir.Path("plot.bin")).good()) << c.message;
  }
}

// Sweep times past the subjects' last data rows that the solver does not
// reach: a curve holds no point for a time its subject's run did not reach,
// each such subject is named in a warning, and the run ends with status 1.
TEST(PlotModeTheoph, CurvesEndWhereTheRunFailed) {
  FailurePastLastRowFolder folder("");
  datatest::TempDir dir;
  Input input;
  input.requests = {"C"};
  // Time 0 is reached by every subject; 50 and 100 only by subject 1 in this set-up.
  input.sweep = {0, 50, 100};
  dir.Write("in.txt", input.Text());
  const ExeRun run = RunModelExe(
      dir, std::string(kSolverStopsPastLastRow) + " /plotinascii in.txt /plotout plot.bin",
      folder.path());
  // The status reports the failure, yet the plot file is written in full layout and is read back
  // below.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("11 of 12 subjects failed in the plot run; their curves in "
                         "'plot.bin' end where their run failed"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Its curves in 'plot.bin' end where its run failed."),
            std::string::npos)
      << run.err;
  Reader r(ReadAll(dir.Path("plot.bin")));
  EXPECT_EQ(r.Int(), 9876);
  EXPECT_EQ(r.Int(), 1);
  // The header lists are skipped by their own counts; their content is checked in the first test.
  for (int k = r.Int(); k > 0; --k) {
    r.String();
    r.Double();
  }
  for (int k = r.Int(); k > 0; --k) {
    r.String();
    r.Int();
  }
  ASSERT_EQ(r.Int(), 12);
  ASSERT_EQ(r.Int(), 1);
  EXPECT_EQ(r.String(), "C");
  r.Int();
  r.Int();
  for (int subject = 1; subject <= 12 && r.ok(); ++subject) {
    for (int level = 1; level <= 5; ++level) r.String();
    r.Pairs();
    const auto curve = r.Pairs();
    // Subject 1 keeps all three points, the other eleven just the one at time 0, which matches "11
    // of 12" in the warning. Points that were not reached are left out, not filled in.
    const size_t want = subject == 1 ? 3 : 1;
    ASSERT_EQ(curve.size(), want) << subject;
    for (size_t k = 0; k < want; ++k) {
      EXPECT_EQ(curve[k].first, input.sweep[k]);
      if (subject == 1) {
        EXPECT_NEAR(curve[k].second, Subject1InitialConcentration(input.sweep[k]), 1e-8)
            << curve[k].first;
      }
    }
    // The closing number follows shortened curves as well, so the next subject's block starts
    // where the reader expects it.
    EXPECT_EQ(r.Int(), 9999);
  }
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace

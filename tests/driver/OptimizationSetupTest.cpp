// The optimisation set-up: enabled fixed effects, the fixed-effect override
// files, the subject records with their random-effect layout and bootstrap
// resampling, and the fixed-effect/theta maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "ModelBounds.h"
#include "ModelAPI.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "mutil/MissingValue.h"

TEST(IsEnabled, MaskListAndAll) {
  CTarvex t;
  struct Case {
    int mask;
    std::vector<int> list;
    bool listGiven;
    std::vector<int> on;  // of 0..40
  };
  const std::vector<Case> cases = {
      {0, {}, false, {}},
      {-1, {}, false, {}},  // every k: checked below
      {10, {}, false, {1, 3}},
      {10, {0, 5}, true, {0, 5}},
      {10, {}, true, {}},
      {1 << 31, {}, false, {}},  // negative mask: all
  };
  for (const Case& c : cases) {
    ResetRunOptions();
    iEnable = c.mask;
    iaEnable = c.list;
    iaEnableDefined = c.listGiven ? 1 : 0;
    for (int k = 0; k <= 40; ++k) {
      bool expected = (c.mask < 0 && !c.listGiven);
      for (int e : c.on) expected = expected || e == k;
      EXPECT_EQ(t.IsEnabled(k), expected) << "mask " << c.mask << " k " << k;
    }
  }
  ResetRunOptions();
}

namespace {

// Applies the text as the /fixef file "inits.csv" of the run state, from the
// model's own values; returns what the run said on the standard error stream.
std::string ApplyFixefText(const TempDir& dir, CTarvex& t, const std::string& text) {
  RestoreFixefLowInitHighFromModel();
  t.sFixefFile = dir.Write("inits.csv", text);
  testing::internal::CaptureStderr();
  t.ApplyFixefFile();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(FixefOverrides, FixefFileRecordsAfterTheHeaderSetTheGivenValues) {
  RestoreFixefLowInitHighFromModel();
  const Bounds ka0 = ModelBounds("tvKa");
  const Bounds k120 = ModelBounds("K12");
  TempDir dir;
  std::string path = dir.Write(
      "fixef.txt",
      "  ## Param, low, init\n"
      "## high , extra\n"
      "# a comment\n"
      "\n"
      "tvV, 1, 50, 500\n"
      "  tvKa ,  , 2 ,\n"
      "K12, , ., 7\r\n"
      ", , , \n");
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  CTarvex t;
  t.ProcessFixefOverrides(f);
  std::fclose(f);
  Bounds v = ModelBounds("tvV");
  EXPECT_EQ(v.low, 1);
  EXPECT_EQ(v.init, 50);
  EXPECT_EQ(v.high, 500);
  Bounds ka = ModelBounds("tvKa");
  EXPECT_EQ(ka.low, ka0.low);
  EXPECT_EQ(ka.init, 2);
  EXPECT_EQ(ka.high, ka0.high);
  Bounds k12 = ModelBounds("K12");
  EXPECT_EQ(k12.low, k120.low);
  EXPECT_EQ(k12.init, k120.init);
  EXPECT_EQ(k12.high, 7);
  RestoreFixefLowInitHighFromModel();
}

TEST(FixefOverrides, D3PairMapsKeysToFixedEffects) {
  RestoreFixefLowInitHighFromModel();
  const Bounds km0 = ModelBounds("tvKm");
  TempDir dir;
  CTarvex t;
  t.sColdefsFile3 = dir.Write(
      "cols3.txt",
      "# overrides\n"
      "param(KEY) low(LO) init(INI)\n"
      "high(HI) map(tvV = p1) map(tvKa <- \"p 2\") map(tvVmax = p1)\n");  // none for p3
  t.sDataFile3 = dir.Write("data3.csv",
                           "##KEY, LO, INI, HI\n"
                           "p1, 2, 20, 200\n"
                           "p 2, , 3\n"
                           "p3, 0, 1, 2\n"
                           "unknown, 1, 1, 1\n");
  t.ProcessFixefOverridesNew();
  Bounds v = ModelBounds("tvV");
  EXPECT_EQ(v.low, 2);
  EXPECT_EQ(v.init, 20);
  EXPECT_EQ(v.high, 200);
  EXPECT_EQ(ModelBounds("tvKa").init, 3);
  // p1 goes to the first pair that carries it (tvV), not to tvVmax; no
  // pair carries p3.
  RestoreFixefLowInitHighFromModel();
  const Bounds vmax = ModelBounds("tvVmax");
  t.ProcessFixefOverridesNew();
  EXPECT_EQ(ModelBounds("tvVmax").init, vmax.init);
  EXPECT_EQ(ModelBounds("tvKm").init, km0.init);
  RestoreFixefLowInitHighFromModel();
  // Written with a CR alone at each line end (as old spreadsheets save), the
  // statements read as the dataset's column definitions do: the comment
  // ended its line, where it took in every statement after it, and the pair
  // was refused for want of param().
  t.sColdefsFile3 = dir.Write("cols3cr.txt",
                              "# overrides\rparam(KEY) low(LO) init(INI)  # keys, values\r"
                              "high(HI) map(tvV = p1)\r");
  t.ProcessFixefOverridesNew();
  v = ModelBounds("tvV");
  EXPECT_EQ(v.low, 2);
  EXPECT_EQ(v.init, 20);
  EXPECT_EQ(v.high, 200);
  RestoreFixefLowInitHighFromModel();
}

// A map() pair whose name is no fixed effect of the model (a misspelt name,
// a residual-error standard deviation) was skipped in silence: each is
// warned once, with its line, however many records carry its key; those
// records set nothing, and the other pairs set theirs.
TEST(FixefOverrides, D3MapOfNoFixedEffectIsWarned) {
  RestoreFixefLowInitHighFromModel();
  const Bounds v0 = ModelBounds("tvV");
  TempDir dir;
  CTarvex t;
  t.sColdefsFile3 = dir.Write("cols3.txt",
                              "param(KEY) init(INI)\nmap(tvv = p1)\n"
                              "  map(CEps <- \"p 2\") map(tvKa = p3)\n");
  t.sDataFile3 = dir.Write("data3.csv", "## KEY, INI\np1, 20\np1, 30\np 2, 3\np3, 2\n");
  testing::internal::CaptureStderr();
  t.ProcessFixefOverridesNew();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ModelBounds("tvV").init, v0.init);
  EXPECT_EQ(ModelBounds("tvKa").init, 2);
  const std::string at = "Warning: /d3 column definition file '" + t.sColdefsFile3 + "', line ";
  const std::string records = "; the records of data file '" + t.sDataFile3 + "' with the key ";
  EXPECT_EQ(err, at + "2: map(tvv = p1): 'tvv' is not a fixed effect of the model" + records +
                     "'p1' are ignored.\n" + at +
                     "3: map(CEps = p 2): 'CEps' is a residual-error standard deviation, which "
                     "/d3 does not set (it starts from the model's own initial value)" +
                     records + "'p 2' are ignored.\n");
  RestoreFixefLowInitHighFromModel();
}

// What a /fixef file sets is counted (bounds and initial values), and each
// way it can set less than its writer meant and still be read as written is
// said, truly, on the standard error stream: a name the model does not know
// (per line), and a file that sets nothing for want of a line that names a
// fixed effect with a value. The model's values stay where nothing was set.
// (What would not be read as written ends the run: OverrideFileRefusalsTest.)
TEST(FixefOverrides, FixefFileSaysWhatItDoesNotSet) {
  const std::string noColumns = "it needs a line \"## Param, low, init, high\"";
  const std::string noLine =
      "Warning: /fixef file '@' sets no initial estimate or bound: none of its lines names a "
      "fixed effect of the model with a number in its low, init or high column; the model's "
      "own initial estimates and bounds are used.\n";
  const struct {
    const char* what;
    std::string text;
    int set;
    std::vector<std::string> warnings;
    std::string notSaid;
  } cases[] = {
      {"three values and an unknown name",
       "## Param, low, init, high\ntvV, 1, 50, 500\ntvVv, 1, 2, 3\n", 3,
       {"Warning: /fixef file '@', line 3: 'tvVv' is not a fixed effect of the "
        "model; the line is ignored.\n"},
       "sets no initial"},
      {"an empty file", "", 0,
       {"Warning: /fixef file '@' sets no initial estimate or bound: it needs a "
        "line \"## Param, low, init, high\" naming its columns, then a line per "
        "fixed effect such as \"tvV, 1, 50, 500\".\n"},
       "none of its lines"},
      {"known names without values", "## Param, low, init, high\ntvV, , ,\n", 0,
       {noLine}, noColumns},
      // A misspelt name under a good header: its own warning, and a summary
      // that does not claim the header is missing.
      {"only a misspelt name", "## Param, low, init, high\ntvVv, 1, 50, 500\n", 0,
       {"Warning: /fixef file '@', line 2: 'tvVv' is not a fixed effect of the "
        "model; the line is ignored.\n",
        noLine},
       noColumns},
      {"a header and nothing else", "## Param, low, init, high\n", 0, {noLine}, noColumns},
  };
  for (const auto& c : cases) {
    RestoreFixefLowInitHighFromModel();
    const Bounds v0 = ModelBounds("tvV");
    TempDir dir;
    CTarvex t;
    t.sFixefFile = dir.Write("inits.csv", c.text);
    int set = -1;
    testing::internal::CaptureStderr();
    if (FILE* f = std::fopen(t.sFixefFile.c_str(), "r")) {
      set = t.ProcessFixefOverrides(f);
      std::fclose(f);
      RestoreFixefLowInitHighFromModel();
    }
    t.ApplyFixefFile();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(set, c.set) << c.what;
    for (std::string w : c.warnings) {
      w.replace(w.find('@'), 1, t.sFixefFile);
      EXPECT_NE(err.find(w), std::string::npos) << c.what << "\n" << err;
    }
    EXPECT_EQ(err.find(c.notSaid), std::string::npos) << c.what << "\n" << err;
    const Bounds v = ModelBounds("tvV");
    if (c.set == 0) {
      EXPECT_EQ(v.low, v0.low) << c.what;
      EXPECT_EQ(v.init, v0.init) << c.what;
    } else {
      EXPECT_EQ(v.init, 50) << c.what;
      EXPECT_EQ(err.find("sets no initial"), std::string::npos) << c.what;
    }
  }
  RestoreFixefLowInitHighFromModel();
}

// A value cell read whole whose value is not quite what it writes is said,
// with the file, line, column and text, as the data reader says it of a data
// cell; the value is the one read. Markers of a missing value and empty
// cells say nothing. (A cell not read whole ends the run:
// OverrideFileRefusalsTest.)
TEST(FixefOverrides, ValueCellsReadOtherwiseThanWrittenAreWarned) {
  const struct {
    std::string record;  // under "## Param, low, init, high"
    double low, init;
    const char* warning;  // null: none
  } cases[] = {
      {"tvV, 1, 1.5e, 500", 1, 1.5,
       "line 2, column init: '1.5e' is read as 1.5: its exponent has no digits and is "
       "ignored.\n"},
      {"tvV, 1, 1e-400, 500", 1, 0, "'1e-400' is read as 0: the number is not 0 but too small"},
      // A bound of magnitude 1e10 or more is none to the engines.
      {"tvV, 1e10, 40, 500", 1e10, 40,
       "line 2, column low: '1e10' is of magnitude 1e10 or more, which is read as no bound: "
       "tvV has no lower bound.\n"},
      {"tvV, 1, 40, -2.5e12", 1, 40, "column high: '-2.5e12' is of magnitude 1e10 or more"},
      {"tvV, -9.99e9, 40, 500", -9.99e9, 40, nullptr},
      {"tvV, 1, 40, 500", 1, 40, nullptr},
      {"tvV, 1, NA, .", 1, 50, nullptr},
      {"tvV, 1, 40, 500 ", 1, 40, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    TempDir dir;
    CTarvex t;
    const std::string err =
        ApplyFixefText(dir, t, std::string("## Param, low, init, high\n") + c.record + "\n");
    const Bounds v = ModelBounds("tvV");
    EXPECT_EQ(v.low, c.low);
    EXPECT_EQ(v.init, c.init);
    if (!c.warning) {
      EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
    } else {
      const std::string prefix = "Warning: /fixef file '" + t.sFixefFile + "', line 2, column ";
      EXPECT_EQ(err.find(prefix), 0u) << err;
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
      EXPECT_EQ(err.find("Warning", 1), std::string::npos) << err;  // one warning
    }
  }
  RestoreFixefLowInitHighFromModel();
  TempDir dir;
  CTarvex t;
  t.sColdefsFile3 = dir.Write("cols3.txt", "param(KEY) low(LO) init(INI) map(tvKa = p1)\n");
  // Its columns of its own (STUDY) are no concern of the /d3 pair: they are
  // not warned, as /fixef's are.
  t.sDataFile3 = dir.Write("data3.csv", "##KEY, STUDY, LO, INI\np1, s1, 0.1, 2e\np1, s1, 0.2, 3\n");
  testing::internal::CaptureStderr();
  t.ProcessFixefOverridesNew();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ModelBounds("tvKa").init, 3);
  EXPECT_EQ(ModelBounds("tvKa").low, 0.2);
  const std::string file = "Warning: /d3 data file '" + t.sDataFile3 + "', line ";
  EXPECT_EQ(err, file + "2, column INI: '2e' is read as 2: its exponent has no digits and is "
                        "ignored.\n" +
                     file + "3: tvKa (key 'p1') is set on line 2 as well; line 3 is read after "
                            "it, so its lower bound 0.2 replaces 0.1 of line 2 and its initial "
                            "value 3 replaces 2 of line 2.\n");
  RestoreFixefLowInitHighFromModel();
}

// A header column that is none of Param, low, init and high, and no likely
// spelling of one the header lacks, is read by nobody: said, naming the file,
// the line and the column; what is read stays as it was. Commas at the end
// of the lines (an empty column) say nothing. (The /d3 pair's data file,
// whose other columns are nothing wrong, is read without these warnings.)
TEST(FixefOverrides, OtherColumnsAreWarned) {
  const Bounds v0 = ModelBounds("tvV");
  const struct {
    std::string text;
    double low, init, high;  // of tvV
    std::vector<std::string> warnings;  // "@": the file; none: no warning at all
  } cases[] = {
      {"## Param, low, init, value\ntvV, 1, 40, 7\n", 1, 40, v0.high,
       {"Warning: /fixef file '@', line 1: column 'value' is not one of Param, low, init and "
        "high (written exactly so, letter case included), so its cells are not read.\n"}},
      {"## Param, low, init, high,\ntvV, 1, 40, 500,\n", 1, 40, 500, {}},
      {"## Param, low, init, high\ntvV, 1, 40, 500,,\n", 1, 40, 500, {}},
      // A second header line extends the first.
      {"## Param, low\n## init, high\ntvV, 1, 40, 500\n", 1, 40, 500, {}},
      {"## Param, low, init, high\ntvV, 1, 40,\ntvKa, , 2\n", 1, 40, v0.high, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    CTarvex t;
    const std::string err = ApplyFixefText(dir, t, c.text);
    const Bounds v = ModelBounds("tvV");
    EXPECT_EQ(v.low, c.low);
    EXPECT_EQ(v.init, c.init);
    EXPECT_EQ(v.high, c.high);
    if (c.warnings.empty()) {
      EXPECT_EQ(err, "");
    }
    for (std::string w : c.warnings) {
      if (w.find('@') != std::string::npos) w.replace(w.find('@'), 1, t.sFixefFile);
      EXPECT_NE(err.find(w), std::string::npos) << err;
    }
  }
  RestoreFixefLowInitHighFromModel();
}

TEST(FixefOverrides, ByteOrderMarksAreSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  TempDir dir;
  RestoreFixefLowInitHighFromModel();
  CTarvex t;
  const std::string path = dir.Write("fixef.txt", bom + "## Param, low, init, high\ntvV, 1, 50, 500\n");
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(t.ProcessFixefOverrides(f), 3);
  std::fclose(f);
  EXPECT_EQ(ModelBounds("tvV").init, 50);
  RestoreFixefLowInitHighFromModel();
  t.sColdefsFile3 = dir.Write("cols3.txt", bom + "param(KEY) init(INI) map(tvKa = p1)\n");
  t.sDataFile3 = dir.Write("data3.csv", bom + "##KEY, INI\np1, 3\n");
  t.ProcessFixefOverridesNew();
  EXPECT_EQ(ModelBounds("tvKa").init, 3);
  RestoreFixefLowInitHighFromModel();
}

TEST(FixefOverridesDeathTest, D3FilesThatCannotBeOpenedEndTheRun) {
  CTarvex t;
  t.sColdefsFile3 = "/nonexistent/cols3.txt";
  t.sDataFile3 = "d.csv";
  EXPECT_EXIT(t.ProcessFixefOverridesNew(), testing::ExitedWithCode(1),
              "^Error: Cannot open column definition file "
              "'/nonexistent/cols3.txt'.\nTarvexErrorExit");
  TempDir dir;
  t.sColdefsFile3 = dir.Write("c.txt", "param(K)\n");
  t.sDataFile3 = "";
  EXPECT_EXIT(t.ProcessFixefOverridesNew(), testing::ExitedWithCode(1),
              "^Error: Cannot open data file ''.\nTarvexErrorExit");
}

// A column the /d3 statements name that the data file lacks set none of its
// values in silence (without its keys, nothing at all); a NUL byte in the
// column definitions, or a statement they cannot read, ended them there,
// dropping the statements after it; without param() no record was tied to
// a fixed effect.
TEST(FixefOverridesDeathTest, D3StatementsThatWouldSetOtherValuesEndTheRun) {
  using namespace std::string_literals;
  const char kData[] = "## KEY, LO, INI, HI\np1, 1, 2, 3\n";
  const struct {
    std::string statements;
    const char* message;  // after "^Error: "
  } cases[] = {
      {"param(K) init(INI) map(tvKa = p1)\n",
       "The fixed effects' keys \\(param\\) are not mapped to an existing column\\.\n  data "
       "file '.*data3\\.csv' has no column 'K' \\(its keys\\)\n  its names line, line 1, "
       "reads as 4 columns, 'KEY', 'LO', 'INI', 'HI'\nTarvexErrorExit"},
      {"param(KEY) low(LOW) map(tvKa = p1)\n",
       "The lower bounds \\(low\\) are .*\n  data file '.*' has no column 'LOW' \\(its "
       "lower bounds\\)\n"},
      {"param(KEY) init(INIT) map(tvKa = p1)\n",
       "The initial values \\(init\\) are .*\n.* has no column 'INIT' \\(its initial values\\)"},
      {"param(KEY) high(HIGH) map(tvKa = p1)\n",
       "The upper bounds \\(high\\) are .*\n.* has no column 'HIGH' \\(its upper bounds\\)"},
      {"param(KEY) init(INI)\n\0map(tvKa = p1)\n"s,
       "Column definition file '.*cols3\\.txt' holds a NUL byte at line 2, column 1; a column "
       "definition file must be plain text\\.\nTarvexErrorExit"},
      {"param(KEY) init(INI)\n# the map\n  parm(KEY) map(tvKa = p1)\n",
       "/d3 column definition file '.*cols3\\.txt', line 3: 'parm\\(KEY\\) map\\(tvKa = p1\\)' "
       "cannot be read as one of its statements, param\\(column\\), low\\(column\\), "
       "init\\(column\\), high\\(column\\) and map\\(fixed effect = key\\)\\.\n"
       "TarvexErrorExit"},
      {"param(KEY) init(INI) map(tvKa = p1) map(tvV = )\n",
       "/d3 .*line 1: 'map\\(tvV = \\)' cannot"},
      {"param(KEY) init(INI\nmap(tvKa = p1)\n", "/d3 .*line 1: 'init\\(INI' cannot be read"},
      {"param(KEY)\r\ninit(INI)\r\rmap(tvKa p1)\r\n",
       "/d3 .*line 4: 'map\\(tvKa p1\\)' cannot"},
      {"param(KEY) init(INI) bogus(1) map(tvKa = p1)\n",
       "/d3 .*line 1: 'bogus\\(1\\) map\\(tvKa = p1\\)'"},
      {"init(INI) map(tvKa = p1)\n",
       "/d3 column definition file '.*cols3\\.txt' has no param\\(\\) statement: no record of "
       "data file '.*data3\\.csv' can be tied to a fixed effect, and the pair would set "
       "nothing; write param\\(<the column of the keys>\\)\\.\nTarvexErrorExit"},
      {"", "/d3 .*has no param\\(\\) statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    TempDir dir;
    CTarvex t;
    t.sColdefsFile3 = dir.Write("cols3.txt", c.statements);
    t.sDataFile3 = dir.Write("data3.csv", kData);
    EXPECT_EXIT(t.ProcessFixefOverridesNew(), testing::ExitedWithCode(1),
                std::string("^Error: ") + c.message);
  }
}

// A /fixef file named on the command line that cannot be read ends the run,
// naming it and why: before anything is written (CheckFixefFile, from the
// check of the run's files) and, should it vanish meanwhile, when it is
// applied. An empty name names no file.
TEST(FixefOverridesDeathTest, FixefFileThatCannotBeReadEndsTheRun) {
  TempDir dir;
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.path() + "/missing.csv", "No such file or directory"},
      {dir.path(), "Is a directory"},
      // Opens, but its first byte cannot be read (whoever runs the test).
      {"/proc/self/mem", "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTarvex t;
    t.sFixefFile = c.path;
    const std::string expected =
        "^Error: Cannot read the /fixef file '" + c.path + "': " + c.reason + "\nTarvexErrorExit";
    EXPECT_EXIT(t.CheckFixefFile(), testing::ExitedWithCode(1), expected);
    EXPECT_EXIT(t.ApplyFixefFile(), testing::ExitedWithCode(1), expected);
  }
  CTarvex t;
  t.CheckFixefFile();
  t.sFixefFile = dir.Write("inits.csv", "## Param, init\ntvV, 50\n");
  t.CheckFixefFile();
}

namespace {

// Appends an id record: the level, then the id index, little-endian.
void Id(std::vector<unsigned char>& s, int level, int index) {
  s.push_back(static_cast<unsigned char>(level));
  for (int b = 0; b < 4; ++b) s.push_back((index >> (8 * b)) & 0xff);
}

// Saves and restores the run globals the subject records touch.
class SubjectRecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetRunOptions();
    savedArgs0_ = args[0];
  }
  void TearDown() override {
    args[0] = savedArgs0_;
    for (int k = 1; k < 6; ++k) args[k] = nullptr;
    nEta1 = nEta2 = nEta3 = nEta4 = nEta5 = 0;
    nid5 = 0;
    jBootStrat1 = jBootStrat2 = jBootStrat3 = -1;
    daBootStrat1Val.clear();
    ResetRunOptions();
    state.stream1.byteBuf = nullptr;
    state.stream2.byteBuf = nullptr;
  }
  // Points both streams of the state at the bytes.
  void UseStream(std::vector<unsigned char>& bytes) {
    bytes.resize(bytes.size() + 9, 0);
    state.stream1.byteBuf = bytes.data();
    state.stream1.nBytes = static_cast<int>(bytes.size()) - 9;
    state.stream2.byteBuf = bytes.data();
    state.stream2.nBytes = state.stream1.nBytes;
  }

  CTarvex state;
  std::vector<double> vector_ = std::vector<double>(200, 0.0);
  double* savedArgs0_ = nullptr;
};

}  // namespace

TEST_F(SubjectRecordsTest, GroupsShareTheirRowsAndSubjectsGetConsecutiveRows) {
  std::vector<unsigned char> s;
  Id(s, 1, 10); Id(s, 2, 11); Id(s, 3, 12); Id(s, 4, 13); Id(s, 5, 0);
  Id(s, 5, 1);
  Id(s, 4, 14); Id(s, 5, 2);
  UseStream(s);
  args[0] = vector_.data();
  state.nParamCount = 200;
  nEta4 = 2;
  nEta5 = 3;
  nid5 = 3;
  state.GetSubjectSpecificArrays();
  ASSERT_EQ(iSubj, 3);
  const int nFixefErr = GetNFixef() + GetNError();
  double* base = vector_.data() + nFixefErr;
  // Level-4 row of group 13, then subjects 0 and 1; then group 14's row and
  // subject 2.
  EXPECT_EQ(eta, base + 2);
  EXPECT_EQ(subjects[0].etaNext, base + 5);
  EXPECT_EQ(subjects[1].etaNext, base + 8);
  EXPECT_EQ(subjects[2].etaNext, base + 13);
  EXPECT_EQ(args[4], base + 8);
  EXPECT_EQ(args[5], base + 10);
  const int expectedIds[3][5] = {
      {10, 11, 12, 13, 0}, {10, 11, 12, 13, 1}, {10, 11, 12, 14, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 5; ++k) EXPECT_EQ(subjects[i].id.data[k], expectedIds[i][k]);
    EXPECT_EQ(subjects[i].index, i);
  }
  EXPECT_EQ(subjects[0].pos1, state.stream1.byteBuf + 25);
  EXPECT_EQ(subjects[2].pos2, state.stream2.byteBuf + 40);
}

TEST_F(SubjectRecordsTest, EmptyStreamBuildsNoRecords) {
  args[0] = vector_.data();
  state.nParamCount = 200;
  nEta5 = 4;
  state.GetSubjectSpecificArrays();
  EXPECT_EQ(iSubj, 0);
}

TEST_F(SubjectRecordsTest, RowsThatWouldNotFitAreRefused) {
  std::vector<unsigned char> s;
  Id(s, 1, 0); Id(s, 2, 0); Id(s, 3, 0); Id(s, 4, 0); Id(s, 5, 0);
  UseStream(s);
  args[0] = vector_.data();
  state.nParamCount = GetNFixef() + GetNError() + 2;
  nEta5 = 3;
  nid5 = 1;
  try {
    state.GetSubjectSpecificArrays();
    FAIL() << "no exception";
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(),
                 "The random effects of the data do not fit in the parameter "
                 "vector");
  }
}

TEST_F(SubjectRecordsTest, StratifiedBootstrapDrawsWithinEachStratum) {
  std::vector<unsigned char> s;
  Id(s, 1, -1); Id(s, 2, -1); Id(s, 3, -1); Id(s, 4, -1);
  for (int i = 0; i < 4; ++i) Id(s, 5, i);
  UseStream(s);
  args[0] = vector_.data();
  state.nParamCount = 200;
  nEta5 = 1;
  nid5 = 4;
  jBootStrat1 = 2;
  daBootStrat1Val = {0, 1, 0, 1};
  for (int seed : {1, 2, 3, 17, 12345}) {
    iBootSeed = seed;
    state.GetSubjectSpecificArrays();
    std::vector<int> drawn;
    for (int i = 0; i < 4; ++i) drawn.push_back(subjects[i].index);
    EXPECT_TRUE(drawn[0] == 0 || drawn[0] == 2) << seed;
    EXPECT_TRUE(drawn[1] == 0 || drawn[1] == 2) << seed;
    EXPECT_TRUE(drawn[2] == 1 || drawn[2] == 3) << seed;
    EXPECT_TRUE(drawn[3] == 1 || drawn[3] == 3) << seed;
    // The same seed gives the same replicate.
    state.GetSubjectSpecificArrays();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(subjects[i].index, drawn[i]);
  }
  // Without a seed the records stay in stream order.
  iBootSeed = -1;
  state.GetSubjectSpecificArrays();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(subjects[i].index, i);
}

TEST(MergeSortSubjects, SortsByTheStratificationListsAndKeepsTies) {
  daBootStrat1Val = {2, 1, 2, 1, 0};
  daBootStrat2Val = {5, 9, 4, 9, 0};
  std::vector<int> order = {0, 1, 2, 3, 4};
  MergeSortSubjectsByCovariate(order.data(), 0, 5);
  EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 2, 0}));
  daBootStrat1Val.clear();
  daBootStrat2Val.clear();
}

// The engine flag files "tarvexflags.asc" and "zudodflags.asc": records in
// their fixed order, the first unreadable record ends the reading, a missing
// file changes nothing.
#include "engine/EngineSettings.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using FlagFilesTest = EngineTest;
GlobalVariables& g = global_variables;

// Marks every setting of the flag file with a value no record uses.
void MarkSettings() {
  g.iflagnp = g.iflagrestart = g.norderagq = g.iflagfocehess = g.iflagstderr = -77;
  g.methodblup = g.ndigitblup = g.methodlagl = g.ndigitlagl = -77;
  g.iflagiexp = g.nrep_pcwres = g.npresample = g.ipresample = g.ngetmapnp = -77;
  g.tolmodlinz = g.tolstderr = -77;
}

TEST_F(FlagFilesTest, MissingEngineFlagFileIsCreatedEmptyAndChangesNothing) {
  MarkSettings();
  readflags0();
  EXPECT_TRUE(FileExists("tarvexflags.asc"));
  EXPECT_EQ(ReadFileText("tarvexflags.asc"), "");
  EXPECT_EQ(g.iflagnp, -77);
  EXPECT_EQ(g.ngetmapnp, -77);
  EXPECT_EQ(g.tolstderr, -77);
}

TEST_F(FlagFilesTest, EveryRecordOfACompleteFile) {
  WriteFileText("tarvexflags.asc",
                "2\n1\n5\n0\n2\n"
                "1 12\n"
                "3, 9\n"
                "1.5d-3\n"
                "0\n"
                "0.02\n"
                "100\n"
                "10\n"
                "3\n"
                "this line and any after it are ignored\n");
  MarkSettings();
  readflags0();
  EXPECT_EQ(g.iflagnp, 2);
  EXPECT_EQ(g.iflagrestart, 1);
  EXPECT_EQ(g.norderagq, 5);
  EXPECT_EQ(g.iflagfocehess, 0);
  EXPECT_EQ(g.iflagstderr, 2);
  EXPECT_EQ(g.methodblup, 1);
  EXPECT_EQ(g.ndigitblup, 12);
  EXPECT_EQ(g.methodlagl, 3);
  EXPECT_EQ(g.ndigitlagl, 9);
  EXPECT_EQ(g.tolmodlinz, 1.5e-3);
  EXPECT_EQ(g.iflagiexp, 0);
  EXPECT_EQ(g.tolstderr, 0.02);
  EXPECT_EQ(g.nrep_pcwres, 100);
  EXPECT_EQ(g.npresample, 10);
  EXPECT_EQ(g.ipresample, 1);
  EXPECT_EQ(g.ngetmapnp, 3);
  // The file overwrites values; it never raises a set flag.
  EXPECT_EQ(g.iflagnpset, 0);
  EXPECT_EQ(g.iflagstderrset, 0);

  // What was stored, record by record, is kept for the warnings about
  // command-line options the file replaces: record 12 clears ngetmapnp,
  // which record 13 then sets.
  const std::vector<FlagFileSetting>& stored = flagfilesettings();
  ASSERT_EQ(stored.size(), 16u);
  const struct {
    std::size_t at;
    int record;
    const char* setting;
    double value;
  } expected[] = {{0, 1, "iflagnp", 2},     {4, 5, "iflagstderr", 2},
                  {6, 6, "ndigitblup", 12}, {9, 8, "tolmodlinz", 1.5e-3},
                  {13, 12, "npresample", 10}, {14, 12, "ngetmapnp", 0},
                  {15, 13, "ngetmapnp", 3}};
  for (const auto& e : expected) {
    EXPECT_EQ(stored[e.at].file, "tarvexflags.asc") << e.at;
    EXPECT_EQ(stored[e.at].record, e.record) << e.at;
    EXPECT_EQ(stored[e.at].setting, e.setting) << e.at;
    EXPECT_EQ(stored[e.at].value, e.value) << e.at;
  }
}

TEST_F(FlagFilesTest, ByteOrderMarkBeforeTheFirstRecordIsSkipped) {
  WriteFileText("tarvexflags.asc", "\xEF\xBB\xBF" "2\n1\n");
  WriteFileText("zudodflags.asc", "\xEF\xBB\xBF" "500\n");
  MarkSettings();
  readflags0();
  getzudodflags();
  EXPECT_EQ(g.iflagnp, 2);
  EXPECT_EQ(g.iflagrestart, 1);
  EXPECT_EQ(g.nsampset, 500);
}

// A value that stops the reading is noted with its line, its record and
// the setting it was read for (for the driver's warning); the end of the
// file is no stop.
TEST_F(FlagFilesTest, ReadingStopsAtTheFirstUnreadableRecordOrTheEnd) {
  struct Case {
    const char* file;
    int iflagnp, iflagrestart, norderagq, iflagfocehess;
    int stopLine;  // 0: none
    const char* stopText;
  };
  const Case cases[] = {
      {"1\n0\nabc\n2\n", 1, 0, -77, -77, 3, "abc"},    // text
      {"1\n0\n2.5\n2\n", 1, 0, -77, -77, 3, "2.5"},    // a fraction for an integer
      {"1\n0\n99999999999\n2\n", 1, 0, -77, -77, 3, "99999999999"},  // beyond 32 bits
      {"1\n0\n2x\n2\n", 1, 0, -77, -77, 3, "2x"},      // text after the number
      {"1\n0\n", 1, 0, -77, -77, 0, ""},                // a short file
      {"1 2 3\n4\n5\n6\n", 1, 4, 5, 6, 0, ""},          // extra values on a line are ignored
      {"\n\n7\n\t8\n\n1e\n", 7, 8, -77, -77, 6, "1e"},  // reads go on over empty lines
      {"4 /\n", 4, -77, -77, -77, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFileText("tarvexflags.asc", c.file);
    MarkSettings();
    readflags0();
    EXPECT_EQ(g.iflagnp, c.iflagnp);
    EXPECT_EQ(g.iflagrestart, c.iflagrestart);
    EXPECT_EQ(g.norderagq, c.norderagq);
    EXPECT_EQ(g.iflagfocehess, c.iflagfocehess);
    const std::vector<FlagFileStop>& stops = flagfilestops();
    if (c.stopLine == 0) {
      EXPECT_TRUE(stops.empty());
    } else {
      ASSERT_EQ(stops.size(), 1u);
      EXPECT_EQ(stops[0].file, "tarvexflags.asc");
      EXPECT_EQ(stops[0].line, c.stopLine);
      EXPECT_EQ(stops[0].record, 3);
      EXPECT_EQ(stops[0].setting, "norderagq");
      EXPECT_EQ(stops[0].text, c.stopText);
      EXPECT_TRUE(stops[0].wholeNumber);
    }
  }
  // A double's record, and a record of two values.
  WriteFileText("tarvexflags.asc", "0\n0\n1\n1\n1\n1 10\n1 7\n0.0O2\n");
  readflags0();
  ASSERT_EQ(flagfilestops().size(), 1u);
  EXPECT_EQ(flagfilestops()[0].record, 8);
  EXPECT_EQ(flagfilestops()[0].setting, "tolmodlinz");
  EXPECT_FALSE(flagfilestops()[0].wholeNumber);
  WriteFileText("tarvexflags.asc", "0\n0\n1\n1\n1\n1, l0\n");
  readflags0();
  ASSERT_EQ(flagfilestops().size(), 1u);
  EXPECT_EQ(flagfilestops()[0].setting, "methodblup and ndigitblup");
  EXPECT_EQ(flagfilestops()[0].text, "l0");
}

TEST_F(FlagFilesTest, TwoValueRecordsAndTheirRules) {
  struct Case {
    const char* records67;  // records 6 and 7 after five leading records
    int methodblup, ndigitblup, methodlagl, ndigitlagl;
  };
  const Case cases[] = {
      {"1 0\n2 5\n", 1, 13, 2, 5},      // a blup digit count of 0 or less stores 13
      {"4 -3\n2 5\n", 4, 13, 2, 5},
      {"1\n11\n2\n5\n", 1, 11, 2, 5},   // a record goes on on the next lines
      {"1 11\n2 x\n", 1, 11, -77, -77},  // an unreadable second value stores neither
      {"1 11\n2 /\n", 1, 11, 2, -77},   // "/" ends a record, the rest keep their values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records67);
    WriteFileText("tarvexflags.asc", std::string("0\n0\n1\n1\n0\n") + c.records67);
    MarkSettings();
    readflags0();
    EXPECT_EQ(g.methodblup, c.methodblup);
    EXPECT_EQ(g.ndigitblup, c.ndigitblup);
    EXPECT_EQ(g.methodlagl, c.methodlagl);
    EXPECT_EQ(g.ndigitlagl, c.ndigitlagl);
  }
}

TEST_F(FlagFilesTest, PresampleRecordsSetTheSwitchAndClearTheMapStart) {
  const std::string first10 = "0\n0\n1\n1\n0\n1 13\n1 7\n0.002\n1\n0.01\n";
  struct Case {
    std::string tail;
    int npresample, ipresample, ngetmapnp;
  };
  const Case cases[] = {
      {"0\n", -77, 0, -77},          // record 11 clears the switch
      {"0\n10\n", 10, 1, 0},         // twelve records, the last 10
      {"0\n1\n", 1, 0, 0},
      {"0\n10\n2\n", 10, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    WriteFileText("tarvexflags.asc", first10 + c.tail);
    MarkSettings();
    readflags0();
    EXPECT_EQ(g.npresample, c.npresample);
    EXPECT_EQ(g.ipresample, c.ipresample);
    EXPECT_EQ(g.ngetmapnp, c.ngetmapnp);
  }
}

TEST_F(FlagFilesTest, ZudodFlagFile) {
  // Missing: nothing read, nothing created.
  g.nsampset = 300;
  getzudodflags();
  EXPECT_EQ(g.nsampset, 300);
  EXPECT_FALSE(FileExists("zudodflags.asc"));

  WriteFileText("zudodflags.asc", "600\n-3\n2\n1\n3\n25\n1\n1\n8\n1\n1\n");
  getzudodflags();
  EXPECT_EQ(g.nsampset, 600);
  EXPECT_EQ(g.impsampdof, -3);
  EXPECT_EQ(g.impmapflag, 2);
  EXPECT_EQ(g.iflagmcpem, 1);
  EXPECT_EQ(g.iflagscramble, 3);
  EXPECT_EQ(g.nchain, 25);
  EXPECT_EQ(g.accratio, 1.0);
  EXPECT_EQ(g.irunall, 1);
  EXPECT_EQ(g.nqrburn, 8);
  EXPECT_EQ(g.ifreezeomegaburn, 1);
  EXPECT_EQ(g.itestposter, 1);
  ASSERT_EQ(flagfilesettings().size(), 11u);
  EXPECT_EQ(flagfilesettings()[6].setting, "accratio");
  EXPECT_EQ(flagfilesettings()[6].record, 7);
  EXPECT_EQ(flagfilesettings()[6].value, 1.0);

  // A fractional acceptance ratio ends the reading: neither it nor any later
  // record takes effect.
  ResetEngineState();
  g.accratio = 0.1;
  WriteFileText("zudodflags.asc", "60\n5\n0\n0\n1\n9\n0.3\n1\n8\n1\n1\n");
  getzudodflags();
  EXPECT_EQ(g.nsampset, 60);
  EXPECT_EQ(g.nchain, 9);
  EXPECT_EQ(g.accratio, 0.1);
  EXPECT_EQ(g.irunall, 0);
  EXPECT_EQ(g.itestposter, 0);
  // A new reading forgets what the last one stored.
  EXPECT_EQ(flagfilesettings().size(), 6u);
}

TEST(FlagFileValueTest, IntegerAndRealForms) {
  struct Case {
    const char* token;
    bool isInteger;
    long long integer;
    bool isReal;
    double real;
  };
  const Case cases[] = {
      {"12", true, 12, true, 12.0},      {"-4", true, -4, true, -4.0},
      {"+7", true, 7, true, 7.0},        {"1.5", false, 0, true, 1.5},
      {".5", false, 0, true, 0.5},       {"2.", false, 0, true, 2.0},
      {"1e-3", false, 0, true, 1e-3},    {"1.5D+2", false, 0, true, 150.0},
      {"abc", false, 0, false, 0},       {"1e", false, 0, false, 0},
      {"1.2.3", false, 0, false, 0},     {"-", false, 0, false, 0},
      {"2147483648", false, 0, true, 2147483648.0},
      {"1e999", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    long long i = 0;
    double r = 0;
    EXPECT_EQ(ParseFlagInteger(c.token, i), c.isInteger);
    if (c.isInteger) {
      EXPECT_EQ(i, c.integer);
    }
    EXPECT_EQ(ParseFlagReal(c.token, r), c.isReal);
    if (c.isReal) {
      EXPECT_EQ(r, c.real);
    }
  }
}

}  // namespace

// The engine flag files "tarvexflags.asc" and "zudodflags.asc": records in
// their fixed order, the first unreadable record ends the reading, a missing
// file changes nothing.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/OptionsNotUsed.h"
#include "engine/EngineSettings.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using FlagFilesTest = EngineTest;
GlobalVariables& g = global_variables;

// What the last reading of one file stored or noted: each reading forgets
// only what the last reading of the same file left.
template <class T>
std::vector<T> Of(const std::vector<T>& all, const char* file) {
  std::vector<T> of;
  for (const T& t : all)
    if (t.file == file) of.push_back(t);
  return of;
}

// Marks every setting of the flag file with a value no record uses.
void MarkSettings() {
  g.iflagnp = g.iflagrestart = g.norderagq = g.iflagfocehess = g.iflagstderr = -77;
  g.methodblup = g.ndigitblup = g.methodlagl = g.ndigitlagl = -77;
  g.iflagiexp = g.nrep_pcwres = g.npresample = g.ipresample = g.ngetmapnp = -77;
  g.tolmodlinz = g.tolstderr = -77;
}

// Reads the text as "tarvexflags.asc" into settings marked beforehand.
void ReadEngineFlags(const std::string& text) {
  WriteFileText("tarvexflags.asc", text);
  MarkSettings();
  readflags0();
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
      {"1\n0\n2x\n2\n", 1, 0, -77, -77, 3, "2x"},      // text after the number
      {"1\n0\n", 1, 0, -77, -77, 0, ""},                // a short file
      {"1 2 3\n4\n5\n1\n", 1, 4, 5, 1, 0, ""},          // extra values on a line are ignored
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

  // A NUL byte is read as written: a value with one in it is no number and
  // stops the reading, a NUL after a record's values is text not read, and
  // the warnings show either whole, the NUL visible.
  WriteFileText("tarvexflags.asc", std::string("0\n0\n6\0x\n1\n", 10));
  MarkSettings();
  readflags0();
  EXPECT_EQ(g.norderagq, -77);
  ASSERT_EQ(flagfilestops().size(), 1u);
  EXPECT_EQ(flagfilestops()[0].text, std::string("6\0x", 3));
  EXPECT_NE(FlagFileStopWarning(flagfilestops()[0])
                .find("line 3: '6\\0x' is not a whole number, so record 3 (norderagq) and the "
                      "records after it are not read;"),
            std::string::npos);
  WriteFileText("tarvexflags.asc", std::string("7 \0\x01\n", 5));
  readflags0();
  EXPECT_EQ(g.iflagnp, 7);
  ASSERT_EQ(flagfilenotes().size(), 1u);
  EXPECT_NE(FlagFileNoteWarning(flagfilenotes()[0])
                .find("line 1: '\\0\\x01' after what record 1 (iflagnp) takes is not read"),
            std::string::npos);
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
  const std::vector<FlagFileSetting> stored = Of(flagfilesettings(), "zudodflags.asc");
  ASSERT_EQ(stored.size(), 11u);
  EXPECT_EQ(stored[6].setting, "accratio");
  EXPECT_EQ(stored[6].record, 7);
  EXPECT_EQ(stored[6].value, 1.0);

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
  EXPECT_EQ(Of(flagfilesettings(), "zudodflags.asc").size(), 6u);
}

// The text as a regular expression that matches it alone.
std::string Literally(const std::string& text) {
  std::string re;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

// A value that the run cannot take ends it before anything runs, naming the
// file, line, record and setting, the values it takes and the value written.
// A sample count of 0 or less (but -5 to -1) crashed ZUDOD, and counts above
// the options' limits ran out of memory or for days.
using FlagFilesDeathTest = EngineTest;
TEST_F(FlagFilesDeathTest, ValuesTheRunCannotTakeEndIt) {
  const std::string first11 = "0\n0\n1\n1\n0\n1 13\n1 7\n0.002\n1\n0.01\n0\n";
  const struct {
    const char* file;
    std::string text;
    std::string error;
  } cases[] = {
      {"zudodflags.asc", "0\n",
       "line 1: record 1 (nsampset, which /xisample sets) expects a whole number from 1 to "
       "100000 (-5 to -1 are read as 6), got '0'"},
      {"zudodflags.asc", "-6\n", "record 1 (nsampset, which /xisample sets) expects a whole "
                                 "number from 1 to 100000 (-5 to -1 are read as 6), got '-6'"},
      {"zudodflags.asc", "2147483647\n", "got '2147483647'"},
      {"zudodflags.asc", "60\n31\n", "line 2: record 2 (impsampdof, which /ximpsampdof sets) "
                                      "expects a whole number from -3 to 30, got '31'"},
      {"zudodflags.asc", "60\n0\n0\n0\n4\n", "record 5 (iflagscramble, which /xscramble "
                                              "sets) expects a whole number from 0 to 3"},
      {"zudodflags.asc", "60\n0\n0\n0\n0\n100001\n", "record 6 (nchain"},
      {"zudodflags.asc", "60\n0\n0\n0\n0\n10\n2\n",
       "record 7 (accratio, which /xaccratio sets) expects a number greater than 0 and at most "
       "1, got '2'"},
      {"zudodflags.asc", "60\n0\n0\n0\n0\n10\n0\n", "record 7 (accratio"},
      {"zudodflags.asc", "60\n0\n0\n0\n0\n10\n1\n0\n-1\n", "record 9 (nqrburn"},
      {"tarvexflags.asc", "1001\n", "line 1: record 1 (iflagnp, which /xnp sets) expects a "
                                    "whole number from 0 to 1000, got '1001'"},
      {"tarvexflags.asc", "0\n0\n1\n2\n", "record 4 (iflagfocehess, which /xfocehess sets) "
                                          "expects 0 or 1, got '2'"},
      {"tarvexflags.asc", "0\n0\n101\n", "record 3 (norderagq"},
      {"tarvexflags.asc", "0\n0\n1\n1\n3\n", "record 5 (iflagstderr"},
      // The second value of a record of two, on the next line.
      {"tarvexflags.asc", "0\n0\n1\n1\n0\n1\n16\n",
       "line 7: record 6 (ndigitblup, which /xblndig sets) expects a whole number from 1 to 15 "
       "(0 or less is read as 13), got '16'"},
      {"tarvexflags.asc", "0\n0\n1\n1\n0\n1 13\n1 0\n", "record 7 (ndigitlagl"},
      {"tarvexflags.asc", "0\n0\n1\n1\n0\n1 13\n1 7\n0\n",
       "record 8 (tolmodlinz, which /xbltol sets) expects a number greater than 0, got '0'"},
      {"tarvexflags.asc", "0\n0\n1\n1\n0\n1 13\n1 7\n0.002\n1\n-1d-2\n",
       "record 10 (tolstderr, which /xlatol sets) expects a number greater than 0, got '-1d-2'"},
      {"tarvexflags.asc", first11.substr(0, first11.size() - 2) + "-1\n", "record 11 (nrep_pcwres"},
      // The presample count that ran out of memory with a bare "something
      // went wrong".
      {"tarvexflags.asc", first11 + "2147483647\n",
       "line 12: record 12 (npresample, which /xpresample sets) expects a whole number from 0 "
       "to 100000, got '2147483647'"},
      {"tarvexflags.asc", first11 + "1\n1001\n", "record 13 (ngetmapnp, which /xmapnp sets)"},
      // A whole number beyond an int was "not a whole number", and the
      // reading stopped there with a warning: it is out of range, as any
      // other value beyond a record's range is.
      {"zudodflags.asc", "2147483648\n",
       "line 1: record 1 (nsampset, which /xisample sets) expects a whole number from 1 to "
       "100000 (-5 to -1 are read as 6), got '2147483648'"},
      {"tarvexflags.asc", "0\n2147483648\n",
       "line 2: record 2 (iflagrestart) expects a whole number from -2147483648 to 2147483647, "
       "got '2147483648'"},
      {"tarvexflags.asc", first11.substr(0, first11.size() - 2) + "99999999999999999999\n",
       "record 11 (nrep_pcwres, which /xpcwresnrep sets) expects a whole number from 0 to "
       "2147483647, got '99999999999999999999'"},
      {"zudodflags.asc", "60\n0\n0\n0\n0\n10\n-2147483649\n",
       "record 7 (accratio, which /xaccratio sets) expects a number greater than 0 and at most "
       "1, got '-2147483649'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFileText(c.file, c.text);
    const std::string expected = "^Error: engine flag file '" + std::string(c.file) +
                                 "', .*" + Literally(c.error) +
                                 ".*\nTarvexErrorExit: close files and exit\\(1\\)\n$";
    EXPECT_EXIT(std::string(c.file) == "zudodflags.asc" ? getzudodflags() : readflags0(),
                testing::ExitedWithCode(1), expected);
    std::remove(c.file);
  }
}

// The values at the ends of the ranges, and those with a meaning of their
// own, are taken; so is any whole number in the records nothing acts on
// (iflagrestart, only reported; methodblup, methodlagl and iflagiexp, which
// the engine start replaces).
TEST_F(FlagFilesTest, ValuesAtTheEndsOfTheRangesAreTaken) {
  ReadEngineFlags("1000\n7\n100\n1\n2\n-9 -2\n99 15\n1e9\n-4\n1e-9\n2147483647\n100000\n1000\n");
  EXPECT_TRUE(Of(flagfilestops(), "tarvexflags.asc").empty());
  EXPECT_EQ(g.iflagnp, 1000);
  EXPECT_EQ(g.iflagrestart, 7);
  EXPECT_EQ(g.norderagq, 100);
  EXPECT_EQ(g.methodblup, -9);
  EXPECT_EQ(g.ndigitblup, 13);
  EXPECT_EQ(g.methodlagl, 99);
  EXPECT_EQ(g.iflagiexp, -4);
  EXPECT_EQ(g.nrep_pcwres, 2147483647);
  EXPECT_EQ(g.npresample, 100000);
  EXPECT_EQ(g.ngetmapnp, 1000);
  for (const char* count : {"1", "-1", "-5", "100000"}) {
    WriteFileText("zudodflags.asc", std::string(count) + "\n-3\n2147483647\n1\n3\n100000\n1\n");
    getzudodflags();
    EXPECT_EQ(g.nsampset, std::atoi(count));
    EXPECT_EQ(g.iflagscramble, 3);
    EXPECT_EQ(g.accratio, 1.0);
  }
}

// A record is read past an empty line (it goes on to the next line), and a
// line's values after those its record takes are not read, as the format
// has it; both move what the file sets away from what a file of one record
// a line says, so each is noted, with its line, for the driver's warning.
TEST_F(FlagFilesTest, EmptyLinesAndValuesLeftOnALineAreNoted) {
  const struct {
    const char* text;
    int iflagnp, iflagrestart, norderagq;
    int record, emptyLine, lastLine;  // record 0: no note
    const char* textAfter;
  } cases[] = {
      {"1\n\n0\n2\n", 1, 0, 2, 2, 2, 3, ""},
      {"\n \t\n1\n0\n", 1, 0, -77, 1, 1, 3, ""},
      {"1 0\n3\n", 1, 3, -77, 1, 0, 1, "0"},
      {"1\n0, 5 # two\n", 1, 0, -77, 2, 0, 2, "5 # two"},
      {"1\n0\n2\n\n", 1, 0, 2, 0, 0, 0, ""},     // an empty line at the end moves nothing
      {"1 /  no more\n0\n", 1, 0, -77, 0, 0, 0, ""},  // "/" ends a record on purpose
      {"1\n0\n2\n", 1, 0, 2, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReadEngineFlags(c.text);
    EXPECT_EQ(g.iflagnp, c.iflagnp);
    EXPECT_EQ(g.iflagrestart, c.iflagrestart);
    EXPECT_EQ(g.norderagq, c.norderagq);
    const std::vector<FlagFileNote> notes = Of(flagfilenotes(), "tarvexflags.asc");
    if (c.record == 0) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].file, "tarvexflags.asc");
    EXPECT_EQ(notes[0].record, c.record);
    EXPECT_EQ(notes[0].emptyLine, c.emptyLine);
    EXPECT_EQ(notes[0].lastLine, c.lastLine);
    EXPECT_EQ(notes[0].textAfter, c.textAfter);
  }
  // The other file alike.
  WriteFileText("zudodflags.asc", "60\n\n\n3\n");
  getzudodflags();
  const std::vector<FlagFileNote> zudod = Of(flagfilenotes(), "zudodflags.asc");
  ASSERT_EQ(zudod.size(), 1u);
  EXPECT_EQ(zudod[0].setting, "impsampdof");
  EXPECT_EQ(zudod[0].emptyLine, 2);
  EXPECT_EQ(zudod[0].lastLine, 4);
  // A record of two values whose second one lies past an empty line.
  ReadEngineFlags("0\n0\n1\n1\n0\n1\n\n12 9\n");
  EXPECT_EQ(g.ndigitblup, 12);
  const std::vector<FlagFileNote> engine = Of(flagfilenotes(), "tarvexflags.asc");
  ASSERT_EQ(engine.size(), 1u);
  EXPECT_EQ(engine[0].setting, "methodblup and ndigitblup");
  EXPECT_EQ(engine[0].line, 6);
  EXPECT_EQ(engine[0].emptyLine, 7);
  EXPECT_EQ(engine[0].lastLine, 8);
  EXPECT_EQ(engine[0].textAfter, "9");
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
      // A whole number beyond an int is still one (the record's range
      // refuses it); beyond a long long it is held at its end.
      {"2147483648", true, 2147483648LL, true, 2147483648.0},
      {"-99999999999999999999", true, LLONG_MIN, true, -99999999999999999999.0},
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

// Option and flag-file values that the run cannot take, and input read
// otherwise than written, on the guide's quickstart example: each ends the
// run with status 1 and a message naming the option or file, the record, the
// value and the range, or runs and says what it did not read. Before, a
// sample count of 0 or less crashed ZUDOD (SIGSEGV), an acceptance ratio of
// 0 failed on the first subject's "ODE integration", a presample count of
// 2147483647 ended with "something went wrong" alone, and the rest passed in
// silence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

struct Case {
  const char* what;
  std::string arguments;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  int status;
  std::vector<std::string> messages;  // on the standard error stream
};

const char kTenRecords[] = "0\n0\n1\n1\n0\n1 13\n1 7\n0.002\n1\n0.01\n";
// The example's statements, without its comments.
const char kQuickstartCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n";

TEST(ValuesThatCannotRun, AreRefusedOrSaidAndNeverCrashTheRun) {
  const std::string example = TARVEX_SOURCE_DIR "/docs/examples/quickstart/";
  const std::string zudod = "Error: engine flag file 'zudodflags.asc', line 1: record 1 "
                            "(nsampset, which /xisample sets) expects a whole number from 1 "
                            "to 100000 (-5 to -1 are read as 6), got '";
  const Case cases[] = {
      {"a sample count of 0 for ZUDOD on the command line",
       "/m 1 /n 0 /xmcpem 0 /xisample 0", {}, 1,
       {"Error: option /xisample expects a whole number from 1 to 100000, got '0'\n"}},
      {"an acceptance ratio of 0, which made every importance sample infinite",
       "/m 1 /n 0 /xmcpem 0 /xaccratio 0", {}, 1,
       {"Error: option /xaccratio expects a number greater than 0 and at most 1, got '0'\n"}},
      {"a sample count of 0 in zudodflags.asc", "/m 1 /n 0", {{"zudodflags.asc", "0\n"}}, 1,
       {zudod + "0'\n"}},
      {"a negative sample count", "/m 1 /n 0", {{"zudodflags.asc", "-6\n"}}, 1,
       {zudod + "-6'\n"}},
      {"a sample count far below", "/m 1 /n 0", {{"zudodflags.asc", "-300\n"}}, 1,
       {zudod + "-300'\n"}},
      {"a sample count whose products overflow", "/m 1 /n 0",
       {{"zudodflags.asc", "2147483647\n"}}, 1, {zudod + "2147483647'\n"}},
      {"-3 is read as 6 samples, as it always was", "/m 1 /n 0",
       {{"zudodflags.asc", "-3\n"}}, 0, {}},
      {"a presample count that cannot be allocated", "/m 3 /n 0",
       {{"tarvexflags.asc", std::string(kTenRecords) + "0\n2147483647\n"}}, 1,
       {"Error: engine flag file 'tarvexflags.asc', line 12: record 12 (npresample, which "
        "/xpresample sets) expects a whole number from 0 to 100000, got '2147483647'\n"}},
      {"an empty line and a line of two values in tarvexflags.asc", "/m 3 /n 0",
       {{"tarvexflags.asc", "0 1\n\n0\n"}}, 0,
       {"Warning: engine flag file 'tarvexflags.asc', line 1: '1' after what record 1 "
        "(iflagnp) takes is not read",
        "Warning: engine flag file 'tarvexflags.asc', line 2 is empty: record 2 "
        "(iflagrestart) is read past it, on line 3"}},
      // Cut to the most the engine runs: said once, naming the option or the
      // flag file's line, as well as in the engine log.
      {"more PCWRES simulations than the engine runs", "/m 4 /n 0 /xpcwresnrep 1500", {}, 0,
       {"Warning: /xpcwresnrep 1500 asks for more PCWRES simulations than the 1001 the "
        "engine runs: PCWRES is simulated 1001 times.\n"}},
      {"more PCWRES simulations in tarvexflags.asc", "/m 4 /n 0 /xpcwresnrep 5",
       {{"tarvexflags.asc", std::string(kTenRecords) + "2000\n"}}, 0,
       {"Warning: engine flag file 'tarvexflags.asc', line 11: record 11 (nrep_pcwres) 2000 "
        "asks for more PCWRES simulations than the 1001 the engine runs"}},
      // Its initial values were not read.
      {"a /fixef column named initial", "/n 0 /fixef inits.csv",
       {{"inits.csv", "## Param, low, initial, high\ntvVmax, 100, 1000,\n"}}, 1,
       {"Error: /fixef file 'inits.csv', line 1: column 3, 'initial', is not 'init' (written "
        "exactly so, letter case included), which is likely meant"}},
      // The decimal comma set the initial value 1 and the upper bound 5.
      {"a /fixef line with a decimal comma", "/n 0 /fixef inits.csv",
       {{"inits.csv", "## Param, low, init, high\ntvKa, , 1,5,\n"}}, 1,
       {"Error: /fixef file 'inits.csv', line 2: the line has 5 fields ('tvKa', '', '1', '5', "
        "''), more than the 4 columns its header names: a decimal comma ('1,5') among commas "
        "followed by blanks splits a number in two and moves the fields after it (write 1.5, not "
        "1,5)"}},
      // A NUL byte cut the word short: /m\03 set the method to 3.
      {"a flag file with a NUL byte", "@run.flg",
       {{"run.flg", std::string("/n 0 /m\0" "4\n", 10)}}, 1,
       {"Error: Flag file 'run.flg' holds a NUL byte at line 1, in the word '/m\\04'; a flag "
        "file must be plain text.\n"}},
      // Its control character was printed raw.
      {"an option that is none, holding a control character", "@run.flg",
       {{"run.flg", "/n 0 /m\x04 4\n"}}, 1,
       {"Error: flag file 'run.flg', line 1: the word '/m\\x04' holds the control byte \\x04, "
        "which separates no words"}},
      // A flag file's words are the command line's: an empty quoted word is
      // an empty value (it was dropped: /n "" 0 ran as /n 0), and a quote
      // without its end wrote the report to "abc" and a line end.
      {"an empty quoted word in a flag file", "@run.flg", {{"run.flg", "/n \"\" 0\n"}}, 1,
       {"Error: flag file 'run.flg', line 1: option /n expects a whole number from 0 to 10000, "
        "got ''\n"}},
      {"a quote without its end in a flag file", "/n 0 @run.flg",
       {{"run.flg", "/out_file \"abc\n"}}, 1,
       {"Error: flag file 'run.flg', line 1: the double quote that begins '\"abc' is not "
        "closed on its line"}},
      // The first of two time() statements was read, the second dropped.
      {"a second time() statement", "/n 0",
       {{"cols.txt", std::string(kQuickstartCols) + "time(TAD)\n"}}, 1,
       {"Error: time(TAD) is a second time() statement: a dataset takes its times from one "
        "statement, and the first (line 2: time(TIME)) would be read in its place; keep the "
        "one meant\n  in column definition file 'cols.txt', line 6, column 1: \"time(TAD)\"\n"}},
      {"a carry() row filter", "/n 0",
       {{"cols.txt", std::string(kQuickstartCols) + "carry(WT (ID = \"1\"))\n"}}, 0,
       {"Warning: column definition file 'cols.txt', line 6: carry(WT (ID = \"1\")) has a row "
        "filter, which carry() does not use: IdCarry.csv and IniCarry.txt take each subject's "
        "first value of WT, whatever its ID.\n"}},
      // The /d3 statements ended at parm(ID) in silence, and without
      // param() set nothing; a pair of no fixed effect was skipped.
      {"a /d3 statement that cannot be read", "/n 0 /d3 d3.txt d3.csv",
       {{"d3.txt", "param(K) init(I)\nparm(K)\n"}, {"d3.csv", "## K, I\np, 40\n"}}, 1,
       {"Error: /d3 column definition file 'd3.txt', line 2: 'parm(K)' cannot be read"}},
      {"/d3 column definitions without param()", "/n 0 /d3 d3.txt d3.csv",
       {{"d3.txt", "init(I) map(tvV = p)\n"}, {"d3.csv", "## K, I\np, 40\n"}}, 1,
       {"Error: /d3 column definition file 'd3.txt' has no param() statement: no record of "
        "data file 'd3.csv' can be tied to a fixed effect"}},
      {"a /d3 pair that names no fixed effect", "/n 0 /d3 d3.txt d3.csv",
       {{"d3.txt", "param(K) init(I) map(tvVol = p)\n"}, {"d3.csv", "## K, I\np, 40\n"}}, 0,
       {"Warning: /d3 column definition file 'd3.txt', line 1: map(tvVol = p): 'tvVol' is not "
        "a fixed effect of the model; the records of data file 'd3.csv' with the key 'p' are "
        "ignored.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::TempDir dir;
    dir.Write("cols.txt", ReadAll(example + "cols.txt"));
    dir.Write("data.csv", ReadAll(example + "data.csv"));
    for (const auto& file : c.files) dir.Write(file.first, file.second);
    const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' " + c.arguments +
                                " cols.txt data.csv out.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    const std::string err = ReadAll(dir.Path("stderr.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
    for (const std::string& message : c.messages)
      EXPECT_NE(err.find(message), std::string::npos) << message << "\n" << err;
    EXPECT_EQ(err.find("something went wrong"), std::string::npos) << err;
    EXPECT_EQ(dir.Names().count("out.txt"), c.status == 0 ? 1u : 0u);
  }
}

}  // namespace

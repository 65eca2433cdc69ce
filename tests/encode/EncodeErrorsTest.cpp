// Input that the encoder refuses: each ends the run with status 1 and a
// message that names the fault.
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;
using ::testing::ExitedWithCode;

namespace {

// One row of the RefusedInputs table, filled by position: the label, the input in its own braces,
// then the expected message. The inner braces hold column definitions and then data, for the main
// dataset first and, where a case has one, for the dosing dataset next.
struct BadInput {
  const char* what;
  Inputs in;
  // Searched for anywhere in the child's standard error, so a case may quote only part of the
  // message. Literal dots, parentheses and question marks need a doubled backslash. File names are
  // matched as '.*data1\\.txt' because the directory before them is a temporary one, and (^|\n)
  // pins "Error:" to the start of a line without requiring it to be the first line printed.
  const char* message;  // extended regular expression
};

// Runs one case as a death test: the statement executes in a child process, and the parent checks
// its exit status and error output. The exit therefore doesn't end the test program, and globals
// changed by one case don't reach the next. Input that is accepted fails the expectation, because
// the child then never exits by itself.
void ExpectRefused(const BadInput& c) {
  // All cases fail at the same source line, so this label is what tells them apart in a report.
  SCOPED_TRACE(c.what);
  // Declared outside the death statement so that the parent has an object to destroy: exit() in
  // the child runs no destructors of local objects.
  datatest::TempDir dir;
  // A child killed by a signal fails here as well, since only a normal exit with status 1 matches.
  EXPECT_EXIT({ InputRun run(c.in, &dir); }, ExitedWithCode(1), c.message);
}

// Shared by the cases on steady-state rows. Their data lines put AMT before SS and II, unlike the
// order here, because columns are matched by the name in parentheses.
const char kSSCols[] =
    "id(ID)\ntime(TIME)\nsscol(SS)\niicol(II)\ndose(Aa = AMT)\n";
// The parentheses matter: braces would ask for a list of characters instead of 300 copies of one.
const std::string kLongName(300, 'x');

TEST(EncodeErrors, RefusedInputs) {
  const BadInput cases[] = {
      {"covariate setting whose next setting is earlier",
       {"id(ID)\ntime(TIME)\nfcovr(WT = WT)\n",
        "## ID, TIME, WT\n1, 0, 70\n1, 10, 70\n1, 5, 72\n"},
       "^Error: Next time 5 is less than current time 10\\. \\(Was reset "
       "intended\\?\\)\n  subject \"1\": data file '.*data1\\.txt', line 4 \\(time 5\\) "
       "comes after line 3 \\(time 10\\)\n  \\(rows out of time order within a subject: "
       "/sort sorts each subject's rows by time\\)\n"
       "TarvexErrorExit: close files and exit\\(1\\)\n$"},
      {"the same in a dataset sorted by id, with two id levels and a "
       "dosing dataset's row between",
       {"id(SITE, ID)\ntime(TIME)\nfcovr(WT = WT)\n",
        "## SITE, ID, TIME, WT\n# rows of subject A 1\nA, 1, 0, 70\n"
        "A, 1, 10, 70\nA, 1, 5, 72\nA, 1, 12, 72\n",
        "id(SITE, ID)\ntime(TIME)\ndose(Aa = AMT)\n",
        "## SITE, ID, TIME, AMT\nA, 1, 7, 10\n"},
       "\n  subject \"A\", \"1\": data file '.*data1\\.txt', line 5 \\(time 5\\) comes after "
       "line 4 \\(time 10\\)\n  \\(rows out of time order"},
      {"time going backwards in a block",
       {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\n",
        "## ID, TIME, AMT\n1, 4, 1\n1, 2, 1\n"},
       "vicinity of data row 2: backwards time step from 4 to 2"},
      // Each refusal of a row names its data file and line.
      {"steady-state row with an empty interval",
       {kSSCols, "## ID, TIME, AMT, SS, II\n1, 0, 10, 1, .\n"},
       "vicinity of data row 1: steady-state dose without a positive "
       "interdose interval\\.\n  in data file '.*data1\\.txt', line 2\n"},
      {"steady-state row with a zero interval",
       {kSSCols, "## ID, TIME, AMT, SS, II\n# a comment line\n1, 0, 10, 1, 0\n"},
       "steady-state dose without a positive interdose interval\\.\n  in data file "
       "'.*data1\\.txt', line 3\n"},
      {"steady-state rows without interval column",
       {"id(ID)\ntime(TIME)\nsscol(SS)\ndose(Aa = AMT)\n",
        "## ID, TIME, AMT, SS\n1, 0, 10, 1\n"},
       "Missing declaration of Interdose Interval column\\.\n  in data file "
       "'.*data1\\.txt', line 2\n"},
      {"ten SS=2 rows",
       {kSSCols,
        "## ID, TIME, AMT, SS, II\n1, 0, 10, 1, 12\n"
        "1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n"
        "1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n"
        "1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n1, 0, 1, 2, 12\n"
        "1, 0, 1, 2, 12\n"},
       "Too many SS=2 records, max = 9 \n  in data file '.*data1\\.txt', line 12\n"},
      {"steady-state offset beyond the cycle",
       {"id(ID)\ntime(TIME)\nsscol(SS)\niicol(II)\nssoffcol(OFF)\n"
        "dose(Aa = AMT)\n",
        "## ID, TIME, AMT, SS, II, OFF\n1, 0, 10, 1, 12, 13\n"},
       "Steady-state offset time 13 is greater than steady-state cycle time "
       "12\n  in data file '.*data1\\.txt', line 2\n"},
      {"additional doses with an empty interval",
       {"id(ID)\ntime(TIME)\naddlcol(ADDL)\niicol(II)\ndose(Aa = AMT)\n",
        "## ID, TIME, AMT, ADDL, II\n1, 0, 10, 3, .\n"},
       "vicinity of data row 1: additional doses \\(3\\) without an "
       "interdose interval\\.\n  in data file '.*data1\\.txt', line 2\n"},
      {"additional doses without interval column",
       {"id(ID)\ntime(TIME)\naddlcol(ADDL)\ndose(Aa = AMT)\n",
        "## ID, TIME, AMT, ADDL\n1, 0, 10, 3\n"},
       "(^|\n)Error: ADDL has no interdose interval: column definition file '.*cols1\\.txt' maps "
       "additional doses \\(addlcol, column ADDL of data file '.*data1\\.txt'\\) but no "
       "interdose interval column; map it with iicol\\(\\.\\.\\.\\)\n"},
      {"interval that is not positive",
       {"id(ID)\ntime(TIME)\naddlcol(ADDL)\niicol(II)\ndose(Aa = AMT)\n",
        "## ID, TIME, AMT, ADDL, II\n1, 0, 10, 3, 12\n1, 48, 10, 3, -12\n"},
       "(^|\n)Error: ADDL interdose interval -12 is not positive: data file '.*data1\\.txt', "
       "line 3, column II\n"},
      {"negative steady-state offset of additional doses",
       {"id(ID)\ntime(TIME)\naddlcol(ADDL)\niicol(II)\nsscol(SS)\nssoffcol(OFF)\n"
        "dose(Aa = AMT)\n",
        "## ID, TIME, AMT, ADDL, II, SS, OFF\n1, 0, 10, 3, 12, 0, -2\n"},
       "(^|\n)Error: ADDL offset -2 is negative: data file '.*data1\\.txt', line 2, column OFF "
       "\\(the steady-state offset\\)\n"},
      {"ss() statement with a missing parenthesis",
       {"id(ID)\ntime(TIME)\nss(S, 10 bolus Aa dt)\n",
        "## ID, TIME, S\n1, 0, 1\n"},
       "^Error: Expected '\\(' in the ss\\(\\) statement\n  in column "
       "definition file '.*cols1\\.txt', line 3, column 16: \"Aa dt\\)\""},
      {"addl() statement with a token nothing reads",
       {"id(ID)\ntime(TIME)\naddl(N, 12 dt ; bolus(Aa))\n",
        "## ID, TIME, N\n1, 0, 2\n"},
       "Unexpected text ';.*in the addl\\(\\) statement"},
      // No model has a dose point longer than a stream name: such a name is
      // refused as one the model lacks before it reaches a stream.
      {"dose point name longer than a stream name",
       {"id(ID)\ntime(TIME)\ndose(" + kLongName + " = AMT)\n",
        "## ID, TIME, AMT\n1, 0, 10\n"},
       "^Error: dose\\(x+ = AMT\\) names x+, which is not a dose point of the model"},
      {"main dataset without id column",
       {"time(TIME)\ndose(Aa = AMT)\n", "## TIME, AMT\n0, 10\n"},
       "Error: Must have an ID column in primary dataset"},
  };
  // EXPECT_EXIT is not fatal, so a failing case doesn't keep the later ones from running.
  for (const BadInput& c : cases) ExpectRefused(c);
}

TEST(EncodeErrors, ResetBlocksThatDisagreeBetweenDatasets) {
  // Subject 1: the main rows form two reset blocks, the dosing rows one; the
  // mismatch shows when the first rows of subject 2 meet.
  Inputs in{"id(ID)\ntime(TIME)\nreset(R, 1)\nobs(CObs = DV)\n",
            "## ID, TIME, R, DV\n1, 0, 0, 1\n1, 2, 0, 1\n1, 0, 1, 1\n"
            "2, 0, 0, 1\n"};
  in.cols2 = "id(ID)\ntime(TIME)\nreset(R, 1)\ndose(Aa = AMT)\n";
  in.data2 = "## ID, TIME, R, AMT\n1, 0, 0, 5\n1, 5, 0, 5\n2, 0, 0, 5\n";
  in.encode = false;
  datatest::TempDir dir;
  EXPECT_EXIT({ InputRun run(in, &dir); }, ExitedWithCode(1),
              "(^|\n)Error: Reset block mismatch\\. subject \"1\": data file '.*data1\\.txt', "
              "line 4 begins its reset block #2, data file '.*data2\\.txt', line 2 its block "
              "#1; the datasets must start a subject's reset blocks at the same times\n");
}

}  // namespace

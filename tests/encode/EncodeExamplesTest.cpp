// Whole-input encodings: column definitions and data files through the
// input orchestration, checked against the listing of the streams that the
// stream format prescribes for each case.
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

const char kBasicCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n";

TEST(EncodeExamples, BolusAndObservation) {
  InputRun run(
      {kBasicCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 2, ., 5\n"});
  const std::string expected = OuterIds() +
                               "ID5 0 \n"
                               "CLR_RESET INIT1 \n"
                               "NUM 0 DT \n"
                               "CLR NUM 100 BOLUS1 Aa \n"
                               "ENDROW \n"
                               "NUM 2 DT \n"
                               "STRTOBS CLR NUM 5 OBS CObs ENDOBS \n"
                               "ENDROW \n"
                               "\n";
  EXPECT_EQ(run.Listing1(), expected);
  EXPECT_EQ(run.Listing2(), expected);
  EXPECT_EQ(nid5, 1);
  // The stream's last byte is the end byte, with zeros after it.
  ASSERT_GT(tarvex.stream1.nBytes, 0);
  EXPECT_EQ(tarvex.stream1.byteBuf[tarvex.stream1.nBytes - 1], 0);
}

TEST(EncodeExamples, RowWithoutRecordsEndsOnlyInStreamTwo) {
  InputRun run(
      {kBasicCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 0, ., .\n"});
  const std::string head = OuterIds() +
                           "ID5 0 \nCLR_RESET INIT1 \nNUM 0 DT \n"
                           "CLR NUM 100 BOLUS1 Aa \nENDROW \n";
  EXPECT_EQ(run.Listing1(), head + "\n");
  EXPECT_EQ(run.Listing2(), head + "ENDROW \n\n");
}

TEST(EncodeExamples, ResetBlock) {
  InputRun run(
      {"id(ID)\ntime(TIME)\nreset(EVID, 4)\ndose(Aa = AMT)\n"
       "covr(WT = WT)\nobs(CObs = DV)\n",
       "## ID, TIME, EVID, AMT, WT, DV\n"
       "1, 0, 0, 100, 70, .\n"
       "1, 2, 0, ., 70, 5\n"
       "1, 10, 4, 50, 80, .\n"
       "1, 11, 0, ., 80, 3\n"});
  // The second block opens with the reset record and its own initial
  // covariate values; its first time group writes no time step.
  EXPECT_EQ(run.Listing1(), OuterIds() +
                                "ID5 0 \n"
                                "CLR_RESET CLR NUM 70 COVR WT \n"
                                "INIT1 \nNUM 0 DT \n"
                                "CLR NUM 100 BOLUS1 Aa \nENDROW \n"
                                "NUM 2 DT \n"
                                "STRTOBS CLR NUM 5 OBS CObs ENDOBS \nENDROW \n"
                                "CLR RESET \n"
                                "CLR NUM 80 COVR WT \n"
                                "INIT1 \nNUM 0 DT \n"
                                "CLR NUM 50 BOLUS1 Aa \nENDROW \n"
                                "NUM 1 DT \n"
                                "STRTOBS CLR NUM 3 OBS CObs ENDOBS \nENDROW \n"
                                "\n");
  EXPECT_EQ(run.File("IniCovr.txt"),
            "\"\", \"\", \"\", \"\", \"1\", \"WT\", 70 \n");
  // 70 and 80 lie in different reset blocks: not a multi-valued covariate.
  EXPECT_EQ(run.File("MultCovr.txt"), "\"WT\", 0\n");
}

TEST(EncodeExamples, SteadyStateGroup) {
  InputRun run(
      {"id(ID)\ntime(TIME)\nsscol(SS)\niicol(II)\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       "## ID, TIME, AMT, SS, II, DV\n"
       "1, 0, 10, 1, 12, .\n"
       "1, 0, 20, 2, 24, .\n"
       "1, 30, ., 0, ., 5\n"});
  // Cycle of 24: events at 0 (slot 1, then slot 0) and 12 (slot 0).
  EXPECT_EQ(run.Listing1(),
            OuterIds() +
                "ID5 0 \nCLR_RESET INIT1 \nNUM 0 DT \n"
                "CLR LP NUM 20 BOLUS1 Aa \n"
                "NUM 10 BOLUS1 Aa \n"
                "NUM 12 DT \n"
                "NUM 10 BOLUS1 Aa \n"
                "NUM 12 DT \n"
                "SSEND RP SS CLR NUM 1 LP CLR NUM 20 BOLUS1 Aa \n"
                "CLR NUM 10 BOLUS1 Aa \n"
                "NUM 24 DT \n"
                "RP ADDL ENDROW \n"
                "NUM 30 DT \n"
                "STRTOBS CLR NUM 5 OBS CObs ENDOBS \nENDROW \n"
                "\n");
}

TEST(EncodeExamples, FirstTimeStepDependsOnClockTimes) {
  // Without clock times the block starts at time 0 and steps to 5.
  InputRun plain(
      {kBasicCols, "## ID, TIME, AMT, DV\n1, 5, 100, .\n1, 7, ., 2\n"});
  const std::string rows =
      "CLR NUM 100 BOLUS1 Aa \nENDROW \nNUM 2 DT \n"
      "STRTOBS CLR NUM 2 OBS CObs ENDOBS \nENDROW \n\n";
  EXPECT_EQ(plain.Listing1(), OuterIds() +
                                  "ID5 0 \nCLR_RESET INIT1 \nNUM 0 DT \n"
                                  "NUM 5 DT \n" +
                                  rows);
  // With a date column the first time is the reference: no first step.
  InputRun dated(
      {"id(ID)\ndate(DATE)\ntime(TIME)\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       "## ID, DATE, TIME, AMT, DV\n1, 1/1/2020, 5, 100, .\n"
       "1, 1/1/2020, 7, ., 2\n"});
  EXPECT_EQ(dated.Listing1(),
            OuterIds() + "ID5 0 \nCLR_RESET INIT1 \nNUM 0 DT \n" + rows);
}

TEST(EncodeExamples, DosingDatasetMergedByTime) {
  InputRun run({"id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
                "## ID, TIME, DV\n1, 0, 1\n1, 4, 2\n1, 8, 3\n",
                "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n",
                "## ID, TIME, AMT\n1, 0, 100\n1, 8, 50\n"});
  EXPECT_EQ(tarvex.rowOrder, (std::vector<std::uint16_t>{2, 1, 1, 2, 1}));
  const std::string obs1 = "STRTOBS CLR NUM 1 OBS CObs ENDOBS \nENDROW \n";
  const std::string obs2 =
      "NUM 4 DT \nSTRTOBS CLR NUM 2 OBS CObs ENDOBS \nENDROW \n";
  const std::string obs3 = "STRTOBS CLR NUM 3 OBS CObs ENDOBS \nENDROW \n";
  const std::string head = OuterIds() + "ID5 0 \nCLR_RESET INIT1 \nNUM 0 DT \n";
  EXPECT_EQ(run.Listing1(),
            head + "CLR NUM 100 BOLUS1 Aa \nENDROW \n" + obs1 + obs2 +
                "NUM 4 DT \nCLR NUM 50 BOLUS1 Aa \nENDROW \n" + obs3 + "\n");
  // Rows of the dosing dataset carry their mark in the second stream.
  EXPECT_EQ(run.Listing2(),
            head + "CLR NUM 100 BOLUS1 Aa \nDOSINGTABLE\nENDROW \n" + obs1 +
                obs2 +
                "NUM 4 DT \nCLR NUM 50 BOLUS1 Aa \nDOSINGTABLE\nENDROW \n" +
                obs3 + "\n");
}

TEST(EncodeExamples, DosingDatasetWithoutIdsReachesEverySubject) {
  InputRun run({"id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
                "## ID, TIME, DV\n1, 1, 4\n2, 1, 6\n",
                "time(TIME)\ndose(Aa = AMT)\n", "## TIME, AMT\n0, 100\n"});
  EXPECT_EQ(tarvex.rd2.nRow, 2);
  // The dataset without ids put the empty id at position 0 of the table.
  auto subject = [](int id, double dv) {
    return "ID5 " + std::to_string(id) +
           " \nCLR_RESET INIT1 \nNUM 0 DT \nCLR NUM 100 BOLUS1 Aa \nENDROW \n"
           "NUM 1 DT \nSTRTOBS CLR NUM " +
           std::to_string((int)dv) + " OBS CObs ENDOBS \nENDROW \n";
  };
  EXPECT_EQ(run.Listing1(), OuterIds() + subject(1, 4) + subject(2, 6) + "\n");
  EXPECT_EQ(nid5, 2);
}

TEST(EncodeExamples, SubjectsWithoutTime) {
  // Neither date nor time: rows carry covariate and observation records
  // only; the first value of each covariate stands before the rows, and
  // later rows repeat their values. An observation needs the value of its
  // independent variable (t for CObs) among the row's covariates, so with a
  // model whose only covariate is WT none is written.
  InputRun run({"id(ID)\ncovr(WT = WT)\nobs(CObs = DV)\n",
                "## ID, WT, DV\n1, 70, 5\n1, 72, 6\n"});
  EXPECT_EQ(run.Listing1(), OuterIds() +
                                "ID5 0 \n"
                                "CLR NUM 70 COVR WT \n"
                                "CLR NUM 72 COVR WT \nENDROW \n"
                                "\n");
  EXPECT_EQ(run.Listing2(), OuterIds() +
                                "ID5 0 \n"
                                "CLR NUM 70 COVR WT \nENDROW \n"
                                "CLR NUM 72 COVR WT \nENDROW \n"
                                "\n");
  EXPECT_EQ(run.File("MultCovr.txt"), "\"WT\", 1\n");
}

}  // namespace

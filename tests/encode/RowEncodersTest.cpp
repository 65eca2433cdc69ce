// The records each kind of column mapping writes for a row, seen through
// the listing of the streams of small inputs.
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

struct RowCase {
  const char* what;
  const char* cols;
  const char* data;
  const char* body;  // stream 1 after the frame
};

TEST(RowEncoders, DosesObservationsAndEvents) {
  const RowCase cases[] = {
      {"bolus", "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n",
       "## ID, TIME, AMT\n1, 0, 100\n", "CLR NUM 100 BOLUS1 Aa \nENDROW \n\n"},
      {"infusion by rate", "id(ID)\ntime(TIME)\ndose(Aa = AMT, RATE)\n",
       "## ID, TIME, AMT, RATE\n1, 0, 100, 50\n",
       "CLR NUM 100 NUM 50 INF1 Aa \nENDROW \n\n"},
      {"infusion by duration",
       "id(ID)\ntime(TIME)\ndose(Aa = AMT, duration = DUR)\n",
       "## ID, TIME, AMT, DUR\n1, 0, 100, 4\n",
       "CLR NUM 100 NUM 25 INF1 Aa \nENDROW \n\n"},
      {"second dose point", "id(ID)\ntime(TIME)\ndose2(Aa = AMT)\n",
       "## ID, TIME, AMT\n1, 0, 100\n", "CLR NUM 100 BOLUS2 Aa \nENDROW \n\n"},
      {"zero and missing amounts write nothing",
       "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
       "## ID, TIME, AMT, DV\n1, 0, 0, 0\n1, 0, ., 2\n",
       // The 0 on the first row is kept: no dose was written on that row.
       "STRTOBS CLR NUM 0 OBS CObs ENDOBS \nENDROW \n"
       "STRTOBS CLR NUM 2 OBS CObs ENDOBS \nENDROW \n\n"},
      {"a continuous 0 on a dose row is dropped",
       "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
       "## ID, TIME, AMT, DV\n1, 0, 100, 0\n",
       "CLR NUM 100 BOLUS1 Aa \nENDROW \n\n"},
      {"with an MDV column the 0 of a dose row is an observation",
       "id(ID)\ntime(TIME)\nmdv(MDV)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
       "## ID, TIME, MDV, AMT, DV\n1, 0, 0, 100, 0\n1, 0, 1, ., 3\n",
       "CLR NUM 100 BOLUS1 Aa \nSTRTOBS CLR NUM 0 OBS CObs ENDOBS \n"
       "ENDROW \n\n"},
      {"BQL column keeps the value",
       "id(ID)\ntime(TIME)\nobs(CObs = DV, bql = BQL)\n",
       "## ID, TIME, DV, BQL\n1, 0, 0.2, 1\n1, 0, 0.7, 0\n",
       "STRTOBS CLR NUM 0.2 OBS_BQL CObs ENDOBS \nENDROW \n"
       "STRTOBS CLR NUM 0.7 OBS CObs ENDOBS \nENDROW \n\n"},
      {"filtered dose applies only to its rows",
       "id(ID)\ntime(TIME)\ndose(Aa = AMT(ROUTE = \"po\"))\n",
       "## ID, TIME, AMT, ROUTE\n1, 0, 100, iv\n1, 0, 50, po\n",
       "CLR NUM 50 BOLUS1 Aa \nENDROW \n\n"},
      {"events, 0 included (the model of this build observes only CObs)",
       "id(ID)\ntime(TIME)\nevent(CObs = D, CObs = DO)\n",
       "## ID, TIME, D, DO\n1, 0, 0, 1\n",
       "CLR NUM 0 EVENT CObs \nCLR NUM 1 EVENT CObs \nENDROW \n\n"},
      {"additional-dose column",
       "id(ID)\ntime(TIME)\naddlcol(ADDL)\niicol(II)\ndose(Aa = AMT)\n",
       "## ID, TIME, AMT, ADDL, II\n1, 0, 10, 2, 12\n",
       "CLR NUM 2 NUM 0 LP NUM 12 DT \nCLR NUM 10 BOLUS1 Aa \nRP ADDLNM "
       "CLR NUM 10 BOLUS1 Aa \nENDROW \n\n"},
      {"ss() statement", "id(ID)\ntime(TIME)\nss(S, 100 bolus(Aa) 12 dt)\n",
       "## ID, TIME, S\n1, 0, 1\n",
       "CLR LP NUM 100 BOLUS1 Aa \nNUM 12 DT \nSSEND RP SS ENDROW \n\n"},
      {"addl() statement with a column value",
       "id(ID)\ntime(TIME)\naddl(N, 2 * DOSE bolus(Aa) 24 dt)\n",
       "## ID, TIME, N, DOSE\n1, 0, 3, 40\n",
       "CLR NUM 3 LP NUM 2 MUL NUM 40 BOLUS1 Aa \nNUM 24 DT \nRP ADDL "
       "ENDROW \n\n"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    InputRun run({c.cols, c.data});
    EXPECT_EQ(SubjectBody(run.Listing1()), c.body);
  }
}

TEST(RowEncoders, LimitOfQuantificationFromTheModel) {
  // Without a BQL column, a value at or below the limit is written as
  // OBS_BQL carrying the limit. The model of this build sets no limit, so
  // the mapping is given one before the subjects are encoded.
  Inputs in{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
            "## ID, TIME, DV\n1, 0, 0.3\n1, 0, 0.5\n1, 0, 0.8\n"};
  in.encode = false;
  InputRun run(in);
  for (auto& m : tarvex.rd1.colmaps)
    if (auto* o = dynamic_cast<CColumnMappingObservation*>(m.get()))
      o->dLLOQ = 0.5;
  tarvex.ReadDataFile_Phase2();
  EXPECT_EQ(SubjectBody(run.Listing1()),
            "STRTOBS CLR NUM 0.5 OBS_BQL CObs ENDOBS \nENDROW \n"
            "STRTOBS CLR NUM 0.5 OBS_BQL CObs ENDOBS \nENDROW \n"
            "STRTOBS CLR NUM 0.8 OBS CObs ENDOBS \nENDROW \n\n");
  // The smallest positive observation encoded sets the log floor.
  EXPECT_EQ(tarvex.dMinObs, 0.5);
}

TEST(RowEncoders, IntervalCovariatesGoToStreamOneOnlyBeforeAChange) {
  // AGE is no model covariate, so it is not carried forward (DCOVR): the
  // setting at 0 precedes an equal value, the one at 10 a change, the one
  // at 20 has no next setting.
  InputRun run({"id(ID)\ntime(TIME)\ncovr(AGE = AGE)\n",
                "## ID, TIME, AGE\n1, 0, 70\n1, 10, 70\n1, 20, 72\n"});
  EXPECT_EQ(SubjectBody(run.Listing1()),
            "NUM 10 DT \nCLR NUM 70 NUM 10 NUM 72 DCOVR AGE \nENDROW \n"
            "NUM 10 DT \n\n");
  EXPECT_EQ(SubjectBody(run.Listing2()),
            "CLR NUM 70 NUM 10 NUM 70 DCOVR AGE \nENDROW \n"
            "NUM 10 DT \nCLR NUM 70 NUM 10 NUM 72 DCOVR AGE \nENDROW \n"
            "NUM 10 DT \nCLR NUM 72 NUM 0 NUM 72 DCOVR AGE \nENDROW \n\n");
  EXPECT_EQ(run.File("MultCovr.txt"), "\"AGE\", 1\n");
}

TEST(RowEncoders, ForwardCovariateChangeAtTheSecondRowReachesStreamOne) {
  // 22, 16, 16, 20: the change at the second row is followed by an equal
  // value; stream 1 must still set 16 there, and every change after it.
  InputRun run({"id(ID)\ntime(TIME)\nfcovr(AGE = AGE)\n",
                "## ID, TIME, AGE\n1, 1, 22\n1, 2, 16\n1, 3, 16\n1, 4, 20\n"});
  const std::string listing = run.Listing1();
  for (const char* record :
       {"CLR NUM 22 NUM 1 NUM 16 FCOVR AGE", "CLR NUM 16 NUM 1 NUM 16 FCOVR AGE",
        "CLR NUM 16 NUM 1 NUM 20 FCOVR AGE", "CLR NUM 20 NUM 0 NUM 20 FCOVR AGE"})
    EXPECT_NE(listing.find(record), std::string::npos) << record << "\n" << listing;
}

TEST(RowEncoders, ForwardCovariatesBeforeTheRowUnlessOldStyle) {
  // WT is carried forward by the model: its setting precedes the row's dose,
  // or follows it under /oldstyleforwardcovariates.
  const char* cols = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\n";
  const char* data = "## ID, TIME, AMT, WT\n1, 0, 100, 70\n";
  const std::string setting = "CLR NUM 70 NUM 0 NUM 70 FCOVR WT \n";
  const std::string dose = "CLR NUM 100 BOLUS1 Aa \n";
  {
    InputRun run({cols, data});
    EXPECT_EQ(SubjectBody(run.Listing2()), setting + dose + "ENDROW \n\n");
  }
  Inputs old{cols, data};
  old.options = [] { tarvex.bOldStyleForwardCovariates = 1; };
  InputRun run(old);
  EXPECT_EQ(SubjectBody(run.Listing2()), dose + setting + "ENDROW \n\n");
}

TEST(RowEncoders, StartupRecordFilesAndBootstrapCapture) {
  Inputs in{"id(ID)\ntime(TIME)\ncovr(WT = WT)\ncarry(ARM)\n",
            "## ID, TIME, WT, ARM\n12, 0, ., .\n12, 1, 70, 2\n12, 2, 71, 3\n"};
  in.options = [] {
    iBootSeed = 3;
    sBootStrat1 = "wt";  // case is ignored for the bootstrap capture
  };
  InputRun run(in);
  // The first present value, after four empty outer ids.
  EXPECT_EQ(run.File("IniCovr.txt"),
            "\"\", \"\", \"\", \"\", \"12\", \"WT\", 70 \n");
  EXPECT_EQ(run.File("IniCarry.txt"),
            "\"\", \"\", \"\", \"\", \"12\", \"ARM\", 2 \n");
  EXPECT_EQ(daBootStrat1Id, (std::vector<double>{0}));
  EXPECT_EQ(daBootStrat1Val, (std::vector<double>{70}));
  EXPECT_EQ(jBootStrat1, tarvex.rd1.ColNameIndex("WT", 1));
  daBootStrat1Id.clear();
  daBootStrat1Val.clear();
  jBootStrat1 = -1;
}

TEST(RowEncoders, NoCovariatesGiveAnEmptyMultiValueFile) {
  InputRun run(
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\n", "## ID, TIME, AMT\n1, 0, 1\n"});
  EXPECT_EQ(run.File("MultCovr.txt"), "");
}

}  // namespace

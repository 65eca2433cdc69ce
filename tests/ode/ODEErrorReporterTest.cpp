// The ODE error reporter: the bridge switches, the report layout, once per
// subject and location, each code explained once per process, warnings, and
// the description texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"
#include "ode/SolverShared.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

// Fetches the text for a code through the Fortran-style bridge, which takes its arguments by
// pointer. The bridge reads the solver level from the global iODELevelUsed, so that is set for the
// call and restored afterwards. The buffer has one marker byte beyond len to reveal an overrun.
std::string Description(int level, int rc, int len = 2048) {
  const int saved = iODELevelUsed;
  iODELevelUsed = level;
  std::vector<char> buf(len + 1, 'x');
  getodeerrordescription_(&rc, buf.data(), &len);
  iODELevelUsed = saved;
  EXPECT_EQ(buf[len], 'x');  // nothing written past the given length
  // The length is bounded by strnlen because a text that fills the buffer carries no terminator:
  // with len 4, "Step size..." comes back as "Step".
  return std::string(buf.data(), strnlen(buf.data(), len));
}

// Holds the figure 50000, so comparisons with it need the step limit nMXSTEP that yields this
// number. Tests that change nMXSTEP must put it back.
const char* kLsodeMinusOne =
    "An excessive amount of work (more than mxstep steps)\n"
    "was done on this call, before completing the requested task,\n"
    "but the integration was otherwise successful as far as t.\n"
    "ODE max step is 50000.\n"
    "The user may increase mxstep to avoid this error.";

}  // namespace

// Points the global subject table, id texts and model arguments at the fixture's own storage, and
// gives the saved pointers back before that storage is destroyed. Every test starts as subject 'A'
// at level 1, with an empty reporter and handling switched on.
class ReporterTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // Subject ids: 0 "A", 1 "B", 2 "G1", 3 "S1".
    m_texts = {"A", "B", "G1", "S1"};
    // These pointers lead into the strings of m_texts, so m_texts must not be resized or
    // reassigned once they are taken.
    for (auto& s : m_texts) m_ptrs.push_back(&s[0]);
    m_savedTable = tarvex.idTable;
    m_savedIds = tarvex.nIds;
    tarvex.idTable = m_ptrs.data();
    tarvex.nIds = 4;
    m_records.resize(3);
    m_records[0].id = SubjectId{{-1, -1, -1, -1, 0}};
    m_records[1].id = SubjectId{{-1, -1, -1, -1, 1}};
    // Entries index the id table and -1 marks an unused level. This record holds 2 and 3, which a
    // report prints as 'G1, S1'; the two records above have only the last level and print a single
    // id.
    m_records[2].id = SubjectId{{-1, -1, -1, 2, 3}};
    m_savedSubjects = subjects;
    m_savedN = nid5;
    subjects = m_records.data();
    nid5 = 3;
    iSubj = 0;
    m_level = iODELevelUsed;
    iODELevelUsed = 1;
    // The model's parameters, which the stored error text lists.
    m_fixef.assign(8, 0.0);
    m_ranef.assign(4, 0.0);
    double* table[6] = {m_fixef.data(), nullptr, nullptr, nullptr, nullptr, m_ranef.data()};
    // The pointers are copied into a member so that the array handed to SetArgsOK lives as long as
    // the fixture, not just until SetUp returns.
    std::copy(table, table + 6, m_table);
    SetArgsOK(m_table, &m_ok, &m_state);
    InitEnable();
    InitFixefErrorEstimate();
    InitSubject();
    SetCovariate(0.0, "WT", 70.0);
    EvalSParms(globalY);
    ResetReporter();
    starthandlingodeerrors_();
  }
  void TearDown() override {
    stophandlingodeerrors_();
    // Closes the report before the base class leaves the temporary directory, and drops the marks
    // so that the next test starts without them.
    ResetReporter();
    tarvex.idTable = m_savedTable;
    tarvex.nIds = m_savedIds;
    subjects = m_savedSubjects;
    nid5 = m_savedN;
    iSubj = -1;
    iODELevelUsed = m_level;
    ClearErrorMsg();
    InTempDir::TearDown();
  }
  // The reporter and its two written lists outlive a single test. Without this reset a subject
  // marked earlier would be skipped, and a code explained earlier would appear in its short form
  // only.
  static void ResetReporter() {
    if (reporter.file) std::fclose(reporter.file);
    reporter.file = nullptr;
    reporter.dismissed = false;
    reporter.writeRepNumber = false;
    reporter.stderrWritten = false;
    reporter.replicate = 0;
    reporter.location.clear();
    writtenSubjects.clear();
    writtenDescriptions.clear();
  }
  // The parameter lines that the model error text appends to a report.
  static std::string Params() {
    // Stores the one-letter message "X", reads back the text with the parameters appended and cuts
    // off that letter. The stored message is empty afterwards, so call this before setting a
    // message that a test relies on.
    ClearErrorMsg();
    SetErrorMessageWithParams("X");
    std::string text = GetErrorMsg();
    ClearErrorMsg();
    return text.substr(1);
  }
  std::string Report() {
    // The reporter keeps its file open between reports, so buffered text must be flushed before
    // the file is read by name.
    if (reporter.file) std::fflush(reporter.file);
    return ReadFile("integration_errors.txt");
  }

  std::vector<std::string> m_texts;
  std::vector<char*> m_ptrs;
  char** m_savedTable = nullptr;
  int m_savedIds = 0;
  std::vector<SubjectRecord> m_records;
  SubjectRecord* m_savedSubjects = nullptr;
  int m_savedN = 0;
  int m_level = 0;
  std::vector<double> m_fixef, m_ranef;
  double* m_table[6];
  int m_ok = 1, m_state = 1;
};

TEST_F(ReporterTest, NothingHappensWhileHandlingIsOffOrOnSuccess) {
  stophandlingodeerrors_();
  EXPECT_EQ(NeedHandleODEErrors(), 0);
  // A marker message: a call that is ignored must leave it stored, whereas a handled error takes
  // it away.
  SetErrorMsg("kept");
  reporter.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  EXPECT_STREQ(GetErrorMsg(), "kept");
  starthandlingodeerrors_();
  EXPECT_EQ(NeedHandleODEErrors(), 1);
  reporter.HandleRC("DLSODE", 2, 0, 1.0, 2.0);  // success
  reporter.HandleRC("DVERK", 3, 0, 1.0, 2.0);   // success
  EXPECT_STREQ(GetErrorMsg(), "kept");
  EXPECT_FALSE(Exists("integration_errors.txt"));
}

TEST_F(ReporterTest, ErrorsAreReportedOncePerSubjectAndExplainedOncePerProcess) {
  const std::string params = Params();
  setodeerrorlocationresiduals_();
  reporter.HandleRC("DLSODE", -1, 0, 1.5, 2.0);
  iSubj = 1;
  reporter.HandleRC("DLSODE", -1, 0, 2.0, 3.0);
  iSubj = 0;
  // The code differs from the first report for 'A', yet nothing is written: the mark belongs to
  // the subject and location, not to the code.
  reporter.HandleRC("DLSODE", -4, 0, 2.5, 3.0);  // already reported here
  EXPECT_EQ(Report(),
            "ODE errors occurred during generation of Residuals worksheet.\n"
            "Subject ID = 'A' Time = 1.5\n"
            "Solver 'DLSODE' returned error -1: " + std::string(kLsodeMinusOne) + "\n" +
                params + "\n\n" +
                "Subject ID = 'B' Time = 2\n"
                "Solver 'DLSODE' returned error -1\n" +
                params + "\n\n");
  // The parameter lines come from the model's error text, but reporting must not leave a message
  // stored, since that would look like a model error.
  EXPECT_FALSE(IsErrorMessageSet());

  // A new location lets the subject be reported again; -1 stays explained.
  reporter.SetODEErrorLocation("generation of tables.");
  testing::internal::CaptureStderr();
  SetErrorMsg("Error (Model): non-finite _ypred");
  reporter.HandleRC("DLSODE", -1, 0, 4.0, 5.0);
  // A message the model had stored goes to the standard error stream.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error (Model): non-finite _ypred");
  const std::string text = Report();
  EXPECT_NE(text.find("ODE errors occurred during generation of tables.\n"
                      "Subject ID = 'A' Time = 4\n"
                      "Solver 'DLSODE' returned error -1\n"),
            std::string::npos)
      << text;
}

TEST_F(ReporterTest, WarningsWriteTheLongFormFirstAndMarkTheSubjectOnTheSecond) {
  reporter.SetODEErrorLocation("simulation.");
  // The end time is the next double after 3, so 17 significant digits are needed to tell the two
  // times apart in the text.
  reporter.HandleRC("DLSODE", 1, 1, 3.0, 3.0000000000000004);
  reporter.HandleRC("DLSODE", 1, 1, 3.0, 3.0000000000000004);
  reporter.HandleRC("DLSODE", 1, 1, 3.0, 3.0000000000000004);  // subject marked
  EXPECT_EQ(Report(),
            "ODE warnings occurred during simulation.\n"
            "Subject ID = 'A' Time = 3\n"
            "Solver 'DLSODE' returned Warning: T [3] was too close to TOUT "
            "[3.0000000000000004] to start integration.\n"
            "Subject ID = 'A' Time = 3\n"
            "Warning: T [3] was too close to TOUT [3.0000000000000004]\n"
            "For more warnings at the other time points please review fort.27 file in "
            "the same folder.\n");
}

TEST_F(ReporterTest, NestedIdsAndReplicatesAreNamed) {
  reporter.WriteRepNumber();
  reporter.SetReplicate(4);
  iSubj = 2;
  // The explanation is chosen by the level in use, not by the solver name passed in, so level 3 is
  // needed to get the DVERK text.
  iODELevelUsed = 3;
  reporter.HandleRC("DVERK", -3, 0, 0.25, 1.0);
  const std::string text = Report();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the explanation is left open.
  EXPECT_EQ(text.rfind("Replicate = 4\n"
                       "Subject IDs = 'G1, S1' Time = 0.25\n"
                       "Solver 'DVERK' returned error -3: The solver was unable  to  satisfy",
                       0),
            0u)
      << text;
  reporter.HandleRC("DVERK", -3, 0, 0.5, 1.0);  // marked
  EXPECT_EQ(Report(), text);
  reporter.SetReplicate(5);  // a new replicate reports the subject again
  reporter.HandleRC("DVERK", -3, 0, 0.5, 1.0);
  EXPECT_NE(Report().find("Replicate = 5\nSubject IDs = 'G1, S1' Time = 0.5\n"),
            std::string::npos);
}

TEST_F(ReporterTest, NoCurrentSubjectWritesNoReport) {
  // With three subjects the valid indexes are 0 to 2, so -1 and 3 lie just outside either end.
  for (int i : {-1, 3, 1000}) {
    iSubj = i;
    reporter.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  }
  EXPECT_EQ(Report(), "");
  // A code must not count as explained when no report was written, or the first real report would
  // lack its explanation.
  EXPECT_TRUE(writtenDescriptions.empty());
}

TEST_F(ReporterTest, StderrNoticeOnlyWhenSwitchedOnAndOnce) {
  reporter.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  EXPECT_FALSE(reporter.CheckStderrODEWritten());
  // The error above did reach the report, but this flag follows the notice on the standard error
  // stream, which is still switched off.
  EXPECT_EQ(odeerroroccurred_(), 0);
  startodestderrwrite_();
  EXPECT_EQ(NeedWriteStderrODEErrors(), 1);
  // Subject 'A' is already marked at this location, so 'B' is used to get a fresh report and with
  // it the notice.
  iSubj = 1;
  testing::internal::CaptureStderr();
  reporter.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  iSubj = 0;
  // The new location makes 'A' reportable again, so a missing second notice is due to the
  // once-only rule and not to the subject's mark.
  reporter.SetODEErrorLocation("again");
  reporter.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ODE solver reported errors for final solution. See ODE error file \n" +
                SolverWorkingDirectory() + "/integration_errors.txt\n");
  EXPECT_EQ(odeerroroccurred_(), 1);
  stophandlingodeerrors_();
  EXPECT_EQ(NeedWriteStderrODEErrors(), 0);
}

TEST_F(ReporterTest, AFileThatCannotBeOpenedDismissesTheReporter) {
  ODEErrorReporter local("no_such_dir/integration_errors.txt");
  testing::internal::CaptureStderr();
  local.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot open file 'integration_errors.txt'.\n");
  EXPECT_TRUE(local.dismissed);
  testing::internal::CaptureStderr();
  local.HandleRC("DLSODE", -1, 0, 1.0, 2.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ReporterTest, ReportsAppendToAFileOtherProcessesWrite) {
  { std::ofstream("integration_errors.txt") << "other process\n"; }
  reporter.HandleRC("DLSODE", -2, 0, 1.0, 2.0);
  // No location was set, so the report begins directly with the subject line, without an "ODE
  // errors occurred" heading.
  EXPECT_EQ(Report().rfind("other process\nSubject ID = 'A' Time = 1\n", 0), 0u);
}

TEST(ODEErrorDescription, TextsByLevelAndCode) {
  EXPECT_EQ(Description(1, -1), kLsodeMinusOne);
  EXPECT_EQ(Description(5, -1), kLsodeMinusOne);
  EXPECT_EQ(Description(2, 7), "Current error code is not listed in LSODA/LSODE guideline.");
  EXPECT_EQ(Description(3, -1),
            "The allowed maximum number of fcn evaluations\n"
            "has been exceeded (ODE max step is predefined as 50000).");
  EXPECT_EQ(Description(3, -7), "Current error code is not listed in DVERK guideline.");
  EXPECT_EQ(Description(7, -3), "Step size becomes too small.\n");
  EXPECT_EQ(Description(7, 2), "Current error code is not listed in DOPRI procedure.");
  // Levels 6, 0 and 10 have no description table here, so even a failure code yields an empty
  // text, not the "not listed" sentence.
  EXPECT_EQ(Description(6, -1), "");
  EXPECT_EQ(Description(0, -1), "");
  EXPECT_EQ(Description(10, -1), "");
  // A short buffer receives the first characters and no terminator.
  EXPECT_EQ(Description(7, -3, 4), "Step");
}

// The step-limit texts name the limit the solver worked to: /nmxstep when
// given, else that solver's own default (a Dormand-Prince failure once said
// "default value is 50000" whatever the limit).
TEST(ODEErrorDescription, StepLimitTextsNameTheLimitInForce) {
  const int saved = nMXSTEP;
  // An nmxstep of 0 stands for a limit that was not given. The default then depends on the level:
  // 100000 at level 7, 5000 at level 4 and 50000 at level 3.
  struct Case {
    int nmxstep, level, rc;
    const char* expected;
  } cases[] = {
      {300, 7, -2, "(ODE max step is 300; /nmxstep raises it)."},
      {0, 7, -2, "(ODE max step is 100000; /nmxstep raises it)."},
      {300, 1, -1, "ODE max step is 300.\n"},
      {0, 4, -1, "ODE max step is 5000.\n"},
      {300, 3, -1, "(ODE max step is predefined as 300)."},
      {0, 3, -1, "(ODE max step is predefined as 50000)."},
  };
  for (const Case& c : cases) {
    nMXSTEP = c.nmxstep;
    const std::string text = Description(c.level, c.rc);
    EXPECT_NE(text.find(c.expected), std::string::npos)
        << "level " << c.level << ", /nmxstep " << c.nmxstep << ": " << text;
  }
  nMXSTEP = saved;
}

TEST_F(ReporterTest, DriverHandsSolverFailuresToTheReporter) {
  // A level-3 integration (asked for with /o 3) that hits a low evaluation
  // limit while handling is on: "fort.27" gets the solver's record, the
  // report file the summary.
  const int savedSteps = nMXSTEP, savedLevel = iArgODELevel;
  nMXSTEP = 40;
  // Level 3 must be the requested level as well as the one in use: as the program's own choice, a
  // run that hits the limit may go on with the stiff solver instead of failing.
  iArgODELevel = 3;
  iODELevelUsed = 3;
  setodeerrorlocationresiduals_();
  globalY[0] = 100000.0;
  double t = 0.0;
  ODESolve(0, 3, &t, 48.0, 1, globalY);
  // Restoring the limit here does not disturb the checks below, because the report naming 40 was
  // already written during ODESolve.
  nMXSTEP = savedSteps;
  iArgODELevel = savedLevel;
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_NE(ReadFile("fort.27").find(" Number of function evaluations is too great\n"),
            std::string::npos);
  const std::string text = Report();
  // The time is left out of the comparison because it depends on how far the solver got within 40
  // evaluations.
  EXPECT_EQ(text.rfind("ODE errors occurred during generation of Residuals worksheet.\n"
                       "Subject ID = 'A' Time = ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("Solver 'DVERK' returned error -1: The allowed maximum number of fcn "
                      "evaluations\nhas been exceeded (ODE max step is predefined as 40).\n"),
            std::string::npos)
      << text;
  // The subject fails with the solver's name and code: its state was left
  // at the last accepted point while the clock moved on.
  EXPECT_FALSE(IsOK());
  EXPECT_EQ(std::string(GetErrorMsg()).rfind(
                "Error: ODE integration failed: solver DVERK returned code -1 at time ", 0),
            0u)
      << GetErrorMsg();
}

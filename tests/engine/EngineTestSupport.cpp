/*
 * Gives each engine test a clean process state and an empty working directory, and builds in
 * memory the subject data the engine reads. SetUp resets the global state groups and moves into a
 * new temporary directory, so relative file names in tests and engine resolve there; TearDown
 * moves back, deletes it and resets again. StubSubjects publishes its records through the globals
 * subjects and nid5 for its own lifetime only, which Size uses around a single sizing call.
 */
#include "tests/engine/EngineTestSupport.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

void ResetEngineState() {
  // Assigning whole objects keeps references to these globals, such as the tests' g, valid across
  // a reset.
  global_variables = GlobalVariables();
  saveearlyvars = SaveEarlyVars();
  standarderrorvariables = StandardErrorVariables();
  estblupsvariables = EstBlupsVariables();
  foceenginevariables = FoceEngineVariables();
  laglenginevariables = LaglEngineVariables();
  zudodlocalvariables = ZudodLocalVariables();
  myid = 0;
  odeerrorindex = 0;
  numprintederrors = 0;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text can be read back at once.
  std::ofstream(path, std::ios::binary) << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

struct StubSubjects::Records {
  std::vector<SubjectRecord> subjects;
};

StubSubjects::StubSubjects(const std::vector<int>& observationsPerSubject)
    : m_records(new Records) {
  std::vector<std::size_t> starts;
  auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    m_stream.insert(m_stream.end(), b, b + n);
  };
  // Each subject: its level-5 id record, then per observation NUM value and
  // OBS "CObs"; one 0 byte ends the stream.
  for (std::size_t s = 0; s < observationsPerSubject.size(); ++s) {
    m_stream.push_back(5);
    const std::int32_t id = (std::int32_t)s;
    put(&id, 4);
    // Kept as an offset, since later growth of m_stream can move its bytes. With counts {2, 3} an
    // observation takes 15 bytes, so the starts are 5 and 40.
    starts.push_back(m_stream.size());
    for (int k = 0; k < observationsPerSubject[s]; ++k) {
      m_stream.push_back(6);
      const double v = 1.0 + k;
      put(&v, 8);
      m_stream.push_back(17);
      // Five bytes: the name's four characters and its terminating NUL.
      put("CObs", 5);
    }
  }
  m_stream.push_back(0);
  m_records->subjects.resize(observationsPerSubject.size());
  for (std::size_t s = 0; s < starts.size(); ++s) {
    m_records->subjects[s].pos1 = m_stream.data() + starts[s];
    m_records->subjects[s].index = (int)s;
    // One id level: the level-5 id of the stream's record.
    for (int k = 0; k < 4; ++k) m_records->subjects[s].id.data[k] = -1;
    m_records->subjects[s].id.data[4] = (std::int32_t)s;
  }
  subjects = m_records->subjects.empty() ? nullptr : m_records->subjects.data();
  nid5 = (int)observationsPerSubject.size();
}

StubSubjects::~StubSubjects() {
  // The globals are cleared, not restored to earlier values, so overlapping instances would lose
  // their subjects.
  subjects = nullptr;
  nid5 = 0;
  delete m_records;
}

void EngineTest::SetUp() {
  ResetEngineState();
  ResetRunOptions();
  stubModel = StubModelConfig();
  tarvex.iSample = 300;
  tarvex.iPresample = 0;
  tarvex.iMapNP = 0;
  tarvex.iSirSamp = 10;
  tarvex.bRunFromUI = 0;
  char buf[4096];
  m_oldDir = getcwd(buf, sizeof buf) ? buf : ".";
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvex_engine_XXXXXX").string();
  std::vector<char> tmpl(pattern.begin(), pattern.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
  tmpl.push_back('\0');
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  m_dir = tmpl.data();
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
}

void EngineTest::TearDown() {
  if (chdir(m_oldDir.c_str()) != 0) std::perror("chdir");
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(m_dir, ec);
  ResetEngineState();
}

int EngineTest::Size(int method, const std::vector<int>& observationsPerSubject) {
  // Destroyed on return, so subjects is null again afterwards.
  StubSubjects subjectsOfRun(observationsPerSubject);
  int nfe = (int)stubModel.fixefNames.size();
  int nre = (int)stubModel.ranefNames.size();
  int ns = (int)observationsPerSubject.size();
  int no = 0;
  for (int n : observationsPerSubject) no += n;
  int iwork = 0, lstderr = 0;
  getworkingstoragesizes(&method, &nfe, &nre, &ns, &no, &iwork, &lstderr);
  EXPECT_EQ(iwork, 1000);
  return lstderr;
}

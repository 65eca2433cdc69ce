#include "CommandLineTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

std::map<std::string, double> setterValues;

namespace {

#define RECORD_INT(name) \
  [](const int* v) { setterValues[#name] = *v; }
#define RECORD_REAL(name) \
  [](const double* v) { setterValues[#name] = *v; }

const EngineSetterTable kRecorders = {
    RECORD_INT(setanagrad),    RECORD_INT(setnp),
    RECORD_INT(setrestart),    RECORD_INT(setnorderagq),
    RECORD_INT(setfocehess),   RECORD_INT(setmethodlagl),
    RECORD_INT(setndigitlagl), RECORD_REAL(settolstderr),
    RECORD_INT(setmethodblup), RECORD_INT(setndigitblup),
    RECORD_REAL(settolmodlinz), RECORD_INT(setpcwresnrep),
    RECORD_INT(setstderr),     RECORD_INT(setwhichstderr),
};

}  // namespace

void CommandLineTest::SetUp() {
  saved_ = engineSetters;
  engineSetters = kRecorders;
  ResetState();
}

void CommandLineTest::ResetState() {
  ResetRunOptions();
  setterValues.clear();
  state.reset(new CTarvex());
}

void CommandLineTest::TearDown() {
  engineSetters = saved_;
  ResetRunOptions();
}

ParseResult CommandLineTest::Parse(const std::vector<std::string>& words) {
  std::vector<std::vector<char>> storage;
  storage.push_back({'T', 'A', 'R', 'V', 'E', 'X', '7', '\0'});
  for (const std::string& w : words) {
    storage.emplace_back(w.begin(), w.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  int ok = state->ProcessCommandLineArgs(static_cast<int>(storage.size()),
                                         argv.data());
  return {ok, testing::internal::GetCapturedStderr()};
}

std::string WordsShown(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& w : words) shown += "'" + w + "' ";
  return shown;
}

TempDir::TempDir() {
  char pattern[] = "/tmp/tarvex-driver-XXXXXX";
  char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  path_ = dir;
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) {
  }
}

std::string TempDir::Write(const std::string& name,
                           const std::string& text) const {
  std::string file = path_ + "/" + name;
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

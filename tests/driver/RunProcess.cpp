#include "tests/driver/RunProcess.h"

#include <sstream>
#include <utility>

#include "tests/ChildProcess.h"
#include "tests/TestText.h"

namespace runprocess {

std::vector<std::string> HiddenFiles(const datatest::TempDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : dir.Names())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

pid_t StartProgram(const datatest::TempDir& dir, std::vector<std::string> words,
                   const std::vector<std::string>& environment, bool group) {
  return childprocess::StartProgram(dir.path(), std::move(words), {environment, group});
}

pid_t Start(const datatest::TempDir& dir, const std::string& arguments,
            const std::vector<std::string>& environment) {
  std::vector<std::string> words{TARVEX_EXE};
  std::istringstream in(arguments);
  for (std::string w; in >> w;) words.push_back(w);
  return StartProgram(dir, words, environment);
}

void WriteExample(const datatest::TempDir& dir, const std::string& statements) {
  const std::string source = TARVEX_SOURCE_DIR "/examples/";
  dir.Write("cols.txt", testtext::ReadAll(source + "cols.txt") + statements);
  dir.Write("data.csv", testtext::ReadAll(source + "data.csv"));
}

}  // namespace runprocess

#include "tests/driver/RunProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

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
  const pid_t pid = fork();
  if (pid == 0) {
    if (group) setpgid(0, 0);
    if (chdir(dir.path().c_str()) != 0) _exit(125);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // The signals at their defaults and let through, whatever the test
    // runner set.
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPROF, SIGVTALRM}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const std::string& e : environment) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(126);
  }
  if (group && pid > 0) setpgid(pid, pid);  // whichever of the two runs first
  return pid;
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

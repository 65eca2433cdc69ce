#pragma once
// The one way the tests start a child process: in a folder of its own, its
// standard output and error in the files stdout.txt and stderr.txt there,
// the terminating signals at their defaults and let through (whatever the
// test runner set), with environment entries added and, when asked, in a
// process group of its own. The child runs a program (the built
// executable, a shell command line) or, forked from the test program, a
// function of it (an engine run set up in the test).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestText.h"

namespace childprocess {

struct Options {
  std::vector<std::string> environment;  // "NAME=value" entries added
  bool group = false;  // a process group of its own (the pid's), as a shell's job has
};

// Forks a child that enters dir, sends its output streams to stdout.txt and
// stderr.txt there and then runs body; a body that returns ends the child
// with status 2. Returns the child's pid (-1 when it cannot be started).
inline pid_t StartIn(const std::string& dir, const std::function<void()>& body,
                     const Options& options = {}) {
  // Nothing the test program buffered is written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (options.group) setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(125);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(125);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGPROF, SIGVTALRM})
      signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const std::string& e : options.environment) putenv(strdup(e.c_str()));
    body();
    std::fflush(nullptr);
    _exit(2);
  }
  if (options.group && pid > 0) setpgid(pid, pid);  // whichever of the two runs first
  return pid;
}

// Starts the program words[0] (looked up in PATH when it has no slash) with
// the words as its arguments.
inline pid_t StartProgram(const std::string& dir, std::vector<std::string> words,
                          const Options& options = {}) {
  return StartIn(
      dir,
      [&words] {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(126);
      },
      options);
}

// The raw wait status of the child (as waitpid gives it).
inline int Wait(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0)
    if (errno != EINTR) return -1;
  return raw;
}

// A child that ran to its end.
struct Outcome {
  int raw = -1;     // the wait status
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

// Waits for the child started in dir and reads what it printed.
inline Outcome Finish(const std::string& dir, pid_t pid) {
  Outcome o;
  o.raw = pid > 0 ? Wait(pid) : -1;
  o.status = o.raw != -1 && WIFEXITED(o.raw) ? WEXITSTATUS(o.raw) : -1;
  o.out = testtext::ReadAll(dir + "/stdout.txt");
  o.err = testtext::ReadAll(dir + "/stderr.txt");
  return o;
}

// Runs the program to its end.
inline Outcome Run(const std::string& dir, const std::vector<std::string>& words,
                   const Options& options = {}) {
  return Finish(dir, StartProgram(dir, words, options));
}

// Runs a shell command line to its end, for callers that give arguments as
// shell words (quoted as a shell reads them) or put a command before the
// program (a ulimit, a folder made).
inline Outcome RunShell(const std::string& dir, const std::string& command,
                        const Options& options = {}) {
  return Run(dir, {"/bin/sh", "-c", command}, options);
}

// Runs a function of the test program in a forked child to its end.
inline Outcome RunIn(const std::string& dir, const std::function<void()>& body,
                     const Options& options = {}) {
  return Finish(dir, StartIn(dir, body, options));
}

}  // namespace childprocess

// Times the bundled example's "/n 0" evaluation at ODE levels 1, 2, 3 and 7
// (LSODE with a difference Jacobian, LSODE with the model's Jacobian,
// Runge-Kutta-Verner, Dormand-Prince) and prints each level's wall time and
// its ratio to level 7. Each level runs as its own process of the engine in
// a scratch directory, so every run starts from a clean working directory
// and the solver settings of one level never leak into another.
//
// Usage: ode_levels_bench [repeats] [extra engine arguments...]
// e.g. "ode_levels_bench 3 /m 100" adds "/m 100" to every run. The best of
// the repeats is reported. A run that ends with a nonzero status is timed
// all the same and its status printed (a build without some output writers
// ends its runs with status 1 after the evaluation).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Wall time of one run in seconds; *status receives the exit status.
double TimeRun(const std::string& command, int* status) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  *status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 1;
  if (repeats < 1) repeats = 1;
  std::string extra;
  for (int i = 2; i < argc; ++i) extra += " " + Quote(argv[i]);

  char tmpl[] = "/tmp/tarvex_ode_levels_XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string scratch = tmpl;
  const std::string examples = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const int levels[] = {1, 2, 3, 7};
  std::vector<double> best(4, 0.0);
  std::printf("bundled example, /n 0%s, best of %d run(s)\n", extra.c_str(), repeats);
  for (int k = 0; k < 4; ++k) {
    int status = 0;
    for (int r = 0; r < repeats; ++r) {
      const std::string dir = scratch + "/level" + std::to_string(levels[k]);
      const std::string command =
          "rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir) + " && cd " + Quote(dir) +
          " && " + Quote(TARVEX_EXE) + " /n 0 /o " + std::to_string(levels[k]) + extra + " " +
          Quote(examples + "cols.txt") + " " + Quote(examples + "data.csv") +
          " out.txt > stdout.txt 2> stderr.txt";
      const double seconds = TimeRun(command, &status);
      if (r == 0 || seconds < best[k]) best[k] = seconds;
    }
    std::printf("level %d: %9.3f s (exit status %d)\n", levels[k], best[k], status);
  }
  for (int k = 0; k < 4; ++k)
    std::printf("level %d / level 7: %6.3f\n", levels[k], best[k] / best[3]);
  const std::string cleanup = "rm -rf " + Quote(scratch);
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

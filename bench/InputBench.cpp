// Data input at scale: generated data sets of 30,000, 300,000 and 3,000,000
// rows (10 rows per subject: a dose, a covariate, observations) for the
// bundled model, each read, sorted (/sort), merged and encoded in a child
// process of its own, so that its peak memory is its own. Prints the time of
// each step, rows per second, peak memory, and the ratios of the times.
//
//   input_bench            the three sizes
//   input_bench ROWS ...   the given sizes
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/GenPkData.h"
#include "data/ProcessInputData.h"
#include "driver/Tarvex.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                       since)
      .count();
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

struct Result {
  double read = 0, encode = 0;
  long peakKb = 0;
};

// Runs one size in this process; the input files are written first, outside
// the timing.
Result RunOne(int rows, const std::string& dir) {
  const std::string cols = dir + "/cols.txt", data = dir + "/data.csv";
  if (!WriteFile(cols, gendata::PlainColumns()) ||
      !WriteFile(data, gendata::PlainData(rows / 10, 10, 2026))) {
    std::fprintf(stderr, "cannot write the input files in %s\n", dir.c_str());
    std::exit(1);
  }
  if (chdir(dir.c_str()) != 0) std::exit(1);
  tarvex.sColdefsFile1 = cols;
  tarvex.sDataFile1 = data;
  tarvex.bSortInput = 1;
  Result r;
  auto t0 = std::chrono::steady_clock::now();
  ReadSortAndMergeInputData(tarvex);
  r.read = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  tarvex.ReadDataFile_Phase2();
  r.encode = Seconds(t0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {30000, 300000, 3000000};

  char tmpl[] = "/tmp/tarvex_input_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;

  std::printf("%10s %10s %10s %10s %14s %12s\n", "rows", "read+sort",
              "encode", "total s", "rows/s", "peak MiB");
  std::vector<double> totals;
  for (int rows : sizes) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // Child: the engine's input messages are not part of the measurement.
      if (!std::freopen("/dev/null", "w", stderr)) return 1;
      Result r = RunOne(rows, dir);
      rusage use{};
      getrusage(RUSAGE_SELF, &use);
      r.peakKb = use.ru_maxrss;
      const bool ok = write(fds[1], &r, sizeof r) == (ssize_t)sizeof r;
      _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    const bool got = read(fds[0], &r, sizeof r) == (ssize_t)sizeof r;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got) {
      std::printf("%10d  failed\n", rows);
      continue;
    }
    const double total = r.read + r.encode;
    totals.push_back(total);
    std::printf("%10d %10.3f %10.3f %10.3f %14.0f %12.1f\n", rows, r.read,
                r.encode, total, rows / total, r.peakKb / 1024.0);
  }
  for (size_t i = 1; i < totals.size(); ++i)
    std::printf("time ratio %d -> %d rows: %.2f\n", sizes[i - 1], sizes[i],
                totals[i] / totals[i - 1]);
  for (const char* f : {"cols.txt", "data.csv", "IniCovr.txt", "IniCarry.txt",
                        "MultCovr.txt"})
    unlink((dir + "/" + f).c_str());
  rmdir(dir.c_str());
  return 0;
}

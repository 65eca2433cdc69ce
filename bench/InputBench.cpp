// Data input at scale: generated data sets of 30,000, 300,000, 1,200,000
// and 3,000,000 rows (10 rows per subject: a dose, a covariate,
// observations) for the bundled model, each read, sorted (/sort), merged and
// encoded in a child process of its own, so that its peak memory is its
// own. Prints the time of each step, rows per second, peak memory, and the
// ratios of the times.
//
//   input_bench              the four sizes, then the large statements
//   input_bench ROWS ...     the given sizes
//   input_bench statements   a covr(...) of 4,000 items and a carry(...) of
//                            100,000 items over 10 subjects of 10 rows
//
// Measured on the 8-core development machine, RelWithDebInfo build,
// processor seconds, median of 5 runs. On a quiet machine (fastest of 3, the
// earlier form of this bench):
//
//        rows   total s      rows/s   peak MiB
//      30,000     0.035     850,000        9.9
//     300,000     0.21    1,430,000       71
//   3,000,000     1.60    1,880,000      678
//
// With the machine loaded by eight concurrent builds (load average about
// 30), medians of 5 runs on 2026-12-14:
//
//        rows   total s      rows/s   peak MiB
//      30,000     0.097     308,000       10.0
//     300,000     0.80      377,000       71.5
//   1,200,000     1.85      649,000      274
//   3,000,000     4.70      638,000      678
//
// 1,200,000 rows stay within the 2.4 s of 500,000 rows/s even so; the
// ratios of the loaded runs say more about the load than about the input.
// The input before the earlier speed work, quiet: 0.055 s, 0.53 s and 6.0 s,
// 1,015 MiB at 3,000,000 rows. Where the time goes at 3,000,000 rows:
// reading and splitting the text and reading the numbers (about half),
// walking the rows twice and writing the two streams (the other half);
// faults on first touch of fresh memory were a third of it before the large
// buffers asked for large pages.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/GenPkData.h"
#include "data/ProcessInputData.h"
#include "driver/Tarvex.h"

namespace {

// Processor time of this process: on a shared machine the wall clock also
// counts the time other processes hold the core.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

struct Result {
  double read = 0, encode = 0;  // processor seconds
  double wall = 0;              // wall-clock seconds of both
  long peakKb = 0;
};

// Writes the input files of one run into dir.
void WriteInputs(const std::string& columns, const std::string& rowsText,
                 const std::string& dir) {
  if (!WriteFile(dir + "/cols.txt", columns) ||
      !WriteFile(dir + "/data.csv", rowsText)) {
    std::fprintf(stderr, "cannot write the input files in %s\n", dir.c_str());
    std::exit(1);
  }
}

// Runs the input written in dir in this process.
Result RunOne(const std::string& dir) {
  const std::string cols = dir + "/cols.txt", data = dir + "/data.csv";
  if (chdir(dir.c_str()) != 0) std::exit(1);
  tarvex.sColdefsFile1 = cols;
  tarvex.sDataFile1 = data;
  tarvex.bSortInput = 1;
  Result r;
  const auto wall0 = std::chrono::steady_clock::now();
  double t0 = CpuNow();
  ReadSortAndMergeInputData(tarvex);
  r.read = CpuNow() - t0;
  t0 = CpuNow();
  tarvex.ReadDataFile_Phase2();
  r.encode = CpuNow() - t0;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         wall0)
               .count();
  return r;
}

// Runs one input in a child process (so that its peak memory is its own);
// false when the child failed. The files are written, and the generated
// text released, before the child starts: a child shares its parent's
// pages, and their count would enter its peak memory.
bool RunInChild(const std::string& dir, Result& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Child: the engine's input messages are not part of the measurement.
    if (!std::freopen("/dev/null", "w", stderr)) _exit(1);
    Result mine = RunOne(dir);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    mine.peakKb = use.ru_maxrss;
    const bool ok = write(fds[1], &mine, sizeof mine) == (ssize_t)sizeof mine;
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  const bool got = read(fds[0], &r, sizeof r) == (ssize_t)sizeof r;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got;
}

// Each size is run kRepeats times, each run in a child of its own, the
// sizes taking turns, and the run of median total time is shown: taking
// turns exposes every size to the same spells of load, which keeps the
// ratios of the times honest, and the median is the figure the other speed
// benchmarks give.
constexpr int kRepeats = 5;

// The directory of one size's input files.
std::string SizeDir(const std::string& dir, int rows) {
  return dir + "/rows" + std::to_string(rows);
}

void Sizes(const std::vector<int>& sizes, const std::string& dir) {
  for (int rows : sizes) {
    const std::string sub = SizeDir(dir, rows);
    mkdir(sub.c_str(), 0700);
    WriteInputs(gendata::PlainColumns(),
                gendata::PlainData(rows / 10, 10, 2026), sub);
  }
  std::vector<std::vector<Result>> runs(sizes.size());
  for (int k = 0; k < kRepeats; ++k) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      Result run;
      if (!RunInChild(SizeDir(dir, sizes[i]), run)) {
        std::printf("%10d  failed\n", sizes[i]);
        return;
      }
      runs[i].push_back(run);
    }
  }
  std::vector<Result> best(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::sort(runs[i].begin(), runs[i].end(), [](const Result& a, const Result& b) {
      return a.read + a.encode < b.read + b.encode;
    });
    best[i] = runs[i][kRepeats / 2];
  }
  std::printf("processor seconds of one core, median of %d runs (wall clock "
              "in brackets)\n",
              kRepeats);
  std::printf("%10s %10s %10s %10s %9s %14s %12s\n", "rows", "read+sort",
              "encode", "total s", "(wall)", "rows/s", "peak MiB");
  std::vector<double> totals;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int rows = sizes[i];
    const Result& r = best[i];
    const double total = r.read + r.encode;
    totals.push_back(total);
    std::printf("%10d %10.3f %10.3f %10.3f %9.3f %14.0f %12.1f\n", rows,
                r.read, r.encode, total, r.wall, rows / total,
                r.peakKb / 1024.0);
  }
  for (size_t i = 1; i < totals.size(); ++i)
    std::printf("time ratio %d -> %d rows: %.2f\n", sizes[i - 1], sizes[i],
                totals[i] / totals[i - 1]);
}

void Statements(const std::string& dir) {
  const std::string data = gendata::PlainData(10, 10, 5);
  std::string covr = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = CONC)\ncovr(";
  for (int i = 0; i < 4000; ++i) covr += "C" + std::to_string(i) + " = WT ";
  covr += ")\n";
  std::string carry = gendata::PlainColumns() + std::string("carry(");
  for (int i = 0; i < 100000; ++i) carry += "WT ";
  carry += ")\n";
  const struct {
    const char* name;
    const std::string& cols;
  } cases[] = {{"covr(...) of 4,000 items", covr},
               {"carry(...) of 100,000 items", carry}};
  for (const auto& c : cases) {
    WriteInputs(c.cols, data, dir);
    Result r;
    if (RunInChild(dir, r))
      std::printf("%-30s read %.3f s, encode %.3f s, total %.3f s\n", c.name,
                  r.read, r.encode, r.read + r.encode);
    else
      std::printf("%-30s failed\n", c.name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tarvex_input_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;

  const bool statementsOnly = argc == 2 && std::string(argv[1]) == "statements";
  std::vector<int> sizes;
  for (int i = 1; i < argc && !statementsOnly; ++i)
    sizes.push_back(std::atoi(argv[i]));
  if (!statementsOnly && sizes.empty()) sizes = {30000, 300000, 1200000, 3000000};
  if (!statementsOnly) Sizes(sizes, dir);
  if (statementsOnly || argc == 1) Statements(dir);

  std::vector<std::string> dirs;
  for (int rows : sizes) dirs.push_back(SizeDir(dir, rows));
  dirs.push_back(dir);
  for (const std::string& d : dirs) {
    for (const char* f : {"cols.txt", "data.csv", "IniCovr.txt",
                          "IniCarry.txt", "MultCovr.txt"})
      unlink((d + "/" + f).c_str());
    rmdir(d.c_str());
  }
  return 0;
}

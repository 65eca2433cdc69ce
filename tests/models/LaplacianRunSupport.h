#pragma once
// Runs of a reference model's executable with the Laplacian engine (method
// 5) or the iterated two-stage engine (method 2), and the numbers they print:
// the final -LL and the final packed vector (thetas, then omega's factor).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "tests/models/ModelTestSupport.h"

namespace refmodel {

struct EngineRunResult {
  ExeRun run;
  double minus2ll = NAN;
  std::vector<double> packed;
  int exitcode = -99;
};

// arguments: the engine options, e.g. "/m 5 /n 300 /xfocehess 0"; the
// cols.txt and data.csv of the folder dataDir (the model's own by default).
inline EngineRunResult RunEngine(const datatest::TempDir& dir, const std::string& arguments,
                                 const std::string& dataDir = TARVEX_MODEL_DIR) {
  EngineRunResult r;
  r.run = RunModelExe(dir, arguments, dataDir);
  const std::string& out = r.run.out;
  const bool lagl = out.find("TOTLAPLACE = ") != std::string::npos;
  r.minus2ll = lagl ? -2.0 * NumberAfter(out, "TOTLAPLACE = ")
                    : 2.0 * NumberAfter(out, "final best loglike = ");
  const std::string head = lagl ? "retrieved LAGLBestLL x-coord solution" : "";
  if (lagl) {
    std::istringstream in(out.substr(out.rfind(head) + head.size()));
    int index = 0;
    double value = 0;
    while (in >> index >> value && index == static_cast<int>(r.packed.size()) + 1)
      r.packed.push_back(value);
  }
  if (!lagl) {
    // The two-stage engine logs its final packed vector.
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    const std::string key = "final parameter vector";
    const std::size_t at = log.rfind(key);
    if (at != std::string::npos) {
      std::istringstream in(log.substr(at + key.size()));
      int index = 0;
      double value = 0;
      while (in >> index >> value && index == static_cast<int>(r.packed.size()) + 1)
        r.packed.push_back(value);
    }
  }
  const std::string exitkey = lagl ? "exit code =" : "exit code=";
  const double code = NumberAfter(out, exitkey);
  if (!std::isnan(code)) r.exitcode = static_cast<int>(code);
  return r;
}

// The evaluations of method 5's objective that a run's console shows, one
// "Elsobj=" line each, from position from up to (not including) to.
inline int ObjectiveEvaluations(const std::string& out, std::size_t from = 0,
                                std::size_t to = std::string::npos) {
  int count = 0;
  for (std::size_t at = out.find("Elsobj=", from); at < to; at = out.find("Elsobj=", at + 1))
    ++count;
  return count;
}

// A run of the engine with the arguments, in a folder of its own, against
// the optimum <prefix>* of reference.txt (ExpectAtOptimum with these
// tolerances); returns the run's engine log.
inline std::string ExpectRunAtOptimum(const Reference& ref, const std::string& arguments,
                                      const std::string& prefix, double tol2ll,
                                      double tolTheta, double tolOmega) {
  SCOPED_TRACE(arguments);
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, arguments);
  ExpectAtOptimum(ref, prefix, r.minus2ll, r.packed, r.exitcode, tol2ll, tolTheta, tolOmega);
  return ReadAll(dir.Path("tarvex7engine.log"));
}

using EngineEntry = void (*)(int*, double*, int*, double*, int*, int*, double*, double*);

// What the engine run in a child process (below) starts from and does: the
// packed vector (thetas, then omega's factor; empty: the model's initial
// values), the iteration limit, the number of observations after which a
// stop is requested (0: none), a factor on the initial omega, and the engine
// (null: the Laplacian engine of method 5).
struct ChildEngineRun {
  std::vector<double> packed;
  int maxiter = 0;
  long long stopAfter = 0;
  double omegaScale = 1;
  EngineEntry engine = nullptr;
  // The stop is requested only once the engine's iteration counter
  // (loopcounter) has reached stopInIteration and, when given, stopWhen
  // holds; stopAfter counts the observations from then, or the subject runs
  // with countRuns (a model whose likelihood reports no observation).
  int stopInIteration = 0;
  bool (*stopWhen)() = nullptr;
  bool countRuns = false;
  // The stop is requested by writing "stop.txt" into the run's folder, as a
  // user does, rather than by raising the watcher's flag: for the passes
  // that look for the file themselves while the watcher is off.
  bool stopByFile = false;
  // The model's residual deviations are started at this multiple of their
  // initial values (with no packed vector).
  double sigmaScale = 1;
};
inline ChildEngineRun& ChildRun() {
  static ChildEngineRun run;
  return run;
}

// Raises the stop flag, as the watcher does when it finds "stop.txt", once the
// model has reported a given number of observations while the watcher is on,
// and keeps the subject in hand then (from 1; 0 while not raised).
class StopAfterObservations : public ModelCallbackTable {
 public:
  explicit StopAfterObservations(long long n, int iteration = 0, bool (*when)() = nullptr,
                                 bool runs = false, bool file = false)
      : left(n), from(iteration), condition(when), countRuns(runs), byFile(file) {}
  void OnObserve(double, double, const char*, int, double, double, double, double, double,
                 int) override {
    if (!countRuns) Count();
  }
  void OnId(const SubjectId&) override {
    if (subject != 0) ++runsAfterStop;
    if (countRuns) Count();
  }
  int subject = 0;
  // Subject runs of the model after the stop was raised.
  long long runsAfterStop = 0;

 private:
  void Count() {
    if ((!byFile && !IsStopOn()) || subject != 0 || global_variables.loopcounter < from) return;
    if (condition && !condition()) return;
    if (--left <= 0) {
      if (byFile) {
        if (std::FILE* f = std::fopen("stop.txt", "w")) std::fclose(f);
      } else {
        earlystop_detail::stop.store(true);
      }
      subject = global_variables.izub;
    }
  }
  long long left;
  int from;
  bool (*condition)();
  bool countRuns;
  bool byFile;
};

// Takes the place of the estimation run once the command line and the data
// are read: the set-up of the executable, then the engine as ChildRun()
// says, sized for the method of the command line. Prints "RESULT stderr
// entries other than -99: n" for the standard-error area and "RESULT exit
// code n" for the engine's exit code, and ends the process.
inline void RunEngineInTheChild() {
  const int flag = ChooseGaussianFlag(tarvex);
  tarvex.InitOptimization(iEnable, flag);
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);
  const ChildEngineRun& c = ChildRun();
  int nTheta = GetNTheta(), ne = GetNRanef5(), ld = ne > 0 ? ne : 1;
  std::vector<double> theta(nTheta + 1, 0.0), factor(ld * ld, 0.0), omega(ld * ld, 0.0);
  if (c.packed.empty()) {
    GetFixefErrorInitial(args[0]);
    for (int k = 0; k < nTheta; ++k) theta[k] = args[0][iaTheta2FixefErr[k]];
    const int nSigma = GetNSigma();
    if (nSigma > 0 && nSigma <= nTheta) GetInitialStdev(theta.data() + (nTheta - nSigma));
    for (int k = nTheta - nSigma; nSigma > 0 && k < nTheta; ++k) theta[k] *= c.sigmaScale;
    GetInitialOmega5(omega.data());
  } else {
    std::vector<double> packed = c.packed;
    double sigma = 0;
    int npack = static_cast<int>(packed.size());
    UnpackParameters1(theta.data(), factor.data(), &sigma, packed.data(), &ld, &npack);
    for (int i = 0; i < ne; ++i)
      for (int j = 0; j < ne; ++j)
        for (int k = 0; k <= (i < j ? i : j); ++k)
          omega[i + j * ld] += factor[i + k * ld] * factor[j + k * ld];
  }
  for (double& w : omega) w *= c.omegaScale;
  int nSubj = 0, nObs = 0, method = iMethod, nfe = GetNFixef() + GetNError(), unused = 0, size = 0;
  double maxTime = -1.0;
  CountSubjObs(nSubj, nObs, maxTime);
  getworkingstoragesizes(&method, &nfe, &ne, &nSubj, &nObs, &unused, &size);
  std::vector<double> work(size > 0 ? size : 1, 0.0);
  int maxiter = c.maxiter;
  StopAfterObservations stopper(c.stopAfter, c.stopInIteration, c.stopWhen, c.countRuns,
                                c.stopByFile);
  if (c.stopAfter > 0) SetCallbacks(&stopper);
  const EngineEntry engine = c.engine ? c.engine : engine7lagl;
  engine(&maxiter, theta.data(), &nTheta, omega.data(), &nEta5, &nid5, eta, work.data());
  SetCallbacks(nullptr);
  if (c.stopAfter > 0) {
    std::printf("RESULT stop raised at subject %d of %d\n", stopper.subject, global_variables.nsub);
    std::printf("RESULT subject runs after the stop %lld\n", stopper.runsAfterStop);
  }
  int npack = 0;
  GetNPack(&npack);
  int other = 0;
  for (long long k = 0; k < 3LL * npack * npack && k < (long long)work.size(); ++k)
    other += work[(std::size_t)k] != -99.0;
  std::printf("RESULT stderr entries other than -99: %d\n", other);
  // The log-likelihood the report gives and the sum of the subjects' -LL
  // the report's per-subject table and the dump's LLTable give.
  double sum = 0;
  for (int k = 1; k <= global_variables.nsub; ++k) sum += global_variables.blupllsub(k);
  std::printf("RESULT final LL %.12g\n", global_variables.finalenginell);
  std::printf("RESULT subject -LL sum %.12g\n", sum);
  std::printf("RESULT exit code %d\n", global_variables.iexitcode);
  std::fflush(stdout);
  _exit(0);
}

// The child needs a process that has not read the data or sized the engine
// yet, as every test of this binary has under ctest; DataAlreadyRead() tells
// the callers.
inline bool DataAlreadyRead() { return nid5 > 0; }

// The executable's job with the words given (after "TARVEX7", before the
// files), but the engine run as ChildRun() says: in a child process in dir,
// its standard output in "stdout.txt", its standard error in "stderr.txt".
inline EngineRunResult EngineInAChild(const datatest::TempDir& dir,
                                      const std::vector<std::string>& words,
                                      const std::string& data = std::string()) {
  const childprocess::Outcome o = childprocess::RunIn(dir.path(), [&words, &data] {
    std::vector<std::string> all{"TARVEX7"};
    all.insert(all.end(), words.begin(), words.end());
    all.push_back(ModelFile("cols.txt"));
    all.push_back(data.empty() ? ModelFile("data.csv") : data);
    all.push_back("out.txt");
    std::vector<char*> argv;
    for (std::string& w : all) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    jobAfterSeedingHook = RunEngineInTheChild;
    doit(static_cast<int>(argv.size()) - 1, argv.data());  // the hook never returns
  });
  EngineRunResult r;
  r.run.status = o.status;
  r.run.out = o.out;
  r.run.err = o.err;
  r.minus2ll = -2.0 * NumberAfter(r.run.out, "TOTLAPLACE = ");
  const double code = NumberAfter(r.run.out, "exit code =");
  if (!std::isnan(code)) r.exitcode = static_cast<int>(code);
  const std::string head = "retrieved LAGLBestLL x-coord solution";
  const std::size_t at = r.run.out.rfind(head);
  if (at != std::string::npos) {
    std::istringstream in(r.run.out.substr(at + head.size()));
    int index = 0;
    double value = 0;
    while (in >> index >> value && index == static_cast<int>(r.packed.size()) + 1)
      r.packed.push_back(value);
  }
  return r;
}

// A fit in a child process from the model's start with its residual
// deviations times sigmaScale (up to 300 iterations), by the engine given,
// sized for the words' method.
inline EngineRunResult FitWithResidualScaled(const std::vector<std::string>& words,
                                             EngineEntry engine, double sigmaScale) {
  datatest::TempDir dir;
  ChildEngineRun run;
  run.maxiter = 300;
  run.engine = engine;
  run.sigmaScale = sigmaScale;
  ChildRun() = run;
  return EngineInAChild(dir, words);
}

// "/m 5 /n 0" of the executable, but at the packed vector given.
inline EngineRunResult EvaluationOnlyAt(const datatest::TempDir& dir,
                                        const std::vector<double>& packed) {
  ChildRun() = ChildEngineRun{packed, 0, 0};
  return EngineInAChild(dir, {"/m", "5", "/n", "0"});
}

}  // namespace refmodel

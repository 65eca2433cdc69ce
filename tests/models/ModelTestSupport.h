#pragma once
// Shared set-up of the reference-model tests: the fixture numbers of the
// model's reference.txt (lines "key value value ..."), the model's own
// cols.txt and data.csv read and encoded as the executable reads them, and
// the subject log-likelihood through the engine bridge.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/JobSequence.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/ChildProcess.h"
#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/models/ModelData.h"

namespace refmodel {

inline std::string ModelFile(const std::string& name) {
  return std::string(TARVEX_MODEL_DIR) + "/" + name;
}

// reference.txt: one key and its numbers per line; "#" starts a comment.
class Reference {
 public:
  // The model folder's reference.txt, or another file of the same shape.
  explicit Reference(const std::string& file = "reference.txt")
      : file_(file), values_(ReadReferenceFile(ModelFile(file))) {}
  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  const std::vector<double>& operator[](const std::string& key) const {
    static const std::vector<double> none;
    auto it = values_.find(key);
    EXPECT_NE(it, values_.end()) << file_ << " has no line " << key;
    return it == values_.end() ? none : it->second;
  }
  double One(const std::string& key) const {
    const std::vector<double>& v = (*this)[key];
    EXPECT_EQ(v.size(), 1u) << key;
    return v.empty() ? NAN : v[0];
  }

 private:
  std::string file_;
  std::map<std::string, std::vector<double>> values_;
};

// The model's data set, read, sorted and encoded once per process (in a
// scratch directory, where the start-up files land), with the parameter
// table handed to the model and the estimation set-up done as the
// executable does it.
class LoadedData {
 public:
  static LoadedData& Get() {
    static LoadedData data;
    return data;
  }
  // The parameter table handed to the model.
  std::vector<double>& params = ModelData().params;

  // The subject record whose id text is `id`; -1 when there is none.
  int SubjectIndex(const std::string& id) const {
    for (int i = 0; i < nSubjectRecords; ++i) {
      const char* text = tarvex.IdText(subjects[i].id.data[4]);
      if (text != nullptr && id == text) return i;
    }
    return -1;
  }

 private:
  LoadedData() {
    datatest::TempDir dir;
    char cwd[4096];
    const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    ReadModelData(ModelFile("cols.txt"), ModelFile("data.csv"), 3);
    EXPECT_EQ(chdir(old.c_str()), 0);
  }
};

// The engine's current thetas, as an engine holds them: the eta objective
// of the bridge puts them into the fixed effects.
inline void SetEngineThetas(const std::vector<double>& theta) {
  GlobalVariables& g = global_variables;
  const int n = static_cast<int>(theta.size());
  if (!g.theta.created() || g.theta.size() != n) {
    if (g.theta.created()) g.theta.release("theta");
    g.theta.create("theta", n);
  }
  for (int i = 0; i < n; ++i) g.theta(i + 1) = theta[i];
}

// The log-likelihood of subject record `index` at the thetas and the
// subject's random effects, through the bridge: the eta objective of a
// method without the random-effect prior gives -LL.
inline double SubjectLL(int index, const std::vector<double>& theta,
                        std::vector<double> etas) {
  SetEngineThetas(theta);
  settheta_(const_cast<double*>(theta.data()));
  int i = index;
  setisub_(&i);
  if (!etas.empty()) seteta_(etas.data());
  const int savedMethod = iMethod;
  iMethod = 3;
  int n = static_cast<int>(etas.size());
  double f = NAN;
  fcneta_(&n, etas.data(), &f);
  iMethod = savedMethod;
  return -f;
}

// -LL of subject record `index` and its gradient by the random effects at
// `etas`, through the bridge's eta objective with gradients (no prior).
inline double SubjectMinusLLGradient(int index, const std::vector<double>& theta,
                                     std::vector<double> etas, std::vector<double>* grad) {
  SetEngineThetas(theta);
  settheta_(const_cast<double*>(theta.data()));
  int i = index;
  setisub_(&i);
  const int savedMethod = iMethod;
  iMethod = 3;
  int n = static_cast<int>(etas.size());
  grad->assign(etas.size(), NAN);
  double f = NAN;
  fcndfdeta_(&n, etas.data(), &f, grad->data());
  iMethod = savedMethod;
  return f;
}

// The gradient of the eta objective against central differences of the
// objective itself, for every random effect of the subject.
inline void ExpectEtaGradientMatchesDifferences(int index, const std::vector<double>& theta,
                                                const std::vector<double>& etas, double step,
                                                double relTol) {
  std::vector<double> grad;
  SubjectMinusLLGradient(index, theta, etas, &grad);
  for (size_t k = 0; k < etas.size(); ++k) {
    std::vector<double> up = etas, down = etas;
    up[k] += step;
    down[k] -= step;
    const double cd = (-SubjectLL(index, theta, up) + SubjectLL(index, theta, down)) / (2 * step);
    EXPECT_NEAR(grad[k], cd, relTol * (std::fabs(cd) + 1)) << "random effect " << k;
  }
}

// The predictions of subject record `index` at the thetas and random
// effects, through the bridge; with `times`, their times; with `gradient`,
// from the prediction run with gradients, their derivatives by the random
// effects, observation by observation (nEta values each).
inline std::vector<double> SubjectPredictions(int index, const std::vector<double>& theta,
                                              const std::vector<double>& eta,
                                              std::vector<double>* times = nullptr,
                                              std::vector<double>* gradient = nullptr) {
  settheta_(const_cast<double*>(theta.data()));
  setisub_(&index);
  seteta_(const_cast<double*>(eta.data()));
  const int n = 64, nEta = static_cast<int>(eta.size());
  std::vector<double> x(n), tld(n), yp(n), yo(n), vf(n), dy(nEta * n), ds(nEta * n);
  std::vector<int> wd(n), wr(n), wo(n);
  int nPred = 0;
  if (gradient) {
    newgetpred_(x.data(), tld.data(), wd.data(), wr.data(), yp.data(), yo.data(), vf.data(),
                dy.data(), ds.data(), wo.data(), &nPred);
    *gradient = std::vector<double>(dy.begin(), dy.begin() + nEta * nPred);
  } else {
    getpred_(x.data(), tld.data(), wd.data(), wr.data(), yp.data(), yo.data(), vf.data(),
             wo.data(), &nPred);
  }
  if (times) *times = std::vector<double>(x.begin(), x.begin() + nPred);
  yp.resize(nPred);
  return yp;
}

// Result of one run of the model's own executable.
struct ExeRun {
  int status = -1;
  std::string out, err;
};

// A fit against an optimum of reference.txt found by direct optimisation
// (<prefix>minus2ll, <prefix>theta, <prefix>omega_diag): -2LL within tol2ll,
// the thetas (sigma last) within tolTheta and omega's variances (the squares
// of the packed factor's diagonal, which follows the thetas) within tolOmega,
// relative; a converged exit code (1 to 3).
inline void ExpectAtOptimum(const Reference& ref, const std::string& prefix, double minus2ll,
                            const std::vector<double>& packed, int exitcode, double tol2ll,
                            double tolTheta, double tolOmega) {
  const std::vector<double>& theta = ref[prefix + "theta"];
  const std::vector<double>& omega = ref[prefix + "omega_diag"];
  ASSERT_EQ(packed.size(), theta.size() + omega.size());
  EXPECT_NEAR(minus2ll, ref.One(prefix + "minus2ll"), tol2ll);
  for (std::size_t i = 0; i < theta.size(); ++i)
    EXPECT_NEAR(packed[i], theta[i], tolTheta * std::fabs(theta[i])) << "theta " << i + 1;
  for (std::size_t k = 0; k < omega.size(); ++k) {
    const double l = packed[theta.size() + k];
    EXPECT_NEAR(l * l, omega[k], tolOmega * omega[k]) << "omega " << k + 1;
  }
  EXPECT_GE(exitcode, 1);
  EXPECT_LE(exitcode, 3);
}

using testtext::HaveR;
using testtext::NumberAfter;
using testtext::ReadAll;

// The fields of one line of comma-separated values: a field may be quoted
// (a quote inside doubled); blanks before a field, and after a quoted one,
// are skipped.
inline std::vector<std::string> CsvLineFields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          field += line[i];
        }
      }
      while (i < line.size() && line[i] == ' ') ++i;
    }
    while (i < line.size() && line[i] != ',') field += line[i++];
    out.push_back(field);
    if (i == line.size()) return out;
    ++i;
  }
}

// The fields of every line of a file.
inline std::vector<std::vector<std::string>> CsvFileRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(CsvLineFields(line));
  return rows;
}

// The fields of each data row (a line that is not a "#" line) of a data file
// of the model folder.
inline std::vector<std::vector<std::string>> DataRowFields(const std::string& name = "data.csv") {
  std::vector<std::vector<std::string>> rows;
  for (std::vector<std::string>& f : CsvFileRows(ModelFile(name)))
    if (!f[0].empty() && f[0][0] != '#') rows.push_back(std::move(f));
  return rows;
}

// A folder holding cols.txt and data.csv for a run of the model's executable
// (RunModelExe's dataDir): the model's cols.txt followed by the statements
// given, and a copy of a data file of the model folder.
struct DataFolder {
  datatest::TempDir dir;
  explicit DataFolder(const std::string& statements = "",
                      const std::string& dataFile = "data.csv") {
    dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")) + statements);
    dir.Write("data.csv", ReadAll(ModelFile(dataFile)));
  }
  const std::string& path() const { return dir.path(); }
};

// A folder like DataFolder's whose data.csv holds the rows of the model's
// that row(fields) keeps (returns true for), each with the fields as row
// leaves them, joined by ", "; comment lines as they are.
struct EditedDataFolder {
  datatest::TempDir dir;
  template <typename Row>
  explicit EditedDataFolder(Row row) {
    dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
    std::ifstream in(ModelFile("data.csv"));
    std::string line, rows;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') {
        std::vector<std::string> f = CsvLineFields(line);
        if (!row(f)) continue;
        line = f[0];
        for (std::size_t i = 1; i < f.size(); ++i) line += ", " + f[i];
      }
      rows += line + "\n";
    }
    dir.Write("data.csv", rows);
  }
  const std::string& path() const { return dir.path(); }
};

// The data rows of one subject of the model's data.csv, each without its
// id field (from the comma before the second field on), so that tests can
// copy the subject under other ids.
inline std::vector<std::string> SubjectRowsWithoutId(const std::string& id) {
  std::ifstream in(ModelFile("data.csv"));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#' && CsvLineFields(line)[0] == id)
      rows.push_back(line.substr(line.find(',')));
  return rows;
}

// The rows of the "external_coords" block of "std_errors.asc": per packed
// parameter its value and the Hessian, sandwich and score standard errors.
inline std::vector<std::vector<double>> ExternalRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  const size_t at = text.find("external_coords");
  if (at == std::string::npos) return rows;
  std::istringstream lines(text.substr(at));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    int index = 0;
    double v[4] = {0, 0, 0, 0};
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf", &index, &v[0], &v[1], &v[2], &v[3]) == 5)
      rows.push_back({v[0], v[1], v[2], v[3]});
    else if (!rows.empty())
      break;
  }
  return rows;
}

// The Hessian column of the "external_coords" block of "std_errors.asc":
// the standard errors of the thetas, sigma and the omega variances.
inline std::vector<double> ExternalHessianErrors(const std::string& text) {
  std::vector<double> se;
  for (const std::vector<double>& row : ExternalRows(text)) se.push_back(row[1]);
  return se;
}

// The comma-separated numbers of a dump file from position at on (a "c(" or
// "as.numeric(c(" list), up to the first that is not followed by a comma.
inline std::vector<double> DumpNumbersFrom(const std::string& dump, std::size_t at) {
  std::vector<double> v;
  if (at == std::string::npos || at > dump.size()) return v;
  std::istringstream s(dump.substr(at));
  double x = 0;
  char sep = 0;
  while (s >> x) {
    v.push_back(x);
    if (!(s >> sep) || sep != ',') break;
  }
  return v;
}

// The "LL" column of the dump's per-subject table "LLTable" (each subject's
// log-likelihood); empty when the column holds no number.
inline std::vector<double> DumpLLTable(const std::string& dump) {
  const std::size_t table = dump.find("\"LLTable\" = data.frame(");
  const std::string column = ", \"LL\" = c(";
  const std::size_t at = table == std::string::npos ? table : dump.find(column, table);
  return DumpNumbersFrom(dump, at == std::string::npos ? at : at + column.size());
}

// Runs the model's executable in the directory with the arguments, then its
// own cols.txt and data.csv (or those of the folder dataDir).
inline ExeRun RunModelExe(const datatest::TempDir& dir, const std::string& arguments,
                          const std::string& dataDir = TARVEX_MODEL_DIR) {
  const childprocess::Outcome o = childprocess::RunShell(
      dir.path(), "'" TARVEX_MODEL_EXE "' " + arguments + " '" + dataDir + "/cols.txt' '" +
                      dataDir + "/data.csv' out.txt");
  ExeRun r;
  r.status = o.status;
  r.out = o.out;
  r.err = o.err;
  return r;
}

}  // namespace refmodel

namespace refmodel {

// Runs the built-in sampler (method 100) with the extra arguments and
// returns the number of lines of the random-effect medians of its last pass
// ("EtaStacked004.csv": one line per subject and random effect).
inline int SamplerLastPassLines(const std::string& extra, std::string* err) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 100 " + extra);
  *err = r.err;
  const std::string medians = ReadAll(dir.Path("EtaStacked004.csv"));
  int lines = 0;
  for (char c : medians) lines += c == '\n';
  return lines;
}

}  // namespace refmodel

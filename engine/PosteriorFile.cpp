// "posteriors.dat": the subjects' posterior means and posterior Cholesky
// factors, written at the end of an importance-sampling run and read back at
// the start of a later one.
#include "engine/PosteriorFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "ode/FortranFormat.h"

namespace {

const char* const kFileName = "posteriors.dat";

// Whether the factor store holds n x n x ns factors.
bool StoreHolds(int n, int ns) {
  const EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
  return n >= 0 && ns >= 0 && c.dim1() >= n && c.dim2() >= n && c.dim3() >= ns &&
         (n == 0 || ns == 0 || c.created());
}

void WriteAll(std::FILE* f, int ns, int n, const double* etamean) {
  using fortfmt::Layout;
  using fortfmt::Record;
  Layout("(i10,5x,'# subjects')").Int(ns).Write(f);
  Layout("(i10,5x,'# random effects')").Int(n).Write(f);
  for (long long k = 0; k < (long long)ns * n; ++k) Record().Real(etamean[k]).Write(f);
  const EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
  for (int s = 1; s <= ns; ++s)
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) Record().Real(c(i, j, s)).Write(f);
}

// Each subject's posterior standard deviations: the square roots of the
// diagonal of L L'.
void RefreshStandardDeviations(int ns, int n) {
  GlobalVariables& g = global_variables;
  const EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
  std::vector<double> chol((std::size_t)n * n), full((std::size_t)n * n);
  int ld = n, nn = n;
  for (int s = 1; s <= ns; ++s) {
    for (double& v : chol) v = 0;
    for (double& v : full) v = 0;
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) chol[(std::size_t)(i - 1) + (std::size_t)(j - 1) * n] = c(i, j, s);
    if (n > 0) choltofull(chol.data(), &ld, full.data(), &ld, &nn);
    for (int k = 1; k <= n; ++k)
      if (g.etasdtable.has(k, s))
        g.etasdtable(k, s) = std::sqrt(full[(std::size_t)(k - 1) * (n + 1)]);
  }
}

// One record of the file without its line end; false at the end of the file.
bool ReadRecord(std::FILE* f, std::string& line) {
  line.clear();
  int ch = 0;
  bool any = false;
  while ((ch = std::fgetc(f)) != EOF) {
    any = true;
    if (ch == '\n') break;
    line += (char)ch;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The first item of the next record that holds one, as a free-format read
// takes it: blank records are passed over; an item ends at a blank, tab,
// comma or slash. False at the end of the file or for an empty item.
bool NextItem(std::FILE* f, std::string& item) {
  std::string line;
  while (ReadRecord(f, line)) {
    std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) continue;
    const std::size_t b = line.find_first_of(" \t,/", a);
    item = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    return !item.empty();
  }
  return false;
}

bool ReadInteger(std::FILE* f, int& value) {
  std::string item;
  if (!NextItem(f, item)) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(item.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
  value = (int)v;
  return true;
}

// A real item; a D exponent ("1.5D-03") reads as an E exponent.
bool ReadReal(std::FILE* f, double& value) {
  std::string item;
  if (!NextItem(f, item)) return false;
  for (char& ch : item)
    if (ch == 'd' || ch == 'D') ch = 'E';
  char* end = nullptr;
  const double v = std::strtod(item.c_str(), &end);
  if (*end != '\0') return false;
  value = v;
  return true;
}

bool ReadValues(std::FILE* f, int ns, int n, double* etamean) {
  if (!StoreHolds(n, ns)) return false;
  for (long long k = 0; k < (long long)ns * n; ++k)
    if (!ReadReal(f, etamean[k])) return false;
  EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
  for (int s = 1; s <= ns; ++s)
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i)
        if (!ReadReal(f, c(i, j, s))) return false;
  return true;
}

}  // namespace

void qrpostwrite(int* ns, int* n, double* etamean) {
  // Counts the factor store does not hold cannot be written.
  if (!StoreHolds(*n, *ns)) ResultFileFailure(kFileName, EINVAL);
  ResultFile file(kFileName, ResultFile::Staged);
  WriteAll(file.fp(), *ns, *n, etamean);
  file.Close();
  RefreshStandardDeviations(*ns, *n);
}

void qrpostread(int* ns, int* n, double* etamean, int* ifail) {
  *ifail = 1;
  std::FILE* f = std::fopen(kFileName, "r");
  if (!f) return;
  int subjects = 0, effects = 0;
  if (ReadInteger(f, subjects) && subjects == *ns && ReadInteger(f, effects) && effects == *n &&
      ReadValues(f, *ns, *n, etamean))
    *ifail = 0;
  std::fclose(f);
}

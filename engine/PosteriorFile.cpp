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

#include "data/TextScan.h"
#include "driver/ResultFile.h"
#include "driver/Utilities.h"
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

// The file's records, read whole: the first item of each record that holds
// one (as a free-format read takes it: an item ends at a blank, tab, comma
// or slash; blank records are passed over) with its line number. A
// byte-order mark at the start of the file is no part of its first record.
// A record with a NUL byte in it is one item, the record as it stands from
// its first non-blank byte: a NUL would end a value early, or hide the text
// after it, so such a record is refused, never read past.
struct Item {
  int line;
  std::string text;
  bool nul;
  bool unended = false;  // the file ends inside this record
};

std::vector<Item> ReadItems(std::FILE* f) {
  std::vector<Item> items;
  std::string line;
  int number = 0;
  auto record = [&]() {
    ++number;
    if (number == 1) line.erase(0, ByteOrderMarkSize(line));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t a = line.find_first_not_of(" \t");
    if (a != std::string::npos) {
      if (line.find('\0') != std::string::npos) {
        const std::size_t z = line.find_last_not_of(" \t");
        items.push_back({number, line.substr(a, z + 1 - a), true});
      } else {
        const std::size_t b = line.find_first_of(" \t,/", a);
        items.push_back(
            {number, line.substr(a, b == std::string::npos ? std::string::npos : b - a), false});
      }
    }
    line.clear();
  };
  int ch = 0;
  while ((ch = std::fgetc(f)) != EOF) {
    if (ch == '\n')
      record();
    else
      line += (char)ch;
  }
  // The last record without its line end: the writer ends every record, so
  // the file was cut there, perhaps inside its number.
  if (!line.empty()) {
    const std::size_t before = items.size();
    record();
    if (items.size() > before) items.back().unended = true;
  }
  return items;
}

std::string AtLine(int line) { return std::string(kFileName) + " line " + std::to_string(line); }

// An item as a message shows it: control characters (a NUL among them)
// written out, so that the message is whole.
std::string Quoted(const std::string& text) { return "'" + VisibleText(text) + "'"; }

// The reason a record holding a NUL byte is refused.
std::string NulProblem(const Item& item) {
  return AtLine(item.line) + ": " + Quoted(item.text) + " holds a NUL byte";
}

bool ParseInteger(const std::string& item, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(item.c_str(), &end, 10);
  if (item.empty() || errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L)
    return false;
  value = (int)v;
  return true;
}

// A real item; a D exponent ("1.5D-03") reads as an E exponent.
bool ParseReal(std::string item, double& value) {
  for (char& ch : item)
    if (ch == 'd' || ch == 'D') ch = 'E';
  char* end = nullptr;
  const double v = std::strtod(item.c_str(), &end);
  if (item.empty() || *end != '\0') return false;
  value = v;
  return true;
}

// A header record: its integer must equal the run's count.
bool CheckHeader(const std::vector<Item>& items, std::size_t k, int expected, const char* what,
                 std::string& problem) {
  if (k >= items.size()) {
    problem = std::string(kFileName) + " ends before its count of " + what;
    return false;
  }
  if (items[k].nul) {
    problem = NulProblem(items[k]);
    return false;
  }
  int value = 0;
  if (!ParseInteger(items[k].text, value)) {
    problem = AtLine(items[k].line) + ": " + Quoted(items[k].text) + " is not a count of " + what;
    return false;
  }
  if (value != expected) {
    problem = AtLine(items[k].line) + ": " + std::to_string(value) + " " + what + ", this run has " +
              std::to_string(expected);
    return false;
  }
  return true;
}

// Every value after the two headers: exactly `count` of them, each a finite
// number.
bool ReadValues(const std::vector<Item>& items, long long count, std::vector<double>& values,
                std::string& problem) {
  values.clear();
  for (std::size_t k = 2; k < items.size(); ++k) {
    const Item& item = items[k];
    if ((long long)values.size() == count) {
      problem = AtLine(item.line) + ": more values than the " + std::to_string(count) +
                " its header gives";
      return false;
    }
    if (item.nul) {
      problem = NulProblem(item);
      return false;
    }
    double v = 0;
    if (!ParseReal(item.text, v)) {
      problem = AtLine(item.line) + ": " + Quoted(item.text) + " is not a number";
      return false;
    }
    if (!std::isfinite(v)) {
      problem = AtLine(item.line) + ": " + Quoted(item.text) + " is not a finite number";
      return false;
    }
    values.push_back(v);
  }
  if ((long long)values.size() < count) {
    const int last = items.empty() ? 0 : items.back().line;
    problem = std::string(kFileName) + " ends at line " + std::to_string(last) + " with " +
              std::to_string(values.size()) + " of the " + std::to_string(count) +
              " values its header gives";
    return false;
  }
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

bool ReadPosteriorFile(int ns, int n, std::vector<double>& values, std::string& problem) {
  problem.clear();
  values.clear();
  if (!StoreHolds(n, ns)) {
    problem = std::string(kFileName) + " cannot be used: the run has no posterior store";
    return false;
  }
  std::FILE* f = std::fopen(kFileName, "r");
  if (!f) {
    problem = std::string(kFileName) + " cannot be opened";
    return false;
  }
  const std::vector<Item> items = ReadItems(f);
  const bool unreadable = std::ferror(f) != 0;
  std::fclose(f);
  if (unreadable) {
    problem = std::string(kFileName) + " cannot be read";
    return false;
  }
  // A number cut short reads as another number: the file is not read.
  if (!items.empty() && items.back().unended) {
    problem = AtLine(items.back().line) + ": the file ends inside the record " +
              Quoted(items.back().text) +
              ", without its line end: the file seems cut, and its last number may be cut "
              "short";
    return false;
  }
  if (!CheckHeader(items, 0, ns, "subjects", problem) ||
      !CheckHeader(items, 1, n, "random effects", problem))
    return false;
  const long long count = (long long)ns * (n + n * (n + 1) / 2);
  return ReadValues(items, count, values, problem);
}

void UsePosteriorValues(int ns, int n, const std::vector<double>& values, double* etamean) {
  const long long means = (long long)ns * n;
  for (long long k = 0; k < means; ++k) etamean[k] = values[(std::size_t)k];
  EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
  std::size_t next = (std::size_t)means;
  for (int s = 1; s <= ns; ++s)
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) c(i, j, s) = values[next++];
}

void qrpostread(int* ns, int* n, double* etamean, int* ifail) {
  std::vector<double> values;
  std::string problem;
  *ifail = 1;
  if (!ReadPosteriorFile(*ns, *n, values, problem)) return;
  UsePosteriorValues(*ns, *n, values, etamean);
  *ifail = 0;
}

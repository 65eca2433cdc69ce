// "posteriors.dat": the subjects' posterior means and posterior Cholesky
// factors, written at the end of an importance-sampling run and read back at
// the start of a later one.
#include "engine/PosteriorFile.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/ResultFile.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TextCharacters.h"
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

// The file's records, read whole: each record's text without the blanks
// and tabs around it (blank records are passed over), with its line number.
// A byte-order mark at the start of the file is no part of its first record.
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
      const std::size_t z = line.find_last_not_of(" \t");
      items.push_back({number, line.substr(a, z + 1 - a), line.find('\0') != std::string::npos});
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

// The length of the number that begins the text, as the writer writes one
// and a free-format read takes it: an optional sign, digits with an optional
// point (or a point and digits), an optional exponent E or D with an
// optional sign and digits; 0 when none begins it.
std::size_t NumberLength(const std::string& text) {
  std::size_t i = 0, digits = 0;
  auto isDigit = [&](std::size_t j) { return j < text.size() && text[j] >= '0' && text[j] <= '9'; };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (isDigit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (isDigit(i)) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && std::strchr("EeDd", text[i])) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      i = j;
    }
  }
  return i;
}

std::string AtLine(int line) { return std::string(kFileName) + " line " + std::to_string(line); }

// An item as a message shows it: control characters (a NUL among them)
// written out, so that the message is whole.
std::string Quoted(const std::string& text) { return "'" + VisibleText(text) + "'"; }

// Why a record is not read whole (empty when it is), `count` for a header
// record, whose integer may be followed by a "#" comment ("2     #
// subjects"), as the writer writes it.
std::string NotReadWhole(const Item& item, bool count) {
  const std::string& text = item.text;
  if (item.nul)
    return "it holds a NUL byte at column " + std::to_string(text.find('\0') + 1);
  const std::size_t n = NumberLength(text);
  if (n == 0)
    return "it begins with " + CharacterInWords(text, 0) +
           (count ? ", so it is no count" : ", so it is no number");
  std::size_t rest = n;
  while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t')) ++rest;
  if (rest == text.size() || (count && text[rest] == '#')) return "";
  if (rest > n)
    return "its number, '" + VisibleText(text.substr(0, n)) + "', is followed by '" +
           VisibleText(text.substr(rest)) + "', which would not be read";
  return "its number, '" + VisibleText(text.substr(0, n)) + "', ends before " +
         CharacterInWords(text, n) + ", and the rest, '" + VisibleText(text.substr(n)) +
         "', would not be read";
}

bool ParseInteger(const std::string& item, int& value) {
  const std::string number = item.substr(0, NumberLength(item));
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L)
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

// Whether the text names a value that is not a finite number, as a
// free-format read takes it ("NaN", "Infinity", "-inf").
bool IsNonFiniteWord(const std::string& text) {
  std::string t;
  for (char c : text) t += (char)std::tolower((unsigned char)c);
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
  return t == "nan" || t == "inf" || t == "infinity";
}

// A header record: its integer must equal the run's count.
bool CheckHeader(const std::vector<Item>& items, std::size_t k, int expected, const char* what,
                 std::string& problem, bool* notWhole) {
  if (k >= items.size()) {
    problem = std::string(kFileName) + " ends before its count of " + what;
    return false;
  }
  const std::string why = NotReadWhole(items[k], true);
  if (!why.empty()) {
    problem = AtLine(items[k].line) + ": " + Quoted(items[k].text) + " is not read whole: " + why;
    if (notWhole) *notWhole = true;
    return false;
  }
  int value = 0;
  if (!ParseInteger(items[k].text, value)) {
    // A number, but not a whole one: the count is not read as written.
    problem = AtLine(items[k].line) + ": " + Quoted(items[k].text) + " is not a count of " + what;
    if (notWhole) *notWhole = true;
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
                std::string& problem, bool* notWhole) {
  values.clear();
  for (std::size_t k = 2; k < items.size(); ++k) {
    const Item& item = items[k];
    if ((long long)values.size() == count) {
      problem = AtLine(item.line) + ": more values than the " + std::to_string(count) +
                " its header gives";
      return false;
    }
    double v = 0;
    if (IsNonFiniteWord(item.text)) {
      v = std::numeric_limits<double>::quiet_NaN();
    } else if (const std::string why = NotReadWhole(item, false); !why.empty()) {
      problem = AtLine(item.line) + ": " + Quoted(item.text) + " is not read whole: " + why;
      if (notWhole) *notWhole = true;
      return false;
    } else if (!ParseReal(item.text, v)) {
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

bool ReadPosteriorFile(int ns, int n, std::vector<double>& values, std::string& problem,
                       bool* notReadWhole) {
  problem.clear();
  values.clear();
  if (notReadWhole) *notReadWhole = false;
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
  if (!CheckHeader(items, 0, ns, "subjects", problem, notReadWhole) ||
      !CheckHeader(items, 1, n, "random effects", problem, notReadWhole))
    return false;
  const long long count = (long long)ns * (n + n * (n + 1) / 2);
  return ReadValues(items, count, values, problem, notReadWhole);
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

void RefusePosteriorFile(const std::string& problem) {
  if (!IsFirstProcess()) AwaitEndOfFirstProcess();
  std::fflush(stdout);
  std::fprintf(stderr,
               "Error: %s; the saved posteriors (/xstartfromsavedposteriors 1) are not read as "
               "written, so the run ends: write one number per line, as the run that saved them "
               "did, or remove the file to start from the standard posterior initialization.\n",
               problem.c_str());
  TarvexErrorExit();
}

#pragma once
// The S-PLUS dump results file (dmp.txt): one R object, a structure whose
// data part is a named list of the run's results with class "tarvex". The
// components are written twice, first as values inside the list (pass 0),
// then as the names vector (pass 1); each section writer handles both.
#include <cstdio>
#include <string>
#include <vector>

#include "output/TextReportParts.h"

// The text with a backslash before each `"`, `'` and `\`, and carriage
// return, line feed and tab written as \r, \n and \t, so that it stands
// inside an R string literal as itself. The result lives in one
// process-wide buffer, grown as needed, that the next call overwrites.
const char* FixupStringForSPlus(const char* text);

namespace splus_dump {

// Passes of the dump.
constexpr int kValues = 0;
constexpr int kNames = 1;

// A file embedded in the dump: its name and its lines, each cut at its
// first NUL, line feed or carriage return and escaped (a backslash before
// each double quote and backslash); a line longer than 16,383 characters
// is held as several.
struct EmbeddedFile {
  std::string path;
  std::vector<std::string> lines;
};
// The candidate files to embed that exist and can be read, in order, read
// whole.
std::vector<EmbeddedFile> ReadEmbeddedFiles(const CTarvex& state);

// What every section reads: the text report's context (sizes, the chosen
// standard-error block and whether the table is usable) and the file.
struct Dump {
  FILE* f = nullptr;
  text_report::Context c;
  bool tableOK = false;  // the selected standard-error block is usable
  // The model text and column-definition files, read before the dump is
  // opened; both passes list the same ones.
  std::vector<EmbeddedFile> embedded;
};

// The last `level` tabs of a run of 30.
const char* Indent(int level);
// ", " when the list already holds an element; marks it as holding one.
void Separator(FILE* f, int& written);
// A double as R reads it: the printf format for finite values, NA, Inf or
// -Inf otherwise.
std::string Num(const char* format, double x);
// Num appended to out.
void AppendNum(std::string& out, const char* format, double x);

// Text for the dump file gathered in one buffer and written in pieces of
// about 16 KB, so that a line as long as a data frame's column of every
// observation needs no buffer of its own size. text() is the buffer to
// append to (written out first when it is full); the rest is written when
// the object ends.
class DumpText {
 public:
  explicit DumpText(FILE* f) : m_f(f) { m_text.reserve(kPiece + 1024); }
  ~DumpText() { Write(); }
  DumpText(const DumpText&) = delete;
  DumpText& operator=(const DumpText&) = delete;
  std::string& text() {
    if (m_text.size() >= kPiece) Write();
    return m_text;
  }
  void Write() {
    if (!m_text.empty()) std::fwrite(m_text.data(), 1, m_text.size(), m_f);
    m_text.clear();
  }

 private:
  static constexpr std::size_t kPiece = 16384;
  FILE* m_f;
  std::string m_text;
};
// The text in double quotes, escaped for an R string literal.
std::string Quoted(const std::string& text);
// The component name in name form: separator and quoted name.
void NameForm(FILE* f, int& written, const char* name);

// A numeric matrix with row and column names; values in storage order.
struct Matrix {
  explicit Matrix(const char* n) : name(n) {}
  const char* name;
  std::vector<std::string> values;  // formatted
  int nrow = 0, ncol = 0;
  bool byRow = false;
  std::vector<std::string> rowNames, colNames;
};
void WriteMatrix(FILE* f, int level, int& written, const Matrix& m);
std::vector<std::string> EtaNames();
std::vector<std::string> FixefErrorNames(int N);

// Section writers, in component order. Each takes the level of the list's
// elements, the pass and the list's written flag.
void OutputSplus_coefficients(const Dump& d, int level, int pass, int& written);
void OutputSplus_logLik(const Dump& d, int level, int pass, int& written);
void OutputSplus_omega(const Dump& d, int level, int pass, int& written);
void OutputSplus_eta(const Dump& d, int level, int pass, int& written);
void OutputSplus_eta_shrinkage(const Dump& d, int level, int pass, int& written);
void OutputSplus_stdev(const Dump& d, int level, int pass, int& written);
void OutputSplus_method(const Dump& d, int level, int pass, int& written);
void OutputSplus_stderrSecondary(const Dump& d, int level, int pass, int& written);
void OutputSplus_varFix(const Dump& d, int level, int pass, int& written);
void OutputSplus_omegaSE(const Dump& d, int level, int pass, int& written);
void OutputSplus_VCV(const Dump& d, int level, int pass, int& written);
void OutputSplus_LLTable(const Dump& d, int level, int pass, int& written);
void OutputSplus_Residuals(const Dump& d, int level, int pass, int& written);
// One user table whose file name begins with "posthoc", as a data frame.
void OutputSplus_Posthoc(FILE* f, int level, int pass, int& written,
                         const std::string& tableFile);
// The model text and column-definition files, one component each.
void OutputSplus_EmbeddedFiles(const Dump& d, int level, int pass, int& written);

// The method's name for the method number.
const char* MethodName(int method);
// The component name of a posthoc table: the file name up to its last ".".
std::string PosthocComponentName(const std::string& tableFile);

// A posthoc table as read back: header names, the five id texts of each row
// (as R should see them: the CSV quoting of the table writer undone) and one
// list of numbers per header column (NaN for a field that is no number).
struct PosthocTable {
  std::vector<std::string> names;
  std::vector<int> repl;
  std::vector<std::string> ids[5];
  std::vector<std::vector<double>> values;
};
// Reads the table (as this run wrote it, driver/ResultFile.h ResultToRead);
// an unreadable file gives an empty table.
PosthocTable ReadPosthocTable(const std::string& path);

}  // namespace splus_dump

// The S-PLUS dump results file: the entry point, the shared formatting
// helpers and the small components (counts, method, secondary standard
// errors).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "output/OutputRoutines.h"
#include "ode/FortranFormat.h"
#include "output/SplusDump.h"

namespace splus_dump {

namespace {

// Writes the run's results as R source text: one assignment of a structure made of a list of
// values, their names and a class. OutputEstimatesSplusDumpFormat fills a Dump with the counts,
// the standard-error state and the embedded files, then runs Components twice, first for the
// values and then for the names. R pairs the two by position, so a component must appear in both
// passes or in neither, and in the same order. The variable written, passed along by reference,
// tells whether a comma is due.
const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

// A name R takes as a symbol without quoting: letters, digits, "." and "_",
// starting with a letter or with "." not followed by a digit.
bool IsSyntacticName(const std::string& s) {
  if (s.empty()) return false;
  const unsigned char c0 = s[0];
  if (!(std::isalpha(c0) || c0 == '.')) return false;
  if (c0 == '.' && s.size() > 1 && std::isdigit(static_cast<unsigned char>(s[1])))
    return false;
  // Bytes from 0x80 up are refused whatever the locale makes of isalnum. So ".x" and "run_1" pass,
  // while ".5x" and "run-1" do not.
  for (unsigned char ch : s)
    if (!(std::isalnum(ch) || ch == '.' || ch == '_') || ch >= 0x80) return false;
  return true;
}

// The object name: the dump file name as it is when R takes it as a symbol;
// otherwise in backquotes, escaped, so that no file name can change what the
// file does when it is sourced.
std::string ObjectName(const std::string& file) {
  if (IsSyntacticName(file)) return file;
  std::string out = "`";
  for (const char* p = FixupStringForSPlus(file.c_str()); *p; ++p) {
    // A bare backquote would end the quoted name early.
    if (*p == '`') out += '\\';
    out += *p;
  }
  return out + "`";
}

void Components(const Dump& d, int pass) {
  const int L = 2;
  // Starts at 0 in each pass, so that the first component written gets no comma before it.
  int written = 0;
  OutputSplus_coefficients(d, L, pass, written);
  OutputSplus_logLik(d, L, pass, written);
  OutputSplus_omega(d, L, pass, written);
  OutputSplus_eta(d, L, pass, written);
  OutputSplus_eta_shrinkage(d, L, pass, written);
  OutputSplus_stdev(d, L, pass, written);
  OutputSplus_method(d, L, pass, written);
  OutputSplus_stderrSecondary(d, L, pass, written);
  // These tests do not depend on pass, so the values and the names are left out together. A
  // condition added here must keep to that.
  if (d.c.nPack >= 1 && d.c.nFixef >= 1 && d.tableOK) {
    OutputSplus_varFix(d, L, pass, written);
    OutputSplus_omegaSE(d, L, pass, written);
    OutputSplus_VCV(d, L, pass, written);
  }
  OutputSplus_LLTable(d, L, pass, written);
  OutputSplus_Residuals(d, L, pass, written);
  for (const auto& mapping : d.c.state->rd1.colmaps) {
    if (!mapping || mapping->GetType() != CMT_Table) continue;
    const auto* table = static_cast<const CColumnMappingTable*>(mapping.get());
    // A prefix test: "posthoc2.csv" is included as well, a name that merely contains the word is
    // not.
    if (table->sFileName.compare(0, 7, "posthoc") == 0)
      OutputSplus_Posthoc(d.f, L, pass, written, table->sFileName);
  }
  OutputSplus_EmbeddedFiles(d, L, pass, written);
}

}  // namespace

// Returns the tail of kTabs that holds level tabs: for 2, the address two characters before the
// terminating null. Levels out of range are clamped, and the caller frees nothing.
const char* Indent(int level) {
  const int n = static_cast<int>(sizeof kTabs) - 1;
  if (level < 0) level = 0;
  if (level > n) level = n;
  return kTabs + (n - level);
}

void Separator(FILE* f, int& written) {
  if (written) std::fputs(", ", f);
  written = 1;
}

// R does not read the "nan" and "inf" that C formatting gives, so such values are written as R's
// own constants. The text is added to out, which is not cleared.
void AppendNum(std::string& out, const char* format, double x) {
  if (std::isnan(x))
    out += "NA";
  else if (std::isinf(x))
    out += x > 0 ? "Inf" : "-Inf";
  else
    fortfmt::AppendC(out, format, x);
}

std::string Num(const char* format, double x) {
  std::string out;
  AppendNum(out, format, x);
  return out;
}

std::string Quoted(const std::string& text) {
  return std::string("\"") + FixupStringForSPlus(text.c_str()) + "\"";
}

// The name goes out without escaping, so it must hold no quote or backslash.
void NameForm(FILE* f, int& written, const char* name) {
  Separator(f, written);
  std::fprintf(f, "\"%s\"", name);
}

const char* MethodName(int method) {
  switch (method) {
    case 1: return "ZUDOD";
    case 2: return "IT2S-EM";
    case 3: return "FOCE L-B";
    case 4: return "FO";
    case 5: return "FOCE-ELS";
    case 6: return "Naive Pooled";
    case 7: return "SAEM";
    case 8: return "FOCE NM";
    case 9: return "FO NM";
    case 100: return "MCMC";
    default: return "Unknown";
  }
}

void OutputSplus_logLik(const Dump& d, int level, int pass, int& written) {
  FILE* f = d.f;
  if (pass == kNames) {
    // Same order as the value lines below; a value added there needs its name here at the same
    // place.
    for (const char* n : {"logLik", "nObs", "nSubj", "nParm", "returnCode"})
      NameForm(f, written, n);
    return;
  }
  const char* in = Indent(level);
  std::fputs(in, f);
  // Called once for five values: the other four lines carry their own leading comma, as something
  // always precedes them.
  Separator(f, written);
  std::fprintf(f, "\"logLik\" = c(%s)\n", Num("%g", dLLLaplace).c_str());
  std::fprintf(f, "%s, \"nObs\" = c(%d)\n", in, d.c.state->nObsCounted);
  std::fprintf(f, "%s, \"nSubj\" = c(%d)\n", in, nid5);
  std::fprintf(f, "%s, \"nParm\" = c(%d)\n", in, EstimatedParameterCount(d.c.nPack, d.c.nFixef));
  std::fprintf(f, "%s, \"returnCode\" = c(%d)\n", in, iEngineReturnCode);
}

void OutputSplus_method(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "method");
  std::fputs(Indent(level), d.f);
  Separator(d.f, written);
  std::fprintf(d.f, "\"method\" = \"%s\"\n", MethodName(iMethod));
}

void OutputSplus_stderrSecondary(const Dump& d, int level, int pass, int& written) {
  // Stands before the test of pass, so that an absent component is missing from the names too.
  if (GetNSecondary() <= 0 || secondaryStderr.empty()) return;
  if (pass == kNames) return NameForm(d.f, written, "stderrSecondary");
  std::fputs(Indent(level), d.f);
  Separator(d.f, written);
  std::fputs("\"stderrSecondary\" = c(", d.f);
  for (size_t s = 0; s < secondaryStderr.size(); ++s)
    std::fprintf(d.f, "%s%s", s ? ", " : "", Num("%.15g", secondaryStderr[s]).c_str());
  std::fputs(")\n", d.f);
}

}  // namespace splus_dump

void TarvexOptimization::OutputEstimatesSplusDumpFormat(
    int nFixef, int nRanef5, int nError, const std::vector<double>& tables) const {
  using namespace splus_dump;
  const std::string& file = state->sSplusFile;
  // Without a dump file name no dump is written.
  if (file.empty()) return;
  Dump d;
  // Read before the dump is opened: nothing the dump holds is read from a
  // file while it is being written.
  d.embedded = ReadEmbeddedFiles(*state);
  ResultFile dump(file, ResultFile::Staged);
  FILE* f = dump.fp();
  d.f = f;
  d.c.state = state;
  d.c.writer = this;
  d.c.nFixef = nFixef;
  d.c.nRanef5 = nRanef5;
  d.c.nError = nError;
  d.c.N = nFixef + nError;
  // Has to come before IsStderrTableOK and Components, which both use the packed count.
  GetNPack(&d.c.nPack);
  const int kind = state->iStderrMethod;
  // Kinds 1 and 2 select the block of that number; any other kind, such as 3, gives 0.
  d.c.block = kind == 2 ? 2 : kind == 1 ? 1 : 0;
  // Only the address of the caller's vector is kept, so d must not outlive this call.
  d.c.tables = &tables;
  d.tableOK = state->IsStderrTableOK(d.c.nPack, kind, tables);
  d.c.withStderr = d.tableOK;

  std::fprintf(f, "%s%s <- structure(\n", "", ObjectName(file).c_str());
  std::fputs("\t.Data = list(\n", f);
  Components(d, kValues);
  std::fputs("\t\t)\n", f);
  std::fputs("\t, names = c(", f);
  Components(d, kNames);
  std::fputs(")\n", f);
  std::fputs("\t, class = \"tarvex\"\n", f);
  std::fputs("\t)\n", f);
  dump.Close();
}

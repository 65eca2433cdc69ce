// The S-PLUS dump's matrix components: the coefficients with each subject's
// random effects, omega, the random-effect summary, the per-subject
// shrinkages and the residual error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "output/SplusDump.h"

namespace splus_dump {

namespace {

// The caller writes the surrounding c( and ), so an empty list leaves a plain c() behind.
void JoinedNames(FILE* f, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    std::fprintf(f, "%s%s", i ? ", " : "", Quoted(names[i]).c_str());
}

// Subject j's random effect i from the parameter vector; 0 beyond its end.
double SubjectEta(const Dump& d, int i, int j) {
  // The vector holds the N fixed effects and error terms first, then nEta5 values per subject.
  // With N = 5 and nEta5 = 2, effect 1 of subject 3 is at 5 + 1 + 2 * 3 = 12. The cast makes the
  // product 64-bit, so many subjects cannot overflow an int.
  const long long at = d.c.N + i + static_cast<long long>(nEta5) * j;
  if (!args[0] || at >= d.c.state->GetParamCount()) return 0.0;
  return args[0][at];
}

// A list holding one matrix "Subject", one row per level-5 subject; value
// (j, i) from at(j, i); row names from rowName(j).
template <typename At, typename RowName>
void SubjectMatrix(FILE* f, int level, int& written, const char* name,
                   const std::vector<std::string>& colNames, At at, RowName rowName) {
  const char* in1 = Indent(level + 1);
  const char* in2 = Indent(level + 2);
  std::fputs(Indent(level), f);
  Separator(f, written);
  // Two parentheses open here, for the list and for the matrix; the last line of the function
  // closes both.
  std::fprintf(f, "\"%s\" = list(\"Subject\" = matrix(\n", name);
  {
    // The braces matter: out writes its remainder when it is destroyed, and that must happen
    // before the fprintf calls below, or the text would reach the file out of order.
    DumpText out(f);
    out.text().append(in1).append("as.numeric(c(");
    int k = 0;
    // R fills a matrix by column, so effects form the outer loop and subjects the inner one,
    // matching nrow = nid5 below.
    for (int i = 0; i < nEta5; ++i)
      for (int j = 0; j < nid5; ++j, ++k) {
        // Asking for text() again for each value is what lets a full buffer be written out; a
        // reference kept across the loop would let it grow to the whole matrix.
        std::string& text = out.text();
        // k runs across both loops, so lines break after three values regardless of where a column
        // ends.
        if (k % 3 == 0) text.append("\n").append(in2);
        text += k ? ",  " : " ";
        AppendNum(text, "%.15g", at(j, i));
      }
    out.text().append("\n").append(in2).append("))\n");
  }
  std::fprintf(f, "%s, nrow = %d, ncol = %d\n", in1, nid5, nEta5);
  std::fprintf(f, "%s, dimnames = list(\n", in1);
  {
    DumpText out(f);
    out.text().append(in2).append("as.character(c(");
    for (int j = 0; j < nid5; ++j) {
      std::string& text = out.text();
      text += j ? ", " : " ";
      text += Quoted(rowName(j));
      // Breaks the line after ten names, but not after the last: 20 subjects give one break, after
      // the tenth.
      if ((j + 1) % 10 == 0 && j + 1 < nid5) text.append("\n").append(in2).append("  ");
    }
    out.text() += "))\n";
  }
  std::fprintf(f, "%s, as.character(c(", in2);
  JoinedNames(f, colNames);
  std::fputs("))\n", f);
  std::fprintf(f, "%s)\n", in2);
  std::fprintf(f, "%s))\n", in1);
}

// Names and values are paired by position, and the loop runs over names, so values must be at
// least as long.
void NamedValues(FILE* f, const char* name, const std::vector<std::string>& names,
                 const std::vector<double>& values) {
  std::fprintf(f, "\"%s\" = c(", name);
  for (size_t i = 0; i < names.size(); ++i)
    std::fprintf(f, "%s%s = %s", i ? ", " : "", Quoted(names[i]).c_str(),
                 Num("%.15g", values[i]).c_str());
  std::fputs(")\n", f);
}

}  // namespace

std::vector<std::string> EtaNames() {
  std::vector<std::string> names;
  for (int k = 0; k < nEta5; ++k) names.push_back(text_report::Ranef5Name(k));
  return names;
}

// The order is that of the first N entries of args[0], so the names line up with the "fixed"
// values and with the rows and columns of varFix.
std::vector<std::string> FixefErrorNames(int N) {
  std::vector<std::string> names;
  for (int i = 0; i < N; ++i) names.push_back(text_report::FixefName(i));
  return names;
}

// The caller supplies nrow times ncol values, already formatted (so "NA" is allowed), and one name
// per row and per column. Without byRow, R takes the values column by column.
void WriteMatrix(FILE* f, int level, int& written, const Matrix& m) {
  const char* in1 = Indent(level + 1);
  const char* in2 = Indent(level + 2);
  // Indentation comes before the separator, so the comma of a later element stands at the start of
  // its own line.
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fprintf(f, "\"%s\" = matrix(\n", m.name);
  std::fprintf(f, "%sas.numeric(c(", in1);
  for (size_t i = 0; i < m.values.size(); ++i)
    std::fprintf(f, "%s%s", i ? ", " : "", m.values[i].c_str());
  std::fputs("))\n", f);
  std::fprintf(f, "%s, nrow = %d, ncol = %d%s\n", in1, m.nrow, m.ncol,
               m.byRow ? ", byrow = TRUE" : "");
  std::fprintf(f, "%s, dimnames = list(\n", in1);
  std::fprintf(f, "%sas.character(c(", in2);
  JoinedNames(f, m.rowNames);
  std::fputs("))\n", f);
  std::fprintf(f, "%s, as.character(c(", in2);
  JoinedNames(f, m.colNames);
  std::fputs("))\n", f);
  std::fprintf(f, "%s)\n", in2);
  std::fprintf(f, "%s)\n", in1);
}

void OutputSplus_coefficients(const Dump& d, int level, int pass, int& written) {
  FILE* f = d.f;
  if (pass == kNames) return NameForm(f, written, "coefficients");
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fputs("\"coefficients\" = list(\n", f);
  const char* in = Indent(level + 1);

  // fixed: the fixed effects and error terms by name.
  std::vector<double> values(d.c.N, 0.0);
  // Without a parameter vector the values stay 0, and the names are still written.
  for (int i = 0; i < d.c.N && args[0]; ++i) values[i] = args[0][i];
  std::fputs(in, f);
  NamedValues(f, "fixed", FixefErrorNames(d.c.N), values);

  const int nSec = GetNSecondary();
  if (nSec > 0) {
    std::vector<double> sec(nSec, 0.0);
    int n = 0;
    GetSecondary(&n, sec.data());
    std::vector<std::string> names;
    for (int s = 0; s < nSec; ++s) names.push_back(text_report::SecondaryName(s));
    // "fixed" has been written just before, so the comma needs no flag here.
    std::fprintf(f, "%s, ", in);
    NamedValues(f, "secondary", names, sec);
  }

  const CTarvex& t = *d.c.state;
  // Means and medians share one component, told apart by suffix. A name without a matching value
  // gets 0: names V and Cl with the single mean 1.5 give V.mean = 1.5 and Cl.mean = 0.
  if (!t.cvMeanNames.empty() || !t.cvMedianNames.empty()) {
    std::vector<std::string> names;
    std::vector<double> v;
    for (size_t i = 0; i < t.cvMeanNames.size(); ++i) {
      names.push_back(t.cvMeanNames[i] + ".mean");
      v.push_back(i < t.cvMeans.size() ? t.cvMeans[i] : 0.0);
    }
    for (size_t i = 0; i < t.cvMedianNames.size(); ++i) {
      names.push_back(t.cvMedianNames[i] + ".median");
      v.push_back(i < t.cvMedians.size() ? t.cvMedians[i] : 0.0);
    }
    std::fprintf(f, "%s, ", in);
    NamedValues(f, "central", names, v);
  }

  int inner = 1;  // "fixed" is in the list
  // SubjectMatrix asks for (subject, effect) while SubjectEta takes (effect, subject), hence the
  // swapped arguments. The separate flag inner keeps the commas of this nested list apart from
  // those of the outer list, which written tracks.
  SubjectMatrix(
      f, level + 1, inner, "random", EtaNames(),
      [&](int j, int i) { return SubjectEta(d, i, j); },
      [](int j) { return text_report::SubjectIdText(j, 4); });
  std::fprintf(f, "%s)\n", in);
}

void OutputSplus_omega(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "omega");
  Matrix m("omega");
  // Values are copied in storage order with byRow left false, so R takes the first nEta5 of them
  // as the first column.
  for (int k = 0; k < nEta5 * nEta5; ++k) m.values.push_back(Num("%.15g", omega5[k]));
  m.nrow = m.ncol = nEta5;
  m.rowNames = m.colNames = EtaNames();
  WriteMatrix(d.f, level, written, m);
}

// Mean and variance take two passes over the subjects, and the variance divides by nid5, not nid5
// - 1. Effects 1 and 3 give mean 2, variance 1 and sd 1; with an omega diagonal of 4 the shrinkage
// is 1 - sqrt(1 / 4) = 0.5. With no subjects, mean and variance stay 0.
void OutputSplus_eta(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "eta");
  std::vector<double> mean(nEta5, 0.0), var(nEta5, 0.0);
  for (int k = 0; k < nEta5; ++k) {
    for (int j = 0; j < nid5; ++j) mean[k] += SubjectEta(d, k, j);
    if (nid5 > 0) mean[k] /= nid5;
    for (int j = 0; j < nid5; ++j) {
      const double e = SubjectEta(d, k, j) - mean[k];
      var[k] += e * e;
    }
    if (nid5 > 0) var[k] /= nid5;
  }
  Matrix m("eta");
  // The four loops append one column each and must keep the order of colNames below.
  for (int k = 0; k < nEta5; ++k) m.values.push_back(Num("%.15g", mean[k]));
  for (int k = 0; k < nEta5; ++k) m.values.push_back(Num("%.15g", var[k]));
  for (int k = 0; k < nEta5; ++k) m.values.push_back(Num("%.15g", std::sqrt(var[k])));
  for (int k = 0; k < nEta5; ++k) {
    const double om = omega5[k + k * nEta5];
    // A diagonal that is zero or negative would make the ratio meaningless, so the cell becomes
    // NA.
    m.values.push_back(om > 0 ? Num("%.15g", 1 - std::sqrt(var[k] / om)) : "NA");
  }
  m.nrow = nEta5;
  m.ncol = 4;
  m.rowNames = EtaNames();
  m.colNames = {"mean", "var", "sd", "shrinkage"};
  WriteMatrix(d.f, level, written, m);
}

void OutputSplus_eta_shrinkage(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "eta_shrinkage");
  std::vector<std::string> cols;
  for (const std::string& n : EtaNames()) cols.push_back(n + "_shrinkage");
  // The accessor writes as many values as the engine has random effects.
  const int room = std::max(nEta5, global_variables.leneta) + 1;
  std::vector<double> out(room, 0.0);
  // The accessor fetches all effects of one subject, and this runs once per cell, keeping just
  // value i. The buffer is cleared each time so that nothing from the previous subject remains.
  // Row names are the subject's position counted from 1, unlike "random", which uses id texts.
  SubjectMatrix(
      d.f, level, written, "eta_shrinkage", cols,
      [&](int j, int i) {
        std::fill(out.begin(), out.end(), 0.0);
        int s = j;
        geteta_shrinkbysub(&s, out.data());
        return out[i];
      },
      [](int j) { return std::to_string(j + 1); });
}

void OutputSplus_stdev(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "sigma");
  const int n = d.c.nError;
  // Every cell: the squared error terms on the diagonal, 0 elsewhere.
  Matrix m("sigma");
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) {
      // The error terms follow the nFixef fixed effects in the parameter vector.
      const double p = args[0] ? args[0][d.c.nFixef + r] : 0.0;
      // Error terms 0.3 and 2 give the cells 0.09, 0, 0, 4.
      m.values.push_back(r == c ? Num("%.15g", p * p) : "0");
    }
  m.nrow = m.ncol = n;
  for (int k = 0; k < n; ++k) m.rowNames.push_back(text_report::ErrorName(k));
  m.colNames = m.rowNames;
  WriteMatrix(d.f, level, written, m);
}

}  // namespace splus_dump

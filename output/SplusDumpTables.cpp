// The S-PLUS dump's data frames of the subjects and observations (the
// per-subject log-likelihood table and the residuals) and the embedded
// model text and column-definition files.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"
#include "output/SplusDump.h"

// One id column of the residuals data frame: level (0..4) of every
// observation's subject.
void print_id_residuals(int level, FILE* f, int nSubjects, const std::vector<int>& counts) {
  splus_dump::DumpText out(f);
  // ID1 opens the data frame and takes no comma; the other four id columns begin with one.
  out.text() += level == 0 ? "\t\t\t  ID" : "\t\t\t, ID";
  fortfmt::AppendInt(out.text(), level + 1);
  out.text() += " = as.character(c(";
  bool first = true;
  // Stops at the shorter of the subject count and the counts list, so counts is not read past its
  // end.
  for (int s = 0; s < nSubjects && s < static_cast<int>(counts.size()); ++s) {
    const std::string id = splus_dump::Quoted(text_report::SubjectIdText(s, level));
    // The id is repeated once per observation so that the column lines up with the observation
    // columns: counts of 2 and 1 give a, a, b. A subject with a count of 0 adds nothing, which is
    // why a flag rather than s and k decides on the comma.
    for (int k = 0; k < counts[s]; ++k) {
      std::string& text = out.text();
      if (!first) text += ", ";
      fortfmt::AppendText(text, id, 4);
      first = false;
    }
  }
  out.text() += "))\n";
}

namespace splus_dump {

namespace {

// Each column is one line.
void Column(FILE* f, const char* name, const std::vector<double>& v, const char* format) {
  // The line can start with a comma because the id columns come before it. The buffer is written
  // out on return, before the next column starts.
  DumpText out(f);
  out.text().append("\t\t\t, ").append(name).append(" = c(");
  for (size_t i = 0; i < v.size(); ++i) {
    std::string& text = out.text();
    if (i) text += ", ";
    AppendNum(text, format, v[i]);
  }
  out.text() += ")\n";
}

void IntColumn(FILE* f, const char* name, const std::vector<int>& v) {
  DumpText out(f);
  out.text().append("\t\t\t, ").append(name).append(" = c(");
  for (size_t i = 0; i < v.size(); ++i) {
    std::string& text = out.text();
    if (i) text += ", ";
    fortfmt::AppendInt(text, v[i], 9);
  }
  out.text() += ")\n";
}

// One embedded file as a character vector of its lines.
void EmbedFile(FILE* f, int level, int pass, int& written, const EmbeddedFile& file) {
  const std::string name = Quoted(file.path);
  // Runs in both passes; the indentation is left to the caller, since the names pass has none.
  Separator(f, written);
  if (pass == kNames) {
    std::fputs(name.c_str(), f);
    return;
  }
  std::fprintf(f, "%s = as.character(c(\n", name.c_str());
  bool first = true;
  for (const std::string& line : file.lines) {
    // The lines were escaped when the file was read, so they get plain quotes here; passing them
    // through Quoted would double the backslashes.
    std::fprintf(f, "%s%s\"%s\"\n", Indent(level + 1), first ? "  " : ", ", line.c_str());
    first = false;
  }
  std::fprintf(f, "%s))\n", Indent(level + 1));
}

}  // namespace

void OutputSplus_LLTable(const Dump& d, int level, int pass, int& written) {
  FILE* f = d.f;
  if (pass == kNames) return NameForm(f, written, "LLTable");
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fputs("\"LLTable\" = data.frame(\n", f);
  {
    // The block ends the buffer's life, and so writes its text, before the LL column is begun.
    DumpText out(f);
    out.text().append(Indent(level + 1)).append("id = as.character(c(");
    for (int j = 0; j < nid5; ++j) {
      std::string& text = out.text();
      text += j ? ", " : " ";
      text += Quoted(text_report::SubjectIdText(j, 4));
    }
    out.text() += "))\n";
  }
  // The accessor writes one value per subject of the engine.
  std::vector<double> ll(std::max(nid5, global_variables.nsub) + 1, 0.0);
  int count = 0;
  // The built-in sampler computes no likelihood: its column is all missing.
  if (iMethod == 100)
    ll.assign(ll.size(), std::numeric_limits<double>::quiet_NaN());
  else
    getllbysub(&count, ll.data());
  {
    DumpText out(f);
    out.text().append(Indent(level + 1)).append(", \"LL\" = c(");
    for (int j = 0; j < nid5; ++j) {
      std::string& text = out.text();
      if (j) text += ", ";
      // The accessor's value is written with its sign reversed: 12.5 becomes -12.5. The sampler's
      // NaN stays NaN and is written as NA.
      AppendNum(text, "%9.8g", -ll[j]);
    }
    out.text() += ")\n";
  }
  std::fputs("\t\t\t) # end of LLTable\n", f);
}

void OutputSplus_Residuals(const Dump& d, int level, int pass, int& written) {
  // This test stands before the pass check so that a bootstrap run leaves out both the value and
  // the name; otherwise the names vector would no longer match the list.
  if (iBootSeed >= 0) return;
  FILE* f = d.f;
  if (pass == kNames) return NameForm(f, written, "residuals");
  const ResidualTable& t = d.c.state->Residuals(d.c.nFixef, d.c.nError);
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fputs("\"residuals\" = data.frame(\n", f);
  // Each id column gets as many entries as the counts add up to, and the columns below need that
  // same length to form one data frame.
  for (int l = 0; l < 5; ++l) print_id_residuals(l, f, nid5, t.counts);
  // IVAR, TAD and DV keep 15 significant digits; the other numeric columns get 6.
  Column(f, "IVAR", t.ivar, "%.15g");
  Column(f, "TAD", t.tad, "%.15g");
  Column(f, "PRED", t.pred, "%9.6g");
  Column(f, "IPRED", t.ipred, "%9.6g");
  Column(f, "DV", t.dv, "%.15g");
  Column(f, "IRES", t.ires, "%9.6g");
  Column(f, "PREDSE", t.predse, "%9.6g");
  Column(f, "Weight", t.weight, "%9.6g");
  Column(f, "IWRES", t.iwres, "%9.6g");
  Column(f, "WRES", t.wres, "%9.6g");
  Column(f, "CWRES", t.cwres, "%9.6g");
  Column(f, "PCWRES", t.pcwres, "%9.6g");
  Column(f, "CdfPCWRES", t.cdfpcwres, "%9.6g");
  Column(f, "CdfDV", t.cdfdv, "%9.6g");
  {
    DumpText out(f);
    out.text() += "\t\t\t, ObsName = as.character(c(";
    for (size_t i = 0; i < t.obsNames.size(); ++i) {
      std::string& text = out.text();
      if (i) text += ", ";
      text += Quoted(t.obsNames[i]);
    }
    out.text() += "))\n";
  }
  IntColumn(f, "WhichDose", t.whichDose);
  IntColumn(f, "WhichReset", t.whichReset);
  std::fputs("\t\t\t) # end of residuals\n", f);
}

std::vector<EmbeddedFile> ReadEmbeddedFiles(const CTarvex& t) {
  std::vector<EmbeddedFile> files;
  // Static storage keeps 16 KB off the stack, but it also means that two threads must not run this
  // function at once.
  static char chunk[16384];
  for (const std::string* path : {&t.sModelTextFile, &t.sColdefsFile1, &t.sColdefsFile2,
                                  &t.sColdefsFile3, &t.sColdefsFile4}) {
    if (path->empty()) continue;
    // Binary mode passes carriage returns through unchanged; the loop below cuts the line at them.
    FILE* in = std::fopen(path->c_str(), "rb");
    if (!in) continue;
    EmbeddedFile file{*path, {}};
    // fgets takes at most 16,383 characters, so a line of 20,000 becomes two elements of 16,383
    // and 3,617. A blank line becomes an empty string and keeps its place.
    while (std::fgets(chunk, sizeof chunk, in)) {
      std::string text;
      for (const char* p = chunk; *p && *p != '\n' && *p != '\r'; ++p) {
        // Single quotes need no backslash, because EmbedFile puts the line in double quotes.
        if (*p == '"' || *p == '\\') text += '\\';
        text += *p;
      }
      file.lines.push_back(std::move(text));
    }
    std::fclose(in);
    files.push_back(std::move(file));
  }
  return files;
}

// Both passes walk the list read beforehand, so names and values agree in number and order even if
// a file changes on disk meanwhile.
void OutputSplus_EmbeddedFiles(const Dump& d, int level, int pass, int& written) {
  for (const EmbeddedFile& file : d.embedded) {
    if (pass == kValues) std::fputs(Indent(level), d.f);
    EmbedFile(d.f, level, pass, written, file);
  }
}

}  // namespace splus_dump

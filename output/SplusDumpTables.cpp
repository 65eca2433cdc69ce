// The S-PLUS dump's data frames of the subjects and observations (the
// per-subject log-likelihood table and the residuals) and the embedded
// model text and column-definition files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "output/SplusDump.h"

// One id column of the residuals data frame: level (0..4) of every
// observation's subject.
void print_id_residuals(int level, FILE* f, int nSubjects, const std::vector<int>& counts) {
  std::fprintf(f, "\t\t\t%s ID%d = as.character(c(", level == 0 ? " " : ",", level + 1);
  bool first = true;
  for (int s = 0; s < nSubjects && s < static_cast<int>(counts.size()); ++s) {
    const std::string id = splus_dump::Quoted(text_report::SubjectIdText(s, level));
    for (int k = 0; k < counts[s]; ++k) {
      std::fprintf(f, "%s%4s", first ? "" : ", ", id.c_str());
      first = false;
    }
  }
  std::fputs("))\n", f);
}

namespace splus_dump {

namespace {

void Column(FILE* f, const char* name, const std::vector<double>& v, const char* format) {
  std::fprintf(f, "\t\t\t, %s = c(", name);
  for (size_t i = 0; i < v.size(); ++i)
    std::fprintf(f, "%s%s", i ? ", " : "", Num(format, v[i]).c_str());
  std::fputs(")\n", f);
}

void IntColumn(FILE* f, const char* name, const std::vector<int>& v) {
  std::fprintf(f, "\t\t\t, %s = c(", name);
  for (size_t i = 0; i < v.size(); ++i) std::fprintf(f, "%s%9d", i ? ", " : "", v[i]);
  std::fputs(")\n", f);
}

// One embedded file as a character vector of its lines (none when it can no
// longer be read).
void EmbedFile(FILE* f, int level, int pass, int& written, const std::string& path) {
  const std::string name = Quoted(path);
  Separator(f, written);
  if (pass == kNames) {
    std::fputs(name.c_str(), f);
    return;
  }
  std::fprintf(f, "%s = as.character(c(\n", name.c_str());
  FILE* in = std::fopen(path.c_str(), "rb");
  static char chunk[16384];
  std::string text;
  bool first = true;
  while (in && std::fgets(chunk, sizeof chunk, in)) {
    text.clear();
    for (const char* p = chunk; *p && *p != '\n' && *p != '\r'; ++p) {
      if (*p == '"' || *p == '\\') text += '\\';
      text += *p;
    }
    std::fprintf(f, "%s%s\"%s\"\n", Indent(level + 1), first ? "  " : ", ", text.c_str());
    first = false;
  }
  std::fprintf(f, "%s))\n", Indent(level + 1));
  if (in) std::fclose(in);
}

}  // namespace

void OutputSplus_LLTable(const Dump& d, int level, int pass, int& written) {
  FILE* f = d.f;
  if (pass == kNames) return NameForm(f, written, "LLTable");
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fputs("\"LLTable\" = data.frame(\n", f);
  std::fprintf(f, "%sid = as.character(c(", Indent(level + 1));
  for (int j = 0; j < nid5; ++j)
    std::fprintf(f, "%s %s", j ? "," : "", Quoted(text_report::SubjectIdText(j, 4)).c_str());
  std::fputs("))\n", f);
  // The accessor writes one value per subject of the engine.
  std::vector<double> ll(std::max(nid5, global_variables.nsub) + 1, 0.0);
  int count = 0;
  getllbysub(&count, ll.data());
  std::fprintf(f, "%s, \"LL\" = c(", Indent(level + 1));
  for (int j = 0; j < nid5; ++j)
    std::fprintf(f, "%s%s", j ? ", " : "", Num("%9.8g", -ll[j]).c_str());
  std::fputs(")\n", f);
  std::fputs("\t\t\t) # end of LLTable\n", f);
}

void OutputSplus_Residuals(const Dump& d, int level, int pass, int& written) {
  if (iBootSeed >= 0) return;
  FILE* f = d.f;
  if (pass == kNames) return NameForm(f, written, "residuals");
  std::vector<int> counts, whichDose, whichReset;
  std::vector<double> ivar, tad, pred, ipred, dv, ires, predse, weight, iwres,
      wres, cwres, pcwres, cdfpcwres, cdfdv;
  std::vector<std::string> obsNames;
  d.c.state->GetResidualsData(d.c.nFixef, d.c.nRanef5, d.c.nError, counts, ivar, tad,
                              pred, ipred, dv, ires, predse, weight, iwres, wres, cwres,
                              pcwres, cdfpcwres, cdfdv, obsNames, whichDose, whichReset);
  // IRES is computed here from the printed columns' sources.
  ires.assign(dv.size(), 0.0);
  for (size_t i = 0; i < dv.size() && i < ipred.size(); ++i) ires[i] = dv[i] - ipred[i];

  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fputs("\"residuals\" = data.frame(\n", f);
  for (int l = 0; l < 5; ++l) print_id_residuals(l, f, nid5, counts);
  Column(f, "IVAR", ivar, "%.15g");
  Column(f, "TAD", tad, "%.15g");
  Column(f, "PRED", pred, "%9.6g");
  Column(f, "IPRED", ipred, "%9.6g");
  Column(f, "DV", dv, "%.15g");
  Column(f, "IRES", ires, "%9.6g");
  Column(f, "PREDSE", predse, "%9.6g");
  Column(f, "Weight", weight, "%9.6g");
  Column(f, "IWRES", iwres, "%9.6g");
  Column(f, "WRES", wres, "%9.6g");
  Column(f, "CWRES", cwres, "%9.6g");
  Column(f, "PCWRES", pcwres, "%9.6g");
  Column(f, "CdfPCWRES", cdfpcwres, "%9.6g");
  Column(f, "CdfDV", cdfdv, "%9.6g");
  std::fputs("\t\t\t, ObsName = as.character(c(", f);
  for (size_t i = 0; i < obsNames.size(); ++i)
    std::fprintf(f, "%s%s", i ? ", " : "", Quoted(obsNames[i]).c_str());
  std::fputs("))\n", f);
  IntColumn(f, "WhichDose", whichDose);
  IntColumn(f, "WhichReset", whichReset);
  std::fputs("\t\t\t) # end of residuals\n", f);
}

std::vector<std::string> ReadableEmbeddedFiles(const CTarvex& t) {
  std::vector<std::string> files;
  for (const std::string* path : {&t.sModelTextFile, &t.sColdefsFile1, &t.sColdefsFile2,
                                  &t.sColdefsFile3, &t.sColdefsFile4}) {
    if (path->empty()) continue;
    if (FILE* in = std::fopen(path->c_str(), "rb")) {
      std::fclose(in);
      files.push_back(*path);
    }
  }
  return files;
}

void OutputSplus_EmbeddedFiles(const Dump& d, int level, int pass, int& written) {
  for (const std::string& path : d.embedded) {
    if (pass == kValues) std::fputs(Indent(level), d.f);
    EmbedFile(d.f, level, pass, written, path);
  }
}

}  // namespace splus_dump

// The text report's per-subject parts: the id and random-effect lines, the
// bootstrap index set, the residual table, "IdEta.txt" written with the
// report, and a bootstrap replicate's "BootSubj.csv".
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "eval/EventStream.h"
#include "eval/Interp.h"
#include "ode/FortranFormat.h"
#include "output/TextReportParts.h"

namespace text_report {

namespace {

// Writes what the report and its companion files say about each subject, and the residual table.
// WriteSubjects walks the id records of the event stream, points args at the matching rows of the
// parameter vector and collects the level-5 effects by subject number. WriteIdEta reads that
// collection with the same indexing, so the walk has to come first. In a bootstrap run the effects
// are still collected, but the id and effect lines and the residual table are not printed.
const char* const kIdFormats[5] = {
    "id1 = \"%s\"\n", "    id2 = \"%s\"\n", "        id3 = \"%s\"\n",
    "            id4 = \"%s\"\n", "                id5 = \"%s\"\n"};

}  // namespace

void WriteSubjects(FILE* f, const Context& c, std::vector<double>& etas) {
  // Filled with zeros so that a subject the walk does not reach reads as 0.
  etas.assign(c.state->GetParamCount() > 0 ? c.state->GetParamCount() : 0, 0.0);
  iSubj = 0;
  const unsigned char* p = c.state->stream1.byteBuf;
  if (!p || !args[0]) return;
  // The random-effect rows follow the fixed effects and error terms, one row
  // per id record of a level with random effects, in stream order.
  double* cursor = args[0] + c.N;
  double* const end = args[0] + c.state->GetParamCount();
  const int rowSize[6] = {0, nEta1, nEta2, nEta3, nEta4, nEta5};
  const bool boot = iBootSeed >= 0;
  int level = 0;
  // The opcode of an id record is also its level. The first record must be level 1, and a later
  // one may go at most one level deeper than its predecessor; after a level-5 record, a 3 is
  // accepted and starts a new id3 under the same id1 and id2.
  while (OpIsIdRecord(*p) && *p <= (level == 0 ? 1 : level + 1)) {
    level = *p;
    // iSubj counts the subjects completed so far, so it is already the number of the subject that
    // these outer id records introduce.
    if (!boot)
      std::fprintf(f, kIdFormats[level - 1], SubjectIdText(iSubj, level - 1).c_str());
    p += kIdRecordSize;
    // Tested before args[level] is set, so that it never points to a row running past the end of
    // the vector.
    if (cursor + rowSize[level] > end) break;  // the vector holds no more rows
    args[level] = cursor;
    cursor += rowSize[level];
    // Only a level-5 record completes a subject; after an outer level the next id record follows
    // at once.
    if (level < 5) continue;
    if (!boot)
      for (int k = 0; k < nEta5; ++k)
        std::fprintf(f, "                    eta5[%d] = %g\n", k, args[5][k]);
    // With two effects per subject, subject 3 fills entries 6 and 7.
    const size_t at = static_cast<size_t>(nEta5) * iSubj;
    for (int k = 0; k < nEta5 && at + k < etas.size(); ++k) etas[at + k] = args[5][k];
    ++iSubj;
    // Moves p past the subject's events, so that the loop test looks at the next id record.
    ScanOneSubject(&p);
  }
}

void WriteBootstrapIndex(FILE* f, const Context& c) {
  std::fputs("# Bootstrap index set (1st subject is subject 0) =", f);
  for (int s = 0; s < c.state->nSubjCounted; ++s) {
    // A subject without a record is shown as 0, which keeps one entry per counted subject.
    const double index = subjects && s < nSubjectRecords ? subjects[s].index : 0;
    std::fprintf(f, " %.15g", index);
  }
  std::fputs("\n", f);
}

void WriteBootSubj(const Context& c) {
  const char* const path = "BootSubj.csv";
  // Later bootstrap replicates in the same directory append their subjects.
  struct stat st;
  // Asked before the ResultFile is constructed, so the answer concerns a file left by an earlier
  // replicate; the header line is then not repeated.
  const bool existed = ::stat(path, &st) == 0;
  ResultFile out(path, ResultFile::StagedAppend);
  FILE* f = out.fp();
  if (!existed) {
    std::fputs("\"Samp\",\"Try\",\"Id1\",\"Id2\",\"Id3\",\"Id4\",\"Id5\"\n", f);
    out.Flush();
  }
  for (int s = 0; s < c.state->nSubjCounted; ++s) {
    std::fprintf(f, "%d,%d", iBootSamp, iBootTry);
    for (int l = 0; l < 5; ++l)
      std::fprintf(f, ",%s", CsvQuoted(SubjectIdText(s, l)).c_str());
    std::fputs("\n", f);
    out.Flush();
  }
  out.Close();
}

// Writes one line per subject and effect, and 0 where etas has no entry. When nEta5 is 0 the file
// is still produced, without any lines.
void WriteIdEta(const Context& c, const std::vector<double>& etas) {
  ResultFile out("IdEta.txt", ResultFile::Staged);
  FILE* f = out.fp();
  for (int s = 0; s < c.state->nSubjCounted; ++s) {
    // Escaped as the reader of the file (output/SixStringRecord.h) expects.
    std::string ids[5];
    for (int l = 0; l < 5; ++l) ids[l] = EscapeQuoted(SubjectIdText(s, l));
    for (int k = 0; k < nEta5; ++k) {
      const size_t at = static_cast<size_t>(s) * nEta5 + k;
      std::fprintf(f, "\"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", %.15g \n",
                   ids[0].c_str(), ids[1].c_str(), ids[2].c_str(), ids[3].c_str(),
                   ids[4].c_str(), Ranef5Name(k).c_str(),
                   at < etas.size() ? etas[at] : 0.0);
      out.Flush();
    }
  }
  out.Close();
}

}  // namespace text_report

void CTarvex::OutputEstimatesResiduals(FILE* report, int nFixef, int /*nRanef5*/,
                                       int nError) const {
  using namespace text_report;
  if (iBootSeed >= 0) return;
  const ResidualTable& t = Residuals(nFixef, nError);
  const std::vector<int>& counts = t.counts;
  const std::vector<double>&ivar = t.ivar, &tad = t.tad, &pred = t.pred, &ipred = t.ipred;
  const std::vector<double>&dv = t.dv, &ires = t.ires, &predse = t.predse, &weight = t.weight;
  const std::vector<double>&iwres = t.iwres, &wres = t.wres, &cwres = t.cwres;
  const std::vector<double>&pcwres = t.pcwres, &cdfpcwres = t.cdfpcwres, &cdfdv = t.cdfdv;
  const std::vector<std::string>& obsNames = t.obsNames;
  const std::vector<int>&whichDose = t.whichDose, &whichReset = t.whichReset;

  std::fputs("residuals\n", report);
  for (const char* h : {"ID1", "ID2", "ID3", "ID4", "ID5"})
    std::fprintf(report, " %4s", h);
  // The row loop below must append its fields in this same order: fourteen numbers, then the name,
  // the dose and the reset.
  for (const char* h : {"IVAR", "TAD", "PRED", "IPRED", "DV", "IRES", "PREDSE",
                        "Weight", "IWRES", "WRES", "CWRES", "PCWRES",
                        "CdfPCWRES", "CdfDV", "ObsName", "WhichDose",
                        "WhichReset"})
    std::fprintf(report, "\t%9s", h);
  std::fputs("\n", report);

  // One line per observation, gathered and written at once.
  using fortfmt::AppendC;
  using fortfmt::AppendInt;
  std::string line;
  size_t j = 0;  // running observation number
  // The residual arrays run on through all subjects without a break: with counts 3 and 2, the
  // second subject owns entries 3 and 4. The test on j ends the rows if the counts promise more
  // than the arrays hold.
  for (int s = 0; s < nid5 && s < static_cast<int>(counts.size()); ++s) {
    // The id fields are built once per subject and copied to the head of each of its lines.
    std::string ids;
    for (int l = 0; l < 5; ++l) {
      ids += ' ';
      fortfmt::AppendText(ids, "\"" + SubjectIdText(s, l) + "\"", 4);
    }
    for (int k = 0; k < counts[s] && j < ivar.size(); ++k, ++j) {
      line = ids;
      // IVAR, TAD and DV keep 15 significant digits, the other real-valued columns 6.
      for (double v : {ivar[j], tad[j]}) AppendC(line += '\t', "%.15g", v);
      for (double v : {pred[j], ipred[j]}) AppendC(line += '\t', "%9.6g", v);
      AppendC(line += '\t', "%.15g", dv[j]);
      for (double v : {ires[j], predse[j], weight[j], iwres[j], wres[j], cwres[j],
                       pcwres[j], cdfpcwres[j], cdfdv[j]})
        AppendC(line += '\t', "%9.6g", v);
      // The units go inside the quotes directly after the name, as in "Conc(mg/L)", so both stay
      // one field.
      const std::string units = SimplifiedUnits(obsNames[j]);
      line.append("\t\"").append(obsNames[j]);
      if (!units.empty()) line.append("(").append(units).append(")");
      line += '"';
      AppendInt(line += '\t', whichDose[j], 9);
      AppendInt(line += '\t', whichReset[j], 9);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), report);
    }
  }
  // PREDSE is given as missing when it is not finite.
  ExplainNonFiniteResiduals(sOutFile, counts,
                            {{"PRED", &pred}, {"IPRED", &ipred}, {"Weight", &weight},
                             {"IWRES", &iwres}, {"WRES", &wres}, {"CWRES", &cwres},
                             {"PCWRES", &pcwres}, {"CdfPCWRES", &cdfpcwres},
                             {"CdfDV", &cdfdv}});
}

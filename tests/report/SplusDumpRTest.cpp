// The S-PLUS dump as R reads it, and the posthoc tables it embeds (written
// by the user-table writer itself). The posthoc structure tests run always;
// the R test runs when Rscript is installed: R sources the dump, and its
// object must hold the text report's numbers and the ids (one holding a
// double quote, a comma and a backslash) unchanged, also as R reads them
// back from "IdEta.txt".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "output/SplusDump.h"
#include "tests/report/SplusDumpFixture.h"

namespace {

using report_test::FittedRun;
using report_test::Lines;
using report_test::ReadText;

const char* const kOddId = "A\"1,\\x";  // A"1,\x

// A posthoc table as a person might edit one: blanks in the header, an
// empty line, a short row, a field that is no number, a field beyond the
// header.
const char* const kLoosePosthoc =
    "# repl, id1 , id2,id3,id4,id5,  time , CL\n"
    "1,\"\",\"\",\"\",\"\",\"A\"\"1,\\x\",0.5,2.5\n"
    "\n"
    "1,\"\",\"\",\"\",\"\",\"B2\",1\r\n"
    "1,\"\",\"\",\"\",\"\",\"B2\",x,3,99\n";

class SplusDumpR : public FittedRun {
 protected:
  // The tables posthoc.csv, other.csv (not embedded) and posthoc_eta.txt
  // (no file). posthoc.csv is written by the user-table writer itself: V at
  // the listed times 0.5 and 1 of every subject.
  void AddTables() {
    for (const char* name : {"posthoc.csv", "other.csv", "posthoc_eta.txt"}) {
      auto t = std::make_shared<CColumnMappingTable>();
      t->sFileName = name;
      tarvex.rd1.colmaps.push_back(t);
      ++added;
    }
    CColumnMappingTable& t =
        static_cast<CColumnMappingTable&>(*tarvex.rd1.colmaps[tarvex.rd1.colmaps.size() - 3]);
    t.varNames = {"V"};
    t.times = {0.5, 1};
    t.OpenFile();
    tarvex.OutputTable(t, 0, 1);
    t.CloseFile();
    std::ofstream("other.csv") << "# repl,id1,id2,id3,id4,id5,x\n";
  }
  // The V column of posthoc.csv as the file holds it (the last field of
  // each row).
  static std::vector<std::string> PosthocV() {
    std::vector<std::string> v;
    for (const std::string& line : Lines(ReadText("posthoc.csv")))
      if (line[0] != '#') v.push_back(line.substr(line.rfind(',') + 1));
    return v;
  }
  void TearDown() override {
    for (; added > 0; --added) tarvex.rd1.colmaps.pop_back();
    FittedRun::TearDown();
  }
  int added = 0;
};

TEST_F(SplusDumpR, PosthocTablesBecomeDataFrames) {
  // The odd id (a double quote, a comma and a backslash) as the table
  // writer quotes it and as the dump's reader must read it back.
  Fitted(kOddId, "B2");
  AddTables();
  const std::vector<std::string> v = PosthocV();
  ASSERT_EQ(v.size(), 4u) << ReadText("posthoc.csv");
  EXPECT_NE(ReadText("posthoc.csv").find(",\"A\"\"1,\\x\",0.5,"), std::string::npos);
  Dump();
  const std::string text = ReadText("dmp.txt");
  EXPECT_NE(text.find("\t\t, \"posthoc\" = data.frame(\n"
                      "\t\t\t  ID1 = as.character(c(\"\", \"\", \"\", \"\"))\n"
                      "\t\t\t, ID2 = as.character(c(\"\", \"\", \"\", \"\"))\n"
                      "\t\t\t, ID3 = as.character(c(\"\", \"\", \"\", \"\"))\n"
                      "\t\t\t, ID4 = as.character(c(\"\", \"\", \"\", \"\"))\n"
                      "\t\t\t, ID5 = as.character(c(\"A\\\"1,\\\\x\", \"A\\\"1,\\\\x\", "
                      "\"B2\", \"B2\"))\n"
                      "\t\t\t, \"time\" = c(0.5, 1, 0.5, 1)\n"
                      "\t\t\t, \"V\" = c(" + v[0] + ", " + v[1] + ", " + v[2] + ", " + v[3] + ")\n"
                      "\t\t\t) # end of posthoc\n"
                      "\t\t, \"posthoc_eta\" = data.frame(\n"
                      "\t\t\t  ID1 = as.character(c())\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\"other\""), std::string::npos);
  const std::string names = text.substr(text.find("\t, names = c("));
  EXPECT_NE(names.find(", \"residuals\", \"posthoc\", \"posthoc_eta\")"), std::string::npos);
}

TEST_F(SplusDumpR, PosthocReaderToleratesLooseFiles) {
  Fitted("A1", "B2");
  AddTables();
  std::ofstream("posthoc.csv", std::ios::binary) << kLoosePosthoc;
  Dump();
  const std::string text = ReadText("dmp.txt");
  EXPECT_NE(text.find("\t\t\t, ID5 = as.character(c(\"A\\\"1,\\\\x\", \"B2\", \"B2\"))\n"
                      "\t\t\t, \"time\" = c(0.5, 1, NA)\n"
                      "\t\t\t, \"CL\" = c(2.5, NA, 3)\n"
                      "\t\t\t) # end of posthoc\n"),
            std::string::npos)
      << text;
}

// key=value lines written by the R script.
std::map<std::string, std::string> ReadKeys(const std::string& path) {
  std::map<std::string, std::string> keys;
  for (const std::string& line : Lines(ReadText(path))) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
  return s;
}

// The lower triangle of a section of the text report (the lines after the
// header line that starts with word), as a full symmetric matrix in column
// order, each value reformatted.
std::string ReportMatrix(const std::vector<std::string>& lines, const std::string& word,
                         int n, const char* format) {
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(word, 0) != 0) ++at;
  std::vector<double> m(n * n, 0.0);
  for (int r = 0; r < n && at + 1 + r < lines.size(); ++r) {
    std::stringstream s(lines[at + 1 + r]);
    for (int c = 0; c <= r; ++c) s >> m[r + c * n], m[c + r * n] = m[r + c * n];
  }
  std::vector<std::string> out;
  for (double v : m) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    out.push_back(b);
  }
  return Join(out);
}

const char* const kScript = R"R(
source("dmp.txt")
x <- get("dmp.txt")
o <- file("r_out.txt", "w")
put <- function(k, v) writeLines(paste0(k, "=", paste(v, collapse = "|")), o, useBytes = TRUE)
put("class", class(x))
put("names", names(x))
put("fixed", sprintf("%.15g", x$coefficients$fixed))
put("fixedNames", names(x$coefficients$fixed))
put("logLik", sprintf("%g", x$logLik))
put("omega", sprintf("%.8g", x$omega))
put("varFix", sprintf("%.15g", x$varFix))
put("random", rownames(x$coefficients$random$Subject))
put("LLTable", as.character(x$LLTable$id))
put("residualIds", unique(as.character(x$residuals$ID5)))
put("nResiduals", nrow(x$residuals))
ie <- lapply(readLines("IdEta.txt"), function(s) eval(parse(text = paste0("list(", s, ")"))))
put("IdEta", unique(sapply(ie, function(r) r[[5]])))
p <- x$posthoc
put("posthocNames", names(p))
put("posthocId", as.character(p$ID5))
put("posthocTime", as.character(p$time))
put("posthocV", sprintf("%.15g", p$V))
put("model", x[["model.txt"]])
close(o)
)R";

TEST_F(SplusDumpR, RBuildsTheObjectWithTheReportsNumbers) {
  if (!report_test::HaveR()) GTEST_SKIP() << "R is not installed";
  Fitted(kOddId, "B2");
  AddTables();
  tarvex.sModelTextFile = "model.txt";
  std::ofstream("model.txt") << "test() {\n  x = \"q\" # \\ \n}\n";
  TarvexOptimization writer(tarvex, tarvex);
  writer.OutputEstimates(7, 4, 1, tables);
  Dump();
  std::ofstream("check.R") << kScript;
  ASSERT_EQ(std::system("Rscript --vanilla check.R > r_log.txt 2>&1"), 0)
      << ReadText("r_log.txt");
  std::map<std::string, std::string> r = ReadKeys("r_out.txt");

  EXPECT_EQ(r["class"], "tarvex");
  EXPECT_EQ(r["names"],
            "coefficients|logLik|nObs|nSubj|nParm|returnCode|omega|eta|eta_shrinkage|"
            "sigma|method|stderrSecondary|varFix|omegaSE|Covariance|Correlation|Inverse|"
            "LLTable|residuals|posthoc|posthoc_eta|model.txt");

  // The report's numbers to its printed digits.
  const std::vector<std::string> report = Lines(ReadText("out.txt"));
  std::vector<std::string> fixed;
  double ll = 0;
  for (const std::string& line : report) {
    if (line.rfind("\ttheta[", 0) == 0)
      fixed.push_back(line.substr(line.find("= ") + 2, line.find(" \t#") - line.find("= ") - 2));
    if (line.rfind("LogLikelihood =", 0) == 0) ll = std::stod(line.substr(15));
  }
  ASSERT_EQ(fixed.size(), 8u);
  EXPECT_EQ(r["fixed"], Join(fixed));
  EXPECT_EQ(r["fixedNames"], "CMultStdev|tvVmax|tvKm|tvV|tvKa|K12|K21|CEps");
  char b[64];
  std::snprintf(b, sizeof b, "%g", ll);
  EXPECT_EQ(r["logLik"], b);
  EXPECT_EQ(r["omega"], ReportMatrix(report, "omega5   #", 4, "%.8g"));
  EXPECT_EQ(r["varFix"], ReportMatrix(report, "varFix", 8, "%.15g"));

  // The odd id, unchanged wherever it travels.
  const std::string ids = std::string(kOddId) + "|B2";
  EXPECT_EQ(r["random"], ids);
  EXPECT_EQ(r["LLTable"], ids);
  EXPECT_EQ(r["residualIds"], ids);
  EXPECT_EQ(r["nResiduals"], "12");
  EXPECT_EQ(r["IdEta"], ids);

  EXPECT_EQ(r["posthocNames"], "ID1|ID2|ID3|ID4|ID5|time|V");
  EXPECT_EQ(r["posthocId"], std::string(kOddId) + "|" + kOddId + "|B2|B2");
  EXPECT_EQ(r["posthocTime"], "0.5|1|0.5|1");
  EXPECT_EQ(r["posthocV"], Join(PosthocV()));
  EXPECT_EQ(r["model"], "test() {|  x = \"q\" # \\ |}");
  tarvex.sModelTextFile = "./test.mdl";
}

}  // namespace

namespace {

TEST_F(SplusDumpR, RReadsADumpWithoutRandomEffectsAndManySubjects) {
  if (!report_test::HaveR()) GTEST_SKIP() << "R is not installed";
  Fitted("A1", "B2");
  nEta5 = 0;
  nid5 = 11;  // more subjects than the id table: empty ids, row names wrap
  iBootSeed = 1;  // no residuals for subjects without records
  Dump();
  nid5 = 2;
  const std::string text = ReadText("dmp.txt");
  EXPECT_NE(text.find(", \"\", \"\"\n\t\t\t\t\t  , \"\"))"), std::string::npos) << text;
  std::ofstream("check.R") << "source('dmp.txt'); x <- get('dmp.txt')\n"
                              "o <- file('r_out.txt', 'w')\n"
                              "writeLines(paste(dim(x$omega), dim(x$eta),\n"
                              "  dim(x$coefficients$random$Subject), dim(x$eta_shrinkage$Subject)), o)\n"
                              "close(o)\n";
  ASSERT_EQ(std::system("Rscript --vanilla check.R > r_log.txt 2>&1"), 0)
      << ReadText("r_log.txt");
  EXPECT_EQ(ReadText("r_out.txt"), "0 0 11 11\n0 4 0 0\n");
}

}  // namespace

// Subject ids read as the data write them: oralwt's data set under ids that
// a key truncated to 32 bits, or to the integer part of a number, once mixed
// up (ids from 2147483647 up made one subject under /sort; 0.001 to 0.060,
// or 3000000001 and 3000000002, paired the doses of /d2 and the weights of
// /d4 with other subjects) fits as under the ids it was written with: in one
// file or split into the data sets of /d2 (doses) and /d4 (weights), in file
// order, or with every row reversed and /sort.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

typedef std::vector<std::string> Fields;  // ID, TIME, DOSE, WT, CONC, MDV

// The files of one layout: column definitions and data per data set (the
// second and third empty in one file).
struct Layout {
  std::string cols1, data1, cols2, data2, cols4, data4;
};

std::string Row(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& c : cells) line += (line.empty() ? "" : ", ") + c;
  return line + "\n";
}

// The data set of one file, with the model's column definitions.
Layout OneFile(const std::vector<Fields>& rows) {
  Layout l;
  l.cols1 = ReadAll(ModelFile("cols.txt"));
  l.data1 = "## ID, TIME, DOSE, WT, CONC, MDV\n";
  for (const Fields& f : rows) l.data1 += Row(f);
  return l;
}

// The samples in the main data set, the doses in that of /d2 and each
// subject's weight, once, in that of /d4 (its first row's).
Layout ThreeFiles(const std::vector<Fields>& rows) {
  Layout l;
  l.cols1 = "id(ID)\ntime(TIME)\nobs(CObs = CONC)\n";
  l.cols2 = "id(ID)\ntime(TIME)\ndose(Aa = DOSE)\n";
  l.cols4 = "id(ID)\ncovr(WT = WT)\n";
  l.data1 = "## ID, TIME, CONC\n";
  l.data2 = "## ID, TIME, DOSE\n";
  l.data4 = "## ID, WT\n";
  std::string last;
  for (const Fields& f : rows) {
    if (f[5] == "0") l.data1 += Row({f[0], f[1], f[4]});
    if (f[2] != ".") l.data2 += Row({f[0], f[1], f[2]});
    if (f[0] != last) l.data4 += Row({f[0], f[3]});
    last = f[0];
  }
  return l;
}

struct Fit {
  int status = -1;
  std::string report, err;
};

Fit RunLayout(const Layout& l, const std::string& options) {
  datatest::TempDir dir;
  std::string files = " cols1.txt data1.csv out.txt";
  dir.Write("cols1.txt", l.cols1);
  dir.Write("data1.csv", l.data1);
  if (!l.cols2.empty()) {
    dir.Write("cols2.txt", l.cols2);
    dir.Write("data2.csv", l.data2);
    dir.Write("cols4.txt", l.cols4);
    dir.Write("data4.csv", l.data4);
    files = " /d2 cols2.txt data2.csv /d4 cols4.txt data4.csv" + files;
  }
  const childprocess::Outcome o = childprocess::RunShell(
      dir.path(), "'" TARVEX_MODEL_EXE "' /m 3 /n 0 " + options + files);
  return Fit{o.status, ReadAll(dir.Path("out.txt")), o.err};
}

std::string ReportLine(const std::string& report, const std::string& key) {
  const size_t at = report.find(key);
  return at == std::string::npos ? "" : report.substr(at, report.find('\n', at) - at);
}

TEST(SubjectIdsOralwt, EveryIdAsWrittenUnderSortAndTheDataSetsOfD2AndD4) {
  const std::vector<Fields> data = DataRowFields();
  ASSERT_EQ(data.size(), 660u);
  const Fit given = RunLayout(OneFile(data), "");
  ASSERT_EQ(given.status, 0) << given.err;
  const std::string logLik = ReportLine(given.report, "LogLikelihood =");
  ASSERT_FALSE(logLik.empty());
  ASSERT_EQ(ReportLine(given.report, "NSub ="), "NSub = 60");

  // The subjects keep their order (1 to 60) in every spelling.
  const struct {
    const char* what;
    std::function<std::string(int)> id;
  } spellings[] = {
      {"past 2**31", [](int n) { return std::to_string(3000000000LL + n); }},
      {"across 2147483647", [](int n) { return std::to_string(2147483620LL + n); }},
      {"decimals below 1", [](int n) {
         std::string digits = std::to_string(n);
         return "0." + std::string(3 - digits.size(), '0') + digits;
       }},
  };
  const struct {
    const char* what;
    Layout (*make)(const std::vector<Fields>&);
    bool reversed;  // every row in reverse order, read with /sort
  } layouts[] = {{"one file", OneFile, false},
                 {"one file, rows reversed", OneFile, true},
                 {"three files", ThreeFiles, false},
                 {"three files, rows reversed", ThreeFiles, true}};
  for (const auto& s : spellings) {
    std::vector<Fields> rows = data;
    for (Fields& f : rows) f[0] = s.id(std::stoi(f[0]));
    for (const auto& l : layouts) {
      SCOPED_TRACE(std::string(s.what) + ", " + l.what);
      std::vector<Fields> ordered = rows;
      if (l.reversed) std::reverse(ordered.begin(), ordered.end());
      const Fit fit = RunLayout(l.make(ordered), l.reversed ? "/sort" : "");
      ASSERT_EQ(fit.status, 0) << fit.err;
      EXPECT_EQ(ReportLine(fit.report, "NSub ="), "NSub = 60");
      EXPECT_EQ(ReportLine(fit.report, "LogLikelihood ="), logLik);
      EXPECT_EQ(fit.err.find("Warning"), std::string::npos) << fit.err;
    }
  }
}

}  // namespace

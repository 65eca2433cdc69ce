// Bootstrap replicates of phenobarb through the model's executable: the
// counts of a replicate are those of the subjects drawn (recounted here from
// data.csv and BootSubj.csv), and replicates run at once in one folder keep
// every row of BootSubj.csv and the three bootstrap records, one replicate's
// rows at the same place in each.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Observations per subject id of the model's data.csv: rows whose CONC
// (the fourth column) is not ".".
std::map<std::string, int> ObservationsById() {
  std::map<std::string, int> counts;
  for (const std::string& line : SplitLines(testtext::ReadAll(ModelFile("data.csv")))) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream row(line);
    std::string cell;
    while (std::getline(row, cell, ',')) {
      const size_t a = cell.find_first_not_of(' ');
      cells.push_back(a == std::string::npos ? "" : cell.substr(a));
    }
    if (cells.size() == 4 && cells[3] != ".") ++counts[cells[0]];
  }
  return counts;
}

// One replicate's lines of BootSubj.csv: its sample number and the ids drawn.
struct DrawnSet {
  int samp = 0;
  std::vector<std::string> ids;
};

// The blocks of BootSubj.csv in file order (a block: consecutive lines of one
// sample number); header lines are counted.
std::vector<DrawnSet> DrawnSets(const std::string& text, int* headers) {
  std::vector<DrawnSet> sets;
  *headers = 0;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("\"Samp\"", 0) == 0) {
      ++*headers;
      continue;
    }
    const int samp = std::atoi(line.c_str());
    const size_t q = line.rfind(",\"");
    const std::string id = line.substr(q + 2, line.size() - q - 3);
    if (sets.empty() || sets.back().samp != samp) sets.push_back({samp, {}});
    sets.back().ids.push_back(id);
  }
  return sets;
}

// The records of out.bin.txt, as (LL, NObs, NSub); the byte count that the
// same records take in out.bin.
struct Record {
  double ll;
  int nObs, nSub;
};
std::vector<Record> Records(const std::string& text, size_t* binaryBytes) {
  std::istringstream in(text);
  std::vector<Record> records;
  *binaryBytes = 0;
  int mark = 0;
  while (in >> mark) {
    EXPECT_EQ(mark, 9875);
    Record r{};
    int nPack = 0, nFE = 0, nSec = 0, nEta = 0;
    double skip = 0;
    in >> r.ll >> nPack >> r.nObs >> r.nSub >> nFE;
    for (int i = 0; i < nFE; ++i) in >> skip;
    in >> nSec;
    for (int i = 0; i < nSec; ++i) in >> skip;
    in >> nEta;
    const int tri = nEta * (nEta + 1) / 2;
    for (int i = 0; i < tri; ++i) in >> skip;
    if (!in) break;
    records.push_back(r);
    *binaryBytes += 4 * 7 + 8 * (1 + nFE + nSec + tri);  // 7 ints, the doubles
  }
  return records;
}

int DrawnObservations(const DrawnSet& set, const std::map<std::string, int>& obs) {
  int n = 0;
  for (const std::string& id : set.ids) n += obs.count(id) ? obs.at(id) : 0;
  return n;
}

// Seed 41 draws 59 subjects that hold 141 of the data's 155 observations:
// the report, the dump and the record give the drawn set's counts.
TEST(BootstrapPhenobarb, ReplicateCountsAreThoseOfTheSubjectsDrawn) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/boot 41 /n 0");
  ASSERT_EQ(r.status, 0) << r.err;
  int headers = 0;
  const std::vector<DrawnSet> sets =
      DrawnSets(testtext::ReadAll(dir.Path("BootSubj.csv")), &headers);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].ids.size(), 59u);
  const int drawn = DrawnObservations(sets[0], ObservationsById());
  EXPECT_EQ(drawn, 141);  // the figure measured on the unmended program

  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  EXPECT_NE(report.find("\nNObs = " + std::to_string(drawn) + "\nNSub = 59\n"),
            std::string::npos);
  const std::string dump = testtext::ReadAll(dir.Path("dmp.txt"));
  EXPECT_NE(dump.find("\"nObs\" = c(" + std::to_string(drawn) + ")"), std::string::npos);
  EXPECT_NE(dump.find("\"nSubj\" = c(59)"), std::string::npos);
  size_t bytes = 0;
  const std::vector<Record> records = Records(testtext::ReadAll(dir.Path("out.bin.txt")), &bytes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nObs, drawn);
  EXPECT_EQ(records[0].nSub, 59);
}

// 24 evaluation-only replicates started together in one folder: each adds
// its block to BootSubj.csv, its record to out.bin.txt and out.bin and its
// line to out.csv, under one header each, and the k-th block, record and
// line are one replicate's (its record counts the observations of its
// block's subjects; its line holds its log-likelihood). No lock or
// temporary file is left.
TEST(BootstrapPhenobarb, ReplicatesRunTogetherKeepEveryRowInOneOrder) {
  datatest::TempDir dir;
  const int kRuns = 24;
  std::string script;
  for (int k = 1; k <= kRuns; ++k) {
    const std::string n = std::to_string(k);
    script += "( '" TARVEX_MODEL_EXE "' /n 0 /boot " + n + " /bootsamp " + n + " '" +
              ModelFile("cols.txt") + "' '" + ModelFile("data.csv") + "' out.txt >stdout" + n +
              ".txt 2>stderr" + n + ".txt; echo $? >status" + n + ".txt ) &\n";
  }
  script += "wait\n";
  dir.Write("runs.sh", script);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && sh runs.sh").c_str()), 0);
  for (int k = 1; k <= kRuns; ++k)
    ASSERT_EQ(testtext::ReadAll(dir.Path("status" + std::to_string(k) + ".txt")), "0\n")
        << testtext::ReadAll(dir.Path("stderr" + std::to_string(k) + ".txt"));

  int headers = 0;
  const std::vector<DrawnSet> sets =
      DrawnSets(testtext::ReadAll(dir.Path("BootSubj.csv")), &headers);
  EXPECT_EQ(headers, 1);
  ASSERT_EQ(sets.size(), static_cast<size_t>(kRuns));
  std::vector<bool> seen(kRuns + 1, false);
  for (const DrawnSet& s : sets) {
    ASSERT_TRUE(s.samp >= 1 && s.samp <= kRuns && !seen[s.samp]) << s.samp;
    seen[s.samp] = true;
    EXPECT_EQ(s.ids.size(), 59u) << s.samp;
  }

  size_t bytes = 0;
  const std::vector<Record> records = Records(testtext::ReadAll(dir.Path("out.bin.txt")), &bytes);
  ASSERT_EQ(records.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(testtext::ReadAll(dir.Path("out.bin")).size(), bytes);
  const std::vector<std::string> csv = SplitLines(testtext::ReadAll(dir.Path("out.csv")));
  ASSERT_EQ(csv.size(), static_cast<size_t>(kRuns) + 1);
  EXPECT_EQ(csv[0].rfind("\"ReturnCode\",\"LL\",", 0), 0u);
  const std::map<std::string, int> obs = ObservationsById();
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(records[k].nObs, DrawnObservations(sets[k], obs));
    const std::string line = csv[k + 1];
    const double ll = std::strtod(line.c_str() + line.find(',') + 1, nullptr);
    EXPECT_NEAR(ll, records[k].ll, 1e-5 * std::fabs(records[k].ll));  // "%g" in out.csv
  }
  for (const std::string& name : dir.Names())
    EXPECT_TRUE(name.find(".lock") == std::string::npos && name.find(".tmp") == std::string::npos)
        << name;
}

}  // namespace

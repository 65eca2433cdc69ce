// Every CSV and CSV-like result file of runs on subjects whose ids hold a
// comma and double quotes (A,"q" and x",1): a CSV reader gets each line's
// fields whole, every row as long as the header and the ids back as they
// were; and, when R is installed, R's read.csv reads the same rows and ids.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/OddIdRun.h"

namespace {

using oddid::ReadAll;

struct CsvFile {
  int run;  // the run that writes it (CsvResultFiles::SetUpTestSuite)
  const char* name;
  bool header;     // the first line names the columns
  int idColumn;    // the column of the level-5 id, -1 for none
  size_t rows;     // data rows
  const char* ids;  // the ids that column holds, "|"-joined in sorted order
};

// Each field of a CSV line: blanks before a field are passed over, a field
// that begins with a double quote runs to the closing quote ("" inside is
// one quote). False when a quote is left open or text follows a closing one.
bool ParseCsvLine(const std::string& line, std::vector<std::string>& fields) {
  fields.assign(1, "");
  size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] != '"') {
          fields.back() += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      if (i < line.size() && line[i] != ',') return false;
    } else {
      while (i < line.size() && line[i] != ',') fields.back() += line[i++];
    }
    if (i >= line.size()) return true;
    ++i;  // the comma
    fields.emplace_back();
  }
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::stringstream s(ReadAll(path));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

const std::string kBoth = std::string(oddid::kIdA) + "|" + oddid::kIdX;

class CsvResultFiles : public ::testing::Test {
 protected:
  // Three runs, each in its own directory: 0 the sampler with partial
  // derivatives and two user tables; 1 the naive pooled method (the
  // variance-inflation files); 2 a bootstrap replicate (its subject list and
  // record table).
  static void SetUpTestSuite() {
    const std::string tables =
        "table(file=\"t1.csv\", time(0, 1), covr(WT), dose(Aa), obs(CObs), pred(CObs), "
        "specvar(IRES), C)\n"
        "table(file=\"posthoc.csv\", covr(WT), V, mode=first)\n";
    for (const char* arguments : {"/m 100 /pardern 2 cols.txt d.csv out.txt",
                                  "/m 6 cols.txt d.csv out.txt",
                                  "/m 100 /boot 3 cols.txt d.csv boot.txt"}) {
      dirs.push_back(new datatest::TempDir);
      statuses.push_back(oddid::RunIn(*dirs.back(), tables, arguments).status);
    }
  }
  static void TearDownTestSuite() {
    for (datatest::TempDir* d : dirs) delete d;
    dirs.clear();
  }
  static std::string Path(const CsvFile& f) { return dirs.at(f.run)->Path(f.name); }
  static std::vector<datatest::TempDir*> dirs;
  static std::vector<int> statuses;
};

std::vector<datatest::TempDir*> CsvResultFiles::dirs;
std::vector<int> CsvResultFiles::statuses;

// The bootstrap replicate draws subject x",1 twice.
const CsvFile kFiles[] = {
    {0, "doses.csv", true, 4, 3, nullptr},
    {0, "iniest.csv", true, 4, 7, oddid::kIdA},  // the first subject's ids
    {0, "ParDer.csv", true, 4, 2 * 3 * 7, nullptr},
    {0, "IdCarry.csv", true, 4, 2, nullptr},
    {0, "t1.csv", true, 5, 0, nullptr},
    {0, "posthoc.csv", true, 5, 2, nullptr},
    {0, "EtaStacked000.csv", false, 0, 2 * 4, nullptr},
    {0, "EtaStacked004.csv", false, 0, 2 * 4, nullptr},
    {0, "EtaEta.txt", false, 4, 2 * 12, nullptr},
    {0, "EtaCov.txt", false, 4, 2 * 4, nullptr},
    {0, "StrCov.txt", false, 4, 2 * 4, nullptr},
    {1, "VIFParm.csv", true, 4, 2 * 7, nullptr},
    {1, "VIFObs.csv", true, 4, 6 + 3, nullptr},
    {2, "BootSubj.csv", true, 6, 2, oddid::kIdX},  // x",1 drawn twice
    {2, "boot.csv", true, -1, 1, nullptr},
};

std::string Expected(const CsvFile& f) { return f.ids ? f.ids : f.idColumn < 0 ? "" : kBoth; }

TEST_F(CsvResultFiles, FieldsRowsAndIdsReadBackWhole) {
  ASSERT_EQ(statuses, (std::vector<int>{0, 0, 0}));
  for (const CsvFile& f : kFiles) {
    const std::vector<std::string> lines = FileLines(Path(f));
    ASSERT_FALSE(lines.empty()) << f.name;
    std::vector<std::string> fields;
    size_t width = 0;
    std::set<std::string> ids;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_TRUE(ParseCsvLine(lines[i], fields)) << f.name << ": " << lines[i];
      if (i == 0) width = fields.size();
      EXPECT_EQ(fields.size(), width) << f.name << ": " << lines[i];
      if (f.idColumn >= 0 && (i > 0 || !f.header)) ids.insert(fields.at(f.idColumn));
    }
    const size_t rows = lines.size() - (f.header ? 1 : 0);
    if (f.rows > 0) {
      EXPECT_EQ(rows, f.rows) << f.name;
    }
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : "|") + id;
    EXPECT_EQ(joined, Expected(f)) << f.name;
  }
}

TEST_F(CsvResultFiles, RReadsThemWithTheIdsIntact) {
  if (std::system("Rscript --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "R is not installed";
  ASSERT_EQ(statuses, (std::vector<int>{0, 0, 0}));
  std::string script = "o <- file('r_out.txt', 'w')\n";
  for (const CsvFile& f : kFiles) {
    script += "d <- read.csv('" + Path(f) + "', header = " +
              (f.header ? "TRUE" : "FALSE") +
              ", strip.white = TRUE, colClasses = 'character')\n"
              "writeLines(paste0('" + std::to_string(f.run) + f.name + "=', nrow(d), ';', ";
    script += f.idColumn < 0 ? std::string("''") :
              "paste(sort(unique(d[[" + std::to_string(f.idColumn + 1) +
              "]]), method = 'radix'), collapse = '|')";
    script += "), o, useBytes = TRUE)\n";
  }
  script += "close(o)\n";
  const datatest::TempDir& work = *dirs[0];
  work.Write("check.R", script);
  ASSERT_EQ(std::system(("cd '" + work.path() + "' && Rscript --vanilla check.R > r_log.txt 2>&1")
                            .c_str()),
            0)
      << ReadAll(work.Path("r_log.txt"));
  std::map<std::string, std::string> got;
  for (const std::string& line : FileLines(work.Path("r_out.txt")))
    got[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  for (const CsvFile& f : kFiles) {
    const std::string rows = std::to_string(FileLines(Path(f)).size() - (f.header ? 1 : 0));
    EXPECT_EQ(got[std::to_string(f.run) + f.name], rows + ";" + Expected(f)) << f.name;
  }
}

}  // namespace

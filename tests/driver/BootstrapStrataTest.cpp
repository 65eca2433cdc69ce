// Stratified bootstrap replicates of the built TARVEX7 on the six subjects
// of the guide's bootstrap example (1, 2, 3 and 13, 14, 15, each with its
// own weight WT), with a categorical column GRP mapped as a covariate: every
// position of a replicate is drawn from its own stratum, a stratification
// that leaves strata of one subject is warned, an unknown name is refused,
// and a replicate that fails says so and leaves the records as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::ReadAll;

const std::string kExample = std::string(TARVEX_SOURCE_DIR) + "/docs/examples/bootstrap/";

struct ExeRun {
  int status = -1;
  std::string err;
};

// The example's data with a column GRP, whose text per subject id comes
// from grp ("." for a missing value), and its column definitions with
// covr(GRP = GRP) (a covariate the model does not use).
void WriteInputs(const datatest::TempDir& dir, const std::map<std::string, std::string>& grp) {
  std::istringstream in(ReadAll(kExample + "data.csv"));
  std::string line, data;
  while (std::getline(in, line)) {
    if (line.rfind("##", 0) == 0)
      line += ", GRP";
    else if (line.rfind("#@", 0) == 0)
      line += ", ";
    else if (!line.empty() && line[0] != '#')
      line += ", " + grp.at(line.substr(0, line.find(',')));
    data += line + "\n";
  }
  dir.Write("data.csv", data);
  dir.Write("cols.txt", ReadAll(kExample + "cols.txt") + "covr(GRP = GRP)\n");
}

ExeRun RunReplicate(const datatest::TempDir& dir, const std::string& options) {
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /m 4 /n 0 " +
                              options + " cols.txt data.csv out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ExeRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadAll(dir.Path("stderr.txt"));
  return r;
}

// The level-5 ids of BootSubj.csv's lines, in order.
std::vector<std::string> Drawn(const datatest::TempDir& dir) {
  std::vector<std::string> ids;
  std::istringstream in(ReadAll(dir.Path("BootSubj.csv")));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const size_t q = line.rfind(",\"");
    ids.push_back(line.substr(q + 2, line.size() - q - 3));
  }
  return ids;
}

using Strata = std::vector<std::set<std::string>>;

// The cases of stratification: the GRP column, the options, the strata in
// the order of the replicate's records (a stratum's subjects fill as many
// consecutive positions as it has subjects) and the warning expected
// (empty: no warning about strata of one subject).
struct Case {
  const char* name;
  std::map<std::string, std::string> grp;
  const char* options;
  Strata strata;
  const char* warning;
};

const char kNoWarning[] = "";

TEST(BootstrapStrata, EachPositionIsDrawnFromItsStratumAndStrataOfOneAreWarned) {
  const std::map<std::string, std::string> twoGroups = {
      {"1", "1"}, {"2", "1"}, {"3", "1"}, {"13", "2"}, {"14", "2"}, {"15", "2"}};
  const Case cases[] = {
      // Two groups of three: no warning.
      {"categorical", twoGroups, "/bstrat GRP", {{"1", "2", "3"}, {"13", "14", "15"}}, kNoWarning},
      // Weight, the guide's former example, is continuous: every subject its
      // own stratum, the replicate is the data set.
      {"continuous",
       twoGroups,
       "/bstrat WT",
       {{"13"}, {"15"}, {"3"}, {"1"}, {"2"}, {"14"}},
       "Warning: /bstrat WT makes 6 strata of one subject (of 6 strata for 6 subjects): a "
       "stratum of one subject can only redraw that subject, so those subjects are not "
       "resampled."},
      // One group of one subject, the name in another case.
      {"one alone",
       {{"1", "1"}, {"2", "1"}, {"3", "1"}, {"13", "2"}, {"14", "2"}, {"15", "3"}},
       "/bstrat grp",
       {{"1", "2", "3"}, {"13", "14"}, {"15"}},
       "Warning: /bstrat grp makes 1 stratum of one subject (of 3 strata for 6 subjects)"},
      // A subject without a value is a stratum of its own; the values of the
      // subjects after it stay theirs.
      {"missing value",
       {{"1", "1"}, {"2", "."}, {"3", "1"}, {"13", "2"}, {"14", "2"}, {"15", "2"}},
       "/bstrat2 GRP",
       {{"2"}, {"1", "3"}, {"13", "14", "15"}},
       "Warning: /bstrat2 GRP makes 1 stratum of one subject (of 3 strata for 6 subjects)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> drawnAtAll;
    for (int seed = 1; seed <= 5; ++seed) {
      datatest::TempDir dir;
      WriteInputs(dir, c.grp);
      const ExeRun r = RunReplicate(dir, "/boot " + std::to_string(seed) + " " + c.options);
      ASSERT_EQ(r.status, 0) << r.err;
      if (*c.warning)
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      else
        EXPECT_EQ(r.err.find("of one subject"), std::string::npos) << r.err;
      const std::vector<std::string> ids = Drawn(dir);
      ASSERT_EQ(ids.size(), 6u);
      size_t at = 0;
      for (const std::set<std::string>& stratum : c.strata)
        for (size_t i = 0; i < stratum.size(); ++i, ++at) {
          EXPECT_EQ(stratum.count(ids[at]), 1u) << "seed " << seed << " position " << at;
          drawnAtAll.insert(ids[at]);
        }
    }
    EXPECT_EQ(drawnAtAll.size(), 6u);  // every subject drawn by some seed
  }
}

// A stratification name that no covr() statement gives is refused before
// anything is fitted: the message names it, the column definitions and the
// covariates they map; the failed replicate says it added nothing, and the
// records of the replicate before it are left as they were.
TEST(BootstrapStrata, UnknownNameIsRefusedAndTheRecordsAreLeftAlone) {
  datatest::TempDir dir;
  WriteInputs(dir, {{"1", "1"}, {"2", "1"}, {"3", "1"}, {"13", "2"}, {"14", "2"}, {"15", "2"}});
  ASSERT_EQ(RunReplicate(dir, "/boot 1").status, 0);
  const char* const kRecords[] = {"BootSubj.csv", "out.bin.txt", "out.bin", "out.csv"};
  std::map<std::string, std::string> before;
  for (const char* f : kRecords) before[f] = ReadAll(dir.Path(f));
  const std::string report = ReadAll(dir.Path("out.txt"));

  const ExeRun r = RunReplicate(dir, "/boot 2 /bootsamp 7 /bstrat3 NOPE");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error: /bstrat3 NOPE: the column definitions 'cols.txt' map no "
                       "covariate of that name; stratify by one of the covariates they map "
                       "with covr(): WT, GRP\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error: bootstrap replicate /boot 2 (/bootsamp 7, /boottry 1) ended "
                       "without results; it added nothing to BootSubj.csv, out.bin.txt, "
                       "out.bin, out.csv.\n"),
            std::string::npos)
      << r.err;
  for (const char* f : kRecords) EXPECT_EQ(ReadAll(dir.Path(f)), before[f]) << f;
  EXPECT_EQ(ReadAll(dir.Path("out.txt")), report);
}

// Stratification options without /boot stratify nothing: the run fits the
// data as they are and says that the options were ignored. (A name with a
// control character in it is no covariate name, and refused on the command
// line.)
TEST(BootstrapStrata, OptionsWithoutASeedAreWarnedAsIgnored) {
  datatest::TempDir dir;
  WriteInputs(dir, {{"1", "1"}, {"2", "1"}, {"3", "1"}, {"13", "2"}, {"14", "2"}, {"15", "2"}});
  const ExeRun r = RunReplicate(dir, "/bstrat GRP /bstrat3 WT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Warning: /bstrat GRP /bstrat3 WT is ignored: it stratifies the draw of "
                       "a bootstrap replicate, and no /boot seed was given, so the data are "
                       "fitted as they are.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir.Names().count("BootSubj.csv"), 0u);
  // With a seed, no such warning.
  const ExeRun seeded = RunReplicate(dir, "/boot 1 /bstrat GRP");
  EXPECT_EQ(seeded.err.find("is ignored"), std::string::npos) << seeded.err;
}

}  // namespace

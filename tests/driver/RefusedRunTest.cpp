// A run refused at start-up (an error in its column definitions, data or
// options, a set-up that cannot be made, a model that cannot be evaluated
// at the starting values) ends with status 1 and its error, and replaces
// nothing of the run before: every file of the folder stays byte for byte
// as it was (the start-up records, the engine log and flag file, the solver
// files, the progress file, the histories and the results), and a folder
// without them gets none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

// What the run before left: one text per file, each naming its file.
const char* const kEarlierFiles[] = {
    "IniCovr.txt", "IniCarry.txt",      "MultCovr.txt",  "OpCodes.txt",   "OpCodes2.txt",
    "fort.27",     "integration_errors.txt", "tarvex7engine.log", "tarvexflags.asc",
    "progress.txt", "histLL.asc",       "histTheta.asc", "fort.65",       "bluptable.dat",
    "out.txt",     "dmp.txt",           "IdEta.txt",     "dat3.txt",      "BootSubj.csv"};

// Every file of the folder and what it holds, but the run's own captures.
std::map<std::string, std::string> Files(const datatest::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Names())
    if (name != "stdout.txt" && name != "stderr.txt") files[name] = ReadAll(dir.Path(name));
  return files;
}

// The text with the first cell (before a comma) of the lines of these ids
// left empty.
std::string WithoutIds(const std::string& text, std::initializer_list<std::string> ids) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const std::string& id : ids)
      if (line.rfind(id + ",", 0) == 0) line.erase(0, id.size());
    out += line + "\n";
  }
  return out;
}

TEST(RefusedRun, ReplacesNothingOfTheRunBefore) {
  const std::string source = TARVEX_SOURCE_DIR "/examples/";
  const std::string cols = ReadAll(source + "cols.txt");
  const std::string data = ReadAll(source + "data.csv");
  auto replaced = [](std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
  };
  struct Case {
    const char* what;
    std::string cols, data, arguments, error;
  } cases[] = {
      {"a covariate mapped to a column the data lack",
       replaced(cols, "covr(WT = WT)", "covr(WT = WEIGHT)"), data, "/opcodes",
       "Error: Covariate WT is not mapped to an existing column."},
      {"an unknown statement before the observations",
       replaced(cols, "covr(WT = WT)", "weight(WT)\ncovr(WT = WT)"), data, "/opcodes",
       "Error: 'weight' is not a statement of the column definitions, so the statement it "
       "begins would be lost, with every one after it"},
      {"rows with an empty id, read as one subject whose time goes back", cols,
       WithoutIds(data, {"1", "2"}), "",
       "Error: Next time 0 is less than current time 96."},
      {"no id column", replaced(cols, "id(ID)", "id(SUBJECT)"), data, "",
       "Error: Must have an ID column in primary dataset"},
      // Found by the model when the engine evaluates its start.
      {"a covariate of the model left unmapped", replaced(cols, "covr(WT = WT)", ""), data,
       "/opcodes", "Error: Model Exception: Subject \"1\": Covariate 'WT' not set"},
      {"the same, fitted by ZUDOD", replaced(cols, "covr(WT = WT)", ""), data, "/m 1",
       "Error: Model Exception: Subject \"1\": Covariate 'WT' not set"},
      {"the same, simulated", replaced(cols, "covr(WT = WT)", ""), data,
       "/simn 5 /simmax 24 /simvar C", "Error: Model Exception: 30 of 30 subjects failed"},
      {"a bootstrap stratum of a covariate not mapped", cols, data, "/boot 3 /bstrat1 AGE",
       "Error: /bstrat AGE: the column definitions 'cols.txt' map no covariate"},
      // An empty file name (a script's empty variable) once wrote no report,
      // or fitted from the model's starts, with status 0.
      {"an empty report name", cols, data, "/out_file ''",
       "Error: option /out_file expects a file name, got ''\n"},
      {"an empty /fixef name after a first one", cols, data, "/fixef inits.csv /fixef ''",
       "Error: option /fixef expects a file name, got ''\n"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A method number that names no method is refused on the command line:
  // the message names /m and the methods there are.
  for (const char* method : {"0", "10", "11", "-1", "42"})
    all.push_back({"a method that does not exist", cols, data, std::string("/m ") + method,
                   std::string("Error: option /m expects a method number, got '") + method +
                       "': /m takes 1 (ZUDOD), 2 (iterated two-stage), 3 (FOCE), 4 (FO), 5 "
                       "(FOCE-ELS, Laplace or quadrature), 6 (naive pooled), 7, 8, 9 (SAEM), "
                       "100 (Markov-chain sampler)\n"});
  for (const Case& c : all) {
    for (const bool earlier : {true, false}) {
      datatest::TempDir dir;
      dir.Write("cols.txt", c.cols);
      dir.Write("data.csv", c.data);
      if (earlier)
        for (const char* name : kEarlierFiles)
          dir.Write(name, std::string("of the run before: ") + name + "\n");
      const std::map<std::string, std::string> before = Files(dir);
      const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' " + c.arguments +
                                  " cols.txt data.csv >stdout.txt 2>stderr.txt";
      const int status = std::system(command.c_str());
      const std::string err = ReadAll(dir.Path("stderr.txt"));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << status;
      EXPECT_NE(err.find(c.error), std::string::npos) << c.what << "\n" << err;
      EXPECT_EQ(Files(dir), before) << c.what << (earlier ? "" : ", in an empty folder");
    }
  }
}

}  // namespace

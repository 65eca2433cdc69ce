#pragma once
// Runs of the built executable on two subjects of the bundled example whose
// ids hold a comma and double quotes (A,"q" and x",1), for the tests of the
// result files: what they hold, and how a run fails when they cannot be
// written.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/data/DataTestUtil.h"

namespace oddid {

const char kIdA[] = "A,\"q\"";
const char kIdX[] = "x\",1";

// Subject A,"q": one dose, six observations; subject x",1: two doses,
// three observations.
const char kData[] =
    "## ID, TIME, AMT, WT, CONC\n"
    "\"A,\"\"q\"\"\", 0, 4000, 70.0, .\n"
    "\"A,\"\"q\"\"\", 0.25, ., 70.0, 31.484\n"
    "\"A,\"\"q\"\"\", 0.5, ., 70.0, 44.378\n"
    "\"A,\"\"q\"\"\", 1, ., 70.0, 54.416\n"
    "\"A,\"\"q\"\"\", 2, ., 70.0, 38.416\n"
    "\"A,\"\"q\"\"\", 4, ., 70.0, 22.429\n"
    "\"A,\"\"q\"\"\", 8, ., 70.0, 14.351\n"
    "\"x\"\",1\", 0, 2000, 60.7, .\n"
    "\"x\"\",1\", 0.89, ., 60.7, 35.627\n"
    "\"x\"\",1\", 11.19, ., 60.7, 5.6096\n"
    "\"x\"\",1\", 12, 2000, 60.7, .\n"
    "\"x\"\",1\", 13.8, ., 60.7, 32.417\n";

// The column definitions without tables.
const char kCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\ncarry(WT)\n";

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Run {
  int status;
  std::string err;
};

// Runs TARVEX7 in the directory with /csv (the ids hold commas) and the
// arguments (shell words), after the shell text prefix (such as a ulimit);
// "d.csv" holds kData and "cols.txt" kCols followed by the table statements.
inline Run RunIn(const datatest::TempDir& dir, const std::string& tables,
                 const std::string& arguments, const std::string& prefix = "") {
  dir.Write("d.csv", kData);
  dir.Write("cols.txt", std::string(kCols) + tables);
  const childprocess::Outcome o =
      childprocess::RunShell(dir.path(), prefix + " '" TARVEX_EXE "' /csv " + arguments);
  return {o.status, o.err};
}

}  // namespace oddid

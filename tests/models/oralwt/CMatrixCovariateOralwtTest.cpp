// oralwt's weight is in the C matrix of ZUDOD (method 1) and SAEM (7): with
// a weight that changes within a subject those methods refuse the data in
// one line (no carriage return inside it) that names the covariate, the
// subject and the ways out; method 3 takes the same data.
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// oralwt's data with subject 1 weighing 90 kg from 6 h on.
std::string WeightChangingData() {
  const std::string data = ReadAll(ModelFile("data.csv"));
  std::string out;
  for (size_t at = 0; at < data.size();) {
    const size_t next = data.find('\n', at);
    const size_t end = next == std::string::npos ? data.size() : next + 1;
    std::string line = data.substr(at, end - at);
    if (line.rfind("1, ", 0) == 0 && std::stod(line.substr(3)) >= 6) {
      const size_t wt = line.find(", 81.4,");
      if (wt != std::string::npos) line.replace(wt, 7, ", 90.0,");
    }
    out += line;
    at = end;
  }
  return out;
}

TEST(CMatrixCovariate, ChangingWithinASubjectIsRefusedInOneLineNamingTheWaysOut) {
  const std::string data = WeightChangingData();
  ASSERT_NE(data.find("1, 24, ., 90.0,"), std::string::npos);
  ASSERT_NE(data.find("1, 4, ., 81.4,"), std::string::npos);
  for (const char* method : {"1", "7"}) {
    SCOPED_TRACE(method);
    datatest::TempDir dir;
    dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
    dir.Write("data.csv", data);
    const ExeRun r =
        RunModelExe(dir, std::string("/n 0 /m ") + method, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line =
        std::string("Error: The selected engine cannot work with covariate effects where the "
                    "covariate, in this case `WT`, has multiple values for subject '1': method ") +
        method + (std::string(method) == "1" ? " (ZUDOD)" : " (SAEM)") +
        " takes a covariate in the C matrix only when it has one value per subject; choose "
        "another method, such as /m 3 or /m 5, or keep WT out of the C matrix of the model.\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
  }
  datatest::TempDir dir;
  dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
  dir.Write("data.csv", data);
  const ExeRun r = RunModelExe(dir, "/n 0 /m 3", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("cannot work with covariate effects"), std::string::npos);
}

}  // namespace

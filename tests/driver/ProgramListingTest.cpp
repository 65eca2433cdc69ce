// README.md and docs/options.md show the program's listing of methods, ODE
// solver levels and run modes exactly as `TARVEX7 /?` prints it (an indented
// block), so that neither page can say a method is built when the program
// says it is not, or the reverse.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/CommandLine.h"
#include "driver/ProgramListing.h"
#include "tests/TestText.h"

namespace {

// The text with the blanks at the end of each line removed (the usage
// text's lines end in one; a page's need not).
std::string TrimLineEnds(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The listing as a Markdown code block: every line indented by four blanks.
std::string AsCodeBlock(const std::string& text) {
  std::string block;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) block += "    " + line + "\n";
  return TrimLineEnds(block);
}

}  // namespace

TEST(ProgramListing, ReadmeAndOptionsPageShowItAsTheUsageTextPrintsIt) {
  const std::string listing = ProgramListing();
  std::string usage;
  for (const std::string& entry : UsageLines()) usage += entry;
  EXPECT_NE(usage.find(MethodUsageEntry() + OdeLevelUsageEntry()), std::string::npos);
  for (ListedMode mode : {ListedMode::PredictiveCheck, ListedMode::Simulation, ListedMode::Plot})
    EXPECT_NE(usage.find(ModeUsageEntry(mode)), std::string::npos);

  const std::string block = AsCodeBlock(listing);
  for (const char* page : {"README.md", "docs/options.md"}) {
    const std::string text = testtext::ReadAll(std::string(TARVEX_SOURCE_DIR) + "/" + page);
    EXPECT_NE(TrimLineEnds(text).find(block), std::string::npos)
        << page << " must show the listing of `TARVEX7 /?` as this block:\n"
        << block;
  }
}

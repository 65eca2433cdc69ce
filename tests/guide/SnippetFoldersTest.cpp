// The command snippets of README.md and of the guide (docs/*.md) that move
// into a scratch folder under /tmp make that folder first, so that a reader
// who pastes them does not run in a folder that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestText.h"

namespace fs = std::filesystem;

namespace {

// The folder of each "cd /tmp/..." in a code line (indented by four blanks)
// with whether a "mkdir" of it comes before it in the same code block.
struct ScratchCd {
  std::string folder;
  bool made;
};

std::vector<ScratchCd> ScratchCds(const std::string& page) {
  std::vector<ScratchCd> found;
  std::string block;  // the code lines of the current block so far
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    ", 0) != 0) {
      if (!line.empty()) block.clear();
      continue;
    }
    for (size_t at = line.find("cd /tmp/"); at != std::string::npos;
         at = line.find("cd /tmp/", at + 1)) {
      if (at > 0 && line[at - 1] != ' ') continue;
      const size_t start = at + 3;
      const size_t end = line.find_first_of(" ;&|", start);
      const std::string folder = line.substr(start, end - start);
      const std::string before = block + line.substr(0, at);
      found.push_back({folder, before.find("mkdir") != std::string::npos &&
                                   before.find(folder) != std::string::npos});
    }
    block += line + "\n";
  }
  return found;
}

TEST(GuideSnippets, ScratchFoldersAreMadeBeforeTheyAreEntered) {
  const struct {
    const char* page;
    bool made;
  } cases[] = {
      {"    cd /tmp/pc\n    run\n", false},
      {"    mkdir -p /tmp/pc && cd /tmp/pc\n", true},
      {"    mkdir /tmp/a\n    cd /tmp/a\n", true},
      {"    mkdir /tmp/a\n\ntext\n\n    cd /tmp/a\n", false},
      {"    mkdir /tmp/b && cd /tmp/a\n", false},
  };
  for (const auto& c : cases) {
    const std::vector<ScratchCd> cds = ScratchCds(c.page);
    ASSERT_EQ(cds.size(), 1u) << c.page;
    EXPECT_EQ(cds[0].made, c.made) << c.page;
  }

  const fs::path root = TARVEX_SOURCE_DIR;
  std::vector<fs::path> pages = {root / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  for (const fs::path& page : pages)
    for (const ScratchCd& cd : ScratchCds(testtext::ReadAll(page)))
      EXPECT_TRUE(cd.made) << page.filename() << ": cd " << cd.folder
                           << " without a mkdir of it before";
}

}  // namespace

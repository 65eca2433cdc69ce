// Runs every example of the user guide (docs/examples/<name>/) with the built
// TARVEX7 and checks that it ends as the guide says, so that the guide cannot
// drift from the program.
//
// An example folder holds its input files (copied to a scratch directory),
// "command.txt" (the arguments after TARVEX7, one line), optionally
// "executable.txt" (the name of another executable of the build, such as
// TARVEX7-theoph, to run instead of TARVEX7) and "expect.txt",
// one expectation a line:
//   status N               the exit status
//   stdout: TEXT           the standard output holds TEXT
//   stderr: TEXT           the standard error stream holds TEXT
//   stderr-once: TEXT      ... exactly once
//   stderr-not: TEXT       ... does not hold TEXT
//   file NAME: TEXT        the file NAME written by the run holds TEXT
//   nofile NAME            the run wrote no file NAME
// Lines that are empty or start with "#" are comments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDocs = fs::path(TARVEX_SOURCE_DIR) / "docs";

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct ExeRun {
  int status = -1;
  std::string out, err;
};

ExeRun RunExample(const fs::path& example, const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(example)) {
    const std::string name = entry.path().filename().string();
    if (name != "command.txt" && name != "expect.txt" && name != "executable.txt")
      fs::copy_file(entry.path(), dir / name);
  }
  std::string args = testtext::ReadAll(example / "command.txt");
  while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
  fs::path exe = TARVEX_EXE;
  if (fs::exists(example / "executable.txt")) {
    std::string name = testtext::ReadAll(example / "executable.txt");
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    exe = exe.parent_path() / name;
  }
  const std::string command = "cd '" + dir.string() + "' && '" + exe.string() + "' " + args +
                              " >stdout.txt 2>stderr.txt </dev/null";
  const int raw = std::system(command.c_str());
  ExeRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testtext::ReadAll(dir / "stdout.txt");
  r.err = testtext::ReadAll(dir / "stderr.txt");
  return r;
}

// Checks one expectation line; returns false when the line is not understood.
bool Check(const std::string& line, const ExeRun& r, const fs::path& dir, const std::string& where) {
  auto after = [&](const std::string& prefix) { return line.substr(prefix.size()); };
  if (line.rfind("status ", 0) == 0) {
    EXPECT_EQ(std::stoi(after("status ")), r.status) << where << "\nstderr:\n" << r.err;
  } else if (line.rfind("stdout: ", 0) == 0) {
    EXPECT_NE(std::string::npos, r.out.find(after("stdout: "))) << where << "\nstdout:\n" << r.out;
  } else if (line.rfind("stderr: ", 0) == 0) {
    EXPECT_NE(std::string::npos, r.err.find(after("stderr: "))) << where << "\nstderr:\n" << r.err;
  } else if (line.rfind("stderr-once: ", 0) == 0) {
    EXPECT_EQ(1u, CountOf(r.err, after("stderr-once: "))) << where << "\nstderr:\n" << r.err;
  } else if (line.rfind("stderr-not: ", 0) == 0) {
    EXPECT_EQ(std::string::npos, r.err.find(after("stderr-not: "))) << where << "\nstderr:\n"
                                                                     << r.err;
  } else if (line.rfind("file ", 0) == 0) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return false;
    const fs::path file = dir / line.substr(5, colon - 5);
    EXPECT_TRUE(fs::exists(file)) << where;
    EXPECT_NE(std::string::npos, testtext::ReadAll(file).find(line.substr(colon + 2)))
        << where << "\n" << file.filename() << ":\n" << testtext::ReadAll(file);
  } else if (line.rfind("nofile ", 0) == 0) {
    EXPECT_FALSE(fs::exists(dir / after("nofile "))) << where;
  } else {
    return false;
  }
  return true;
}

std::vector<fs::path> Examples() {
  std::vector<fs::path> all;
  for (const auto& entry : fs::directory_iterator(kDocs / "examples"))
    if (entry.is_directory()) all.push_back(entry.path());
  std::sort(all.begin(), all.end());
  return all;
}

TEST(GuideExamples, EachEndsAsTheGuideSays) {
  const std::vector<fs::path> examples = Examples();
  ASSERT_FALSE(examples.empty());
  for (const fs::path& example : examples) {
    const std::string name = example.filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(example / "command.txt"));
    ASSERT_TRUE(fs::exists(example / "expect.txt"));
    datatest::TempDir dir;
    const ExeRun r = RunExample(example, dir.path());
    std::istringstream lines(testtext::ReadAll(example / "expect.txt"));
    std::string line;
    bool hasStatus = false;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      if (line.rfind("status ", 0) == 0) hasStatus = true;
      EXPECT_TRUE(Check(line, r, dir.path(), name + ": " + line)) << "not understood: " << line;
    }
    EXPECT_TRUE(hasStatus) << name << ": expect.txt names no exit status";
  }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The guide's recipe to try an example by hand, run as a reader pastes it
// (with the repository, the build folder, the scratch folder and the example
// put in), ends as the example's expect.txt says: also for an example that
// names another executable and links its inputs from tests/models/ (predcheck,
// whose command quotes its lists).
TEST(GuideExamples, TheRecipeToTryOneByHandRunsThem) {
  const std::string guide = testtext::ReadAll(kDocs / "guide.md");
  const size_t intro = guide.find("To try one by hand:");
  ASSERT_NE(intro, std::string::npos);
  std::string recipe;
  std::istringstream lines(guide.substr(guide.find('\n', intro) + 1));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() && recipe.empty()) continue;
    if (line.rfind("    ", 0) != 0) break;
    recipe += line.substr(4) + "\n";
  }
  ASSERT_NE(recipe.find("docs/examples/ss/"), std::string::npos) << recipe;
  const fs::path build = fs::path(TARVEX_EXE).parent_path();
  for (const char* name : {"ss", "theoph", "predcheck"}) {
    SCOPED_TRACE(name);
    const fs::path example = kDocs / "examples" / name;
    datatest::TempDir dir;
    const fs::path scratch = fs::path(dir.path()) / "try";
    std::string script = Replaced(recipe, "/tmp/try", scratch.string());
    script = Replaced(script, "<repository>/build/", build.string() + "/");
    script = Replaced(script, "<repository>", TARVEX_SOURCE_DIR);
    script = Replaced(script, "docs/examples/ss/", "docs/examples/" + std::string(name) + "/");
    std::ofstream(fs::path(dir.path()) / "recipe.sh") << script;
    const std::string command =
        "cd '" + dir.path() + "' && bash recipe.sh >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    ExeRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = testtext::ReadAll(fs::path(dir.path()) / "stdout.txt");
    r.err = testtext::ReadAll(fs::path(dir.path()) / "stderr.txt");
    std::istringstream expect(testtext::ReadAll(example / "expect.txt"));
    for (std::string line; std::getline(expect, line);) {
      if (line.empty() || line[0] == '#') continue;
      EXPECT_TRUE(Check(line, r, scratch, line)) << line;
    }
  }
}

// Every example folder is shown in the guide, and every example the guide
// names exists, so that no example is run that a reader cannot see and no
// page points at a missing one.
TEST(GuideExamples, GuideAndExampleFoldersAgree) {
  std::string pages;
  for (const auto& entry : fs::directory_iterator(kDocs))
    if (entry.path().extension() == ".md") pages += testtext::ReadAll(entry.path());
  std::set<std::string> folders;
  for (const fs::path& example : Examples()) {
    folders.insert(example.filename().string());
    EXPECT_NE(std::string::npos, pages.find("examples/" + example.filename().string() + "/"))
        << example.filename() << " is not shown in docs/";
  }
  const std::string marker = "examples/";
  for (size_t at = pages.find(marker); at != std::string::npos; at = pages.find(marker, at + 1)) {
    size_t end = at + marker.size();
    while (end < pages.size() && (std::isalnum(static_cast<unsigned char>(pages[end])) ||
                                  pages[end] == '_' || pages[end] == '-'))
      ++end;
    if (end < pages.size() && pages[end] == '/' && end > at + marker.size()) {
      const std::string name = pages.substr(at + marker.size(), end - at - marker.size());
      EXPECT_TRUE(folders.count(name) == 1) << "docs name a missing example: " << name;
    }
  }
}

}  // namespace

// The options the parser accepts, the ones the usage text lists and the ones
// the table "Every option" of docs/options.md documents are one set, and the
// guide names no option the parser refuses: none of the three can drift from
// the others again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/CommandLineOptions.h"

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '?';
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The option at text[at] ("/" then a name, with "[1,2,3]" standing for the
// name alone and the name with each digit); at moves past it.
void ReadOptionTerm(const std::string& text, size_t& at, std::set<std::string>& names) {
  size_t end = at + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  const std::string name = text.substr(at + 1, end - at - 1);
  names.insert(Lower(name));
  at = end;
  if (text.compare(at, 7, "[1,2,3]") == 0) {
    for (const char* digit : {"1", "2", "3"}) names.insert(Lower(name) + digit);
    at += 7;
  }
}

// The options the usage text lists: each entry line begins with the option
// it describes (after "flags: " or seven blanks), or with two joined by
// " or "; lines of an entry's list (the methods, the solvers) begin with
// more blanks, and "@flagfile" is no option.
std::set<std::string> UsageOptions() {
  std::set<std::string> names;
  for (const std::string& entry : UsageLines()) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
      size_t at = std::string::npos;
      if (line.rfind("flags: /", 0) == 0) at = 7;
      if (line.rfind("       /", 0) == 0) at = 7;
      if (at == std::string::npos) continue;
      ReadOptionTerm(line, at, names);
      while (line.compare(at, 5, " or /") == 0) {
        at += 4;
        ReadOptionTerm(line, at, names);
      }
    }
  }
  return names;
}

// The options of the first column of the table under "## Every option".
std::set<std::string> DocumentedOptions(const std::string& page) {
  std::set<std::string> names;
  const size_t start = page.find("\n## Every option\n");
  if (start == std::string::npos) return names;
  const size_t end = page.find("\n## ", start + 1);
  std::istringstream lines(page.substr(start, end == std::string::npos ? end : end - start));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t at = cell.find("`/"); at != std::string::npos; at = cell.find("`/", at + 1)) {
      size_t term = at + 1;
      ReadOptionTerm(cell, term, names);
    }
  }
  return names;
}

// Every "`/name" of a page that reads as an option: the name ends the
// quoted text or is followed by a blank (so `/tmp/x` and `/dev/null`, paths,
// are not taken).
std::set<std::string> QuotedOptionWords(const std::string& page) {
  std::set<std::string> names;
  for (size_t at = page.find("`/"); at != std::string::npos; at = page.find("`/", at + 1)) {
    size_t end = at + 2;
    while (end < page.size() && IsNameChar(page[end])) ++end;
    if (end == at + 2 || end >= page.size() || (page[end] != '`' && page[end] != ' ')) continue;
    names.insert(page.substr(at + 2, end - at - 2));
  }
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += " /" + n;
  return text;
}

std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> d;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(d, d.end()));
  return d;
}

}  // namespace

TEST(OptionLists, ParserUsageTextAndGuideAgree) {
  std::set<std::string> parser;
  for (const std::string& name : OptionNames()) parser.insert(Lower(name));
  const std::set<std::string> usage = UsageOptions();
  const std::set<std::string> docs =
      DocumentedOptions(ReadFile(std::string(TARVEX_SOURCE_DIR) + "/docs/options.md"));
  ASSERT_GT(parser.size(), 90u);
  EXPECT_EQ(Minus(parser, usage), std::set<std::string>()) << "accepted but not listed:"
                                                           << Joined(Minus(parser, usage));
  EXPECT_EQ(Minus(usage, parser), std::set<std::string>()) << "listed but refused:"
                                                           << Joined(Minus(usage, parser));
  EXPECT_EQ(Minus(docs, usage), std::set<std::string>()) << "documented but not listed:"
                                                         << Joined(Minus(docs, usage));
  EXPECT_EQ(Minus(usage, docs), std::set<std::string>()) << "listed but not documented:"
                                                         << Joined(Minus(usage, docs));
  for (const std::string& name : usage) EXPECT_TRUE(IsOptionName(name.c_str())) << name;
}

TEST(OptionLists, GuideNamesNoOptionTheParserRefuses) {
  const std::filesystem::path root = TARVEX_SOURCE_DIR;
  std::vector<std::filesystem::path> pages = {root / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  ASSERT_GT(pages.size(), 5u);
  for (const std::filesystem::path& page : pages) {
    const std::string text = ReadFile(page.string());
    ASSERT_FALSE(text.empty()) << page;
    for (const std::string& name : QuotedOptionWords(text))
      EXPECT_TRUE(IsOptionName(name.c_str())) << page << " names /" << name;
  }
}

// The usage text describes an option as the options page does, where an
// option's name once told something else (/xlatol, once a tolerance of the
// Laplacian engine, is the step of the standard errors' Hessian).
TEST(OptionLists, UsageTextSaysWhatTheOptionsPageSays) {
  const std::string page = ReadFile(std::string(TARVEX_SOURCE_DIR) + "/docs/options.md");
  for (const char* name : {"xlatol"}) {
    SCOPED_TRACE(name);
    const std::string row = std::string("| `/") + name + "` | ";
    const size_t at = page.find(row);
    ASSERT_NE(at, std::string::npos);
    const size_t described = page.find(" | ", at + row.size()) + 3;
    const std::string text = page.substr(described, page.find(" |", described) - described);
    std::string entry;
    for (const std::string& line : UsageLines())
      if (line.rfind(std::string("       /") + name + " ", 0) == 0) entry = line;
    EXPECT_NE(entry.find(text), std::string::npos) << entry << "\nthe page: " << text;
  }
}

// The entry parser of the test itself, on the forms the usage text uses.
TEST(OptionLists, UsageEntryForms) {
  std::set<std::string> names;
  const std::string line = "       /bstrat[1,2,3] name  x";
  size_t at = 7;
  ReadOptionTerm(line, at, names);
  EXPECT_EQ(names, (std::set<std::string>{"bstrat", "bstrat1", "bstrat2", "bstrat3"}));
  EXPECT_EQ(QuotedOptionWords("`/n 0` and `/tmp/x` and `/dev/null` and `/autoSE`"),
            (std::set<std::string>{"n", "autoSE"}));
}

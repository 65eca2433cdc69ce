// The table "Option values" of docs/options.md gives the range of every
// numeric option, and the parser takes exactly that range: each option of
// the parser whose value is a number is in the table, its rule is the range
// the table writes, and the ends of the range are taken while the values
// just beyond them are refused. A range changed in the code and not in the
// guide, or the other way round, fails here.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "driver/CommandLineOptions.h"

namespace {

const double kNone = NumberRule::kNone;

// A row's range, as the table writes it: "whole number, 0 to 10000", "0 or
// 1", "number greater than 0, less than 1", "number, at least 0", ..., a
// note in parentheses after it; "or C" after a whole range adds one value.
struct Documented {
  NumberRule rule;
  double also = std::numeric_limits<double>::quiet_NaN();
};

Documented ParseRange(std::string text) {
  Documented d;
  const size_t note = text.find(" (");
  if (note != std::string::npos) text = text.substr(0, note);
  std::istringstream words(text);
  auto expect = [&words](const std::string& word) {
    std::string w;
    words >> w;
    EXPECT_EQ(w, word) << "in the range";
  };
  if (text == "0 or 1") {
    d.rule = NumberRule::Whole(0, 1);
    return d;
  }
  const bool whole = text.rfind("whole number", 0) == 0;
  d.rule = whole ? NumberRule::Whole() : NumberRule::Real();
  std::string w;
  words >> w;
  if (whole) words >> w;
  while (words >> w) {
    if (w == "greater") {
      expect("than");
      words >> d.rule.lo;
      d.rule.loOpen = true;
    } else if (w == "less") {
      expect("than");
      words >> d.rule.hi;
      d.rule.hiOpen = true;
    } else if (w == "at") {
      words >> w;
      (w == "least" ? d.rule.lo : d.rule.hi) = [&words] {
        double v;
        words >> v;
        return v;
      }();
    } else if (w == "or") {
      words >> d.also;
    } else if (w != ",") {
      // "A to B": w is A.
      d.rule.lo = std::stod(w);
      expect("to");
      words >> d.rule.hi;
    }
    // A comma that ends a number or a word is read with it.
    words >> std::ws;
    if (words.peek() == ',') words.get();
  }
  return d;
}

// The rows of the table: each option with its range text.
std::vector<std::pair<std::string, std::string>> TableRows() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/docs/options.md");
  std::vector<std::pair<std::string, std::string>> rows;
  bool on = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) on = line == "## Option values";
    if (!on || line.rfind("| `/", 0) != 0) continue;
    const size_t split = line.find(" | ");
    const std::string options = line.substr(2, split - 2);
    const std::string range = line.substr(split + 3, line.rfind(" |") - split - 3);
    for (size_t at = options.find("`/"); at != std::string::npos; at = options.find("`/", at + 1))
      rows.push_back({options.substr(at + 2, options.find('`', at + 1) - at - 2), range});
  }
  return rows;
}

std::string Text(double v) {
  std::ostringstream o;
  o.precision(17);
  o << v;
  return o.str();
}

}  // namespace

TEST(OptionValuesTable, RangesAreReadAsTheTableWritesThem) {
  EXPECT_EQ(ParseRange("whole number, 0 to 10000").rule.hi, 10000);
  EXPECT_EQ(ParseRange("whole number, 1 to 9 or 100 (the methods)").also, 100);
  const Documented open = ParseRange("number greater than 0, less than 1");
  EXPECT_TRUE(open.rule.loOpen && open.rule.hiOpen);
  EXPECT_EQ(open.rule.hi, 1);
  EXPECT_EQ(ParseRange("number, at least 0").rule.lo, 0);
  EXPECT_EQ(ParseRange("number greater than 0, at most 1").rule.hi, 1);
  EXPECT_EQ(ParseRange("whole number").rule.lo, -kNone);
}

TEST_F(CommandLineTest, EveryNumericOptionTakesTheRangeTheGuideGives) {
  const auto rows = TableRows();
  ASSERT_GT(rows.size(), 40u);
  std::vector<std::string> documented;
  for (const auto& row : rows) {
    SCOPED_TRACE("/" + row.first + ": " + row.second);
    documented.push_back(row.first);
    const Documented d = ParseRange(row.second);
    if (const NumberRule* rule = OptionNumberRule(row.first.c_str())) {
      EXPECT_EQ(rule->kind, d.rule.kind);
      EXPECT_EQ(rule->lo, d.rule.lo);
      EXPECT_EQ(rule->hi, d.rule.hi);
      EXPECT_EQ(rule->loOpen, d.rule.loOpen);
      EXPECT_EQ(rule->hiOpen, d.rule.hiOpen);
    }
    // The ends are taken, the values beyond them refused, whatever checks
    // them.
    const bool whole = d.rule.kind == NumberRule::kWhole;
    // A step past an end: 1 for a whole number, a thousandth or a billionth
    // part of a real one, whichever is more.
    auto step = [whole](double v) { return whole ? 1 : std::max(1e-3, std::fabs(v) * 1e-9); };
    std::vector<double> taken, refused;
    const double lo = d.rule.lo == -kNone ? (whole ? -2147483648.0 : -1e300) : d.rule.lo;
    const double hi = d.rule.hi == kNone ? (whole ? 2147483647.0 : 1e300) : d.rule.hi;
    (d.rule.loOpen ? refused : taken).push_back(lo);
    (d.rule.hiOpen ? refused : taken).push_back(hi);
    if (d.rule.loOpen) taken.push_back(lo + step(lo));
    if (d.rule.hiOpen) taken.push_back(hi - step(hi));
    if (!d.rule.loOpen && (whole || d.rule.lo != -kNone)) refused.push_back(lo - step(lo));
    if (!d.rule.hiOpen && (whole || d.rule.hi != kNone)) refused.push_back(hi + step(hi));
    if (!std::isnan(d.also)) {
      taken.push_back(d.also);
      refused.push_back(d.also + 1);
    }
    if (whole && hi > lo) refused.push_back(lo + 0.5);
    for (double v : taken) {
      ResetState();
      const ParseResult r = Parse({"/" + row.first, Text(v)});
      EXPECT_EQ(r.ok, 1) << Text(v) << ": " << r.err;
    }
    for (double v : refused) {
      ResetState();
      const ParseResult r = Parse({"/" + row.first, Text(v)});
      EXPECT_EQ(r.ok, 0) << Text(v);
      EXPECT_EQ(r.err.rfind("Error: option /" + row.first + " expects ", 0), 0u) << r.err;
    }
  }
  for (const std::string& name : OptionNames()) {
    if (!OptionNumberRule(name.c_str())) continue;
    EXPECT_NE(std::find(documented.begin(), documented.end(), name), documented.end())
        << "/" << name << " takes a number, and the table gives no range for it";
  }
}

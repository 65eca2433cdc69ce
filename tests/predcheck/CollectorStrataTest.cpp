// The collector's clearing, the option-list splitter and the enumeration of
// the strata over the prepared stratification values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/StartupRecords.h"
#include "modes/BinDataCollector.h"

namespace {

// A semicolon closes an element, it does not separate two: "CObs;EObs" gives the single element
// "CObs", so a list keeps its final name only if it ends in ';'. Empty elements between or before
// semicolons are kept, which leaves the positions of the others unchanged.
TEST(StrToArray, ElementsEndAtEachSemicolon) {
  struct Case {
    std::string text;
    std::vector<std::string> elements;
  };
  const Case cases[] = {
      {"CObs;EObs;", {"CObs", "EObs"}},
      {"CObs;EObs", {"CObs"}},  // text after the last ';' is no element
      {";CObs;", {"", "CObs"}},
      {"a;;b;", {"a", "", "b"}},
      {"CObs", {}},
      {"", {}},
      {";", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str_to_array(c.text), c.elements) << "text '" << c.text << "'";
}

class Strata : public ::testing::Test {
 protected:
  // allValues is global, so values left here would add strata to the tests that follow.
  void TearDown() override { allValues.clear(); }

  // Every stratum of the names, as (name, value) triples of the collector.
  std::vector<std::vector<std::pair<std::string, double>>> Enumerate(
      const std::vector<std::string>& names) {
    // One position per name, starting at 0. The vector must live across the calls, since
    // init_strats finds the next combination from it.
    std::vector<int> odometer(names.size(), 0);
    std::vector<std::vector<std::pair<std::string, double>>> out;
    bool first = true;
    // Each successful call leaves one stratum in the collector, overwriting the one before, so it
    // is copied out before the next call. first must be true for the opening call alone.
    while (init_strats(names, odometer, first, collector)) {
      EXPECT_EQ(collector.strata.size(), 3u);
      std::vector<std::pair<std::string, double>> s;
      for (const Stratum& e : collector.strata) s.emplace_back(e.name, e.value);
      out.push_back(s);
      first = false;
      // Stops after 101 strata, so that a broken end condition fails a size check and does not
      // hang the test.
      if (out.size() > 100) break;  // an enumeration that never ends
    }
    return out;
  }

  CGetBinDataCollector collector;
};

TEST_F(Strata, TwoByThreeValuesAscendingLastFastest) {
  // Repeated values in mixed order: preparation leaves each value once, largest first. The
  // enumeration below then runs in the reverse of that stored order.
  allValues["SEX"] = {1, 0, 1, 1, 0};
  allValues["DOSE"] = {100, 50, 200, 50, 100, 200};
  PrepareStratValues();
  EXPECT_EQ(allValues["SEX"], (std::vector<double>{1, 0}));  // descending
  EXPECT_EQ(allValues["DOSE"], (std::vector<double>{200, 100, 50}));
  const auto strata = Enumerate({"SEX", "DOSE"});
  // The last name turns fastest: SEX stays 0 while DOSE passes 50, 100 and 200, then SEX moves to
  // 1 and DOSE starts again.
  const std::vector<std::pair<double, double>> expected = {
      {0, 50}, {0, 100}, {0, 200}, {1, 50}, {1, 100}, {1, 200}};
  ASSERT_EQ(strata.size(), expected.size());
  for (size_t i = 0; i < strata.size(); ++i) {
    EXPECT_EQ(strata[i][0], std::make_pair(std::string("SEX"), expected[i].first));
    EXPECT_EQ(strata[i][1], std::make_pair(std::string("DOSE"), expected[i].second));
    // With two names the third entry is filled up with an empty name and the value 0.
    EXPECT_EQ(strata[i][2], std::make_pair(std::string(), 0.0));
  }
}

TEST_F(Strata, ValuesAreVisitedOnceInAscendingOrder) {
  allValues["WT"] = {3, 1, 3, 2};
  PrepareStratValues();
  const auto strata = Enumerate({"WT"});
  ASSERT_EQ(strata.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strata[i][0].second, i + 1.0);
}

TEST_F(Strata, NoNamesGiveOneStratumOfEverySubject) {
  const auto strata = Enumerate({});
  // The product over no names is 1: the first call succeeds and the second ends the loop.
  ASSERT_EQ(strata.size(), 1u);
  for (const auto& e : strata[0]) EXPECT_EQ(e, std::make_pair(std::string(), 0.0));
}

TEST_F(Strata, CovariateWithoutValuesCountsAsOneStratumOfValueZero) {
  // The product rule holds wherever the covariate without values stands.
  allValues["DOSE"] = {50, 100};
  PrepareStratValues();
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"NOSUCH", "DOSE"},
        std::vector<std::string>{"DOSE", "NOSUCH"},
        std::vector<std::string>{"DOSE", "NOSUCH", "DOSE"}}) {
    const auto strata = Enumerate(names);
    // NOSUCH counts as one value and DOSE as two, giving 1 * 2 = 2 strata. A name given twice has
    // two independent positions, hence 2 * 1 * 2 = 4 for the three names.
    const size_t expected = names.size() == 3 ? 4 : 2;
    ASSERT_EQ(strata.size(), expected) << names[0] << "," << names[1];
    for (const auto& s : strata)
      for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(s[k].first, names[k]);
        if (names[k] == "NOSUCH") {
          EXPECT_EQ(s[k].second, 0.0);
        }
      }
    if (names.size() == 2 && names[0] == "NOSUCH") {
      EXPECT_EQ(strata[0][1].second, 50);
      EXPECT_EQ(strata[1][1].second, 100);
    }
  }
}

TEST(Collector, ClearingKeepsNamesSubjectsAndStrata) {
  CGetBinDataCollector c;
  c.SetObsName(std::string(300, 'x'));
  EXPECT_EQ(c.obsName.size(), CGetBinDataCollector::kMaxNameLength);
  c.SetObsName("CObs");
  c.SetXVarName("TAD");
  c.xValues = {1};
  c.dvValues = {2};
  c.bqlFlags = {true};
  c.resetIndices = {0};
  c.sumXByPosition = {1};
  c.countByPosition = {1};
  // Lengths are listed once each in the order first seen, with their counts in a parallel list.
  // The calls 3, 0, 3 give lengths {3, 0} and counts {2, 1}; a profile of length 0 counts too.
  c.CountProfileLength(3);
  c.CountProfileLength(0);
  c.CountProfileLength(3);
  EXPECT_EQ(c.profileLengths, (std::vector<int>{3, 0}));
  EXPECT_EQ(c.profileLengthCounts, (std::vector<int>{2, 1}));
  EXPECT_EQ(c.profileCount, 3);
  // SetSubjectId sets the current id and AddSubjectId appends it to subjectIds, which then has one
  // entry.
  c.SetSubjectId({{-1, -1, -1, -1, 4}});
  c.AddSubjectId();
  c.strata.assign(3, Stratum{"WT", 70});
  c.subjectCount = 2;
  c.profileObsCount = 5;

  c.InitForNextObservable();
  EXPECT_EQ(c.Size(), 0u);
  EXPECT_TRUE(c.dvValues.empty() && c.bqlFlags.empty() &&
              c.resetIndices.empty() && c.sumXByPosition.empty() &&
              c.countByPosition.empty() && c.profileLengths.empty() &&
              c.profileLengthCounts.empty());
  // Counts are not negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(c.profileObsCount + c.subjectCount + c.profileCount, 0);
  EXPECT_EQ(c.obsName, "CObs");
  EXPECT_EQ(c.xVarName, "TAD");
  EXPECT_EQ(c.subjectIds.size(), 1u);
  EXPECT_EQ(c.strata[0].name, "WT");

  // Init empties the names as well, so a name has to be set after it. The subject ids have a reset
  // call of their own.
  c.Init();
  EXPECT_TRUE(c.obsName.empty() && c.xVarName.empty());
  c.ResetSubjectIds();
  EXPECT_TRUE(c.subjectIds.empty());
}

}  // namespace

// Categories of a categorical observable: the boundaries read from a /ycat
// element, each simulated value's category and the category labels.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckCategories.h"
#include "modes/PredCheckStats.h"
#include "tests/ModelExceptionText.h"

namespace {

using V = std::vector<double>;

TEST(Categories, BoundaryTexts) {
  struct Case {
    std::string text;
    std::set<double> boundaries;
  };
  const Case cases[] = {
      {"2 4", {2, 4}}, {"1-3", {1, 3}},  {"4,2,4", {2, 4}}, {"3,,7.5", {3, 7.5}},
      {"", {}},        {"0.5 .25", {0.25, 0.5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadCategoryBoundaries(c.text), c.boundaries) << c.text;
  // What the command line refuses ends the run, should the text come in
  // another way: a negative boundary (read without its sign), a run of
  // digits and '.' that is no number, text without a number.
  for (const char* text : {"-1 2", "0, -3", "1.2.3", ".", "a"})
    EXPECT_EQ(ExceptionText([&] { ReadCategoryBoundaries(text); }).rfind("option /ycat", 0), 0u)
        << text;
}

class CategoryMaps : public ::testing::Test {
 protected:
  void SetUp() override { c.SetObsName("Y"); }
  void TearDown() override {
    yCatBoundaries.clear();
    daPredCheckPredObsAllReps.clear();
  }
  void Run(const std::string& boundaries, const V& simulated) {
    yCatBoundaries = boundaries;
    daPredCheckPredObsAllReps = simulated;
    valueToCategory = {{-99, 9}};  // emptied first
    labels = {{9, "old"}};
    CalculateYCategoriesForOrdinalData(c, valueToCategory, labels);
  }
  CGetBinDataCollector c;
  std::map<double, int> valueToCategory;
  std::map<int, std::string> labels;
};

TEST_F(CategoryMaps, OneCategoryPerDistinctValueWithoutBoundaries) {
  Run("", {2, 0, 1, 1, 0, 2, 1.25});
  EXPECT_EQ(valueToCategory,
            (std::map<double, int>{{0, 0}, {1, 1}, {1.25, 2}, {2, 3}}));
  EXPECT_EQ(labels, (std::map<int, std::string>{
                        {0, "Y=0"}, {1, "Y=1"}, {2, "Y=1.25"}, {3, "Y=2"}}));
}

TEST_F(CategoryMaps, BoundariesAndTheIntegersInEachCategory) {
  Run("2 4", {0, 1, 2, 3, 5, 7, 3, 0});
  EXPECT_EQ(valueToCategory,
            (std::map<double, int>{
                {0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 2}, {7, 2}}));
  EXPECT_EQ(labels, (std::map<int, std::string>{
                        {0, "0<=Y<=1"}, {1, "2<=Y<=3"}, {2, "5<=Y<=7"}}));

  // Empty categories are labelled by their boundaries.
  Run("2 4", {0, 5});
  EXPECT_EQ(labels, (std::map<int, std::string>{
                        {0, "Y=0"}, {1, "2<=Y<4"}, {2, "Y=5"}}));
  Run("2 4.5", {3});
  EXPECT_EQ(labels, (std::map<int, std::string>{
                        {0, "Y<2"}, {1, "Y=3"}, {2, "Y>=4.5"}}));
  // Integer parts, truncated toward zero.
  Run("1", {-0.5, 0.25, 1.5, 2.75});
  EXPECT_EQ(labels,
            (std::map<int, std::string>{{0, "Y=0"}, {1, "1<=Y<=2"}}));
  // A value equal to a boundary lies above it; not-a-number has no category.
  Run("1-3", {1, 3, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(valueToCategory, (std::map<double, int>{{1, 1}, {3, 2}}));
  EXPECT_EQ(labels.size(), 3u);
}

}  // namespace

// The four binning methods on the x values alone, with the examples of their
// rules; k-means against R is in KMeansRTest.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "tests/ModelExceptionText.h"

namespace {

using V = std::vector<double>;
using I = std::vector<int>;

void ExpectBins(const BinSet& b, const V& centres, const V& lower,
                const V& upper, const I& index) {
  EXPECT_EQ(b.centres, centres);
  EXPECT_EQ(b.lowerBounds, lower);
  EXPECT_EQ(b.upperBounds, upper);
  EXPECT_EQ(b.binIndices, index);
}

TEST(BinningMethods, DistinctValues) {
  ExpectBins(BinDistinctValues({2, 1, 2, 3}), {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
             {1, 0, 1, 2});
  ExpectBins(BinDistinctValues({}), {}, {}, {}, {});
}

TEST(BinningMethods, GivenCentres) {
  // x = 5 lies as near 0 as 10 and goes up; the outer bounds stretch.
  ExpectBins(BinGivenCentres({5, -3, 25, 12, 20}, {20, 0, 10, 10}),
             {0, 10, 20}, {-3, 5, 15}, {5, 15, 25}, {1, 0, 2, 1, 2});
  // Without an observation near 10 its bin goes and the bin of 20 becomes
  // bin 1; the bounds of the remaining bins stay as they were.
  ExpectBins(BinGivenCentres({-3, 25, 1}, {0, 10, 20}), {0, 20}, {-3, 15},
             {5, 25}, {0, 1, 0});
  // One centre takes everything: below it and at or above it.
  ExpectBins(BinGivenCentres({-2, 4, 9}, {4}), {4}, {-2}, {9}, {0, 0, 0});
  // An empty list gives no bins and no bin numbers.
  ExpectBins(BinGivenCentres({1, 2}, {}), {}, {}, {}, {});
}

TEST(BinningMethods, GivenBoundaries) {
  ExpectBins(BinGivenBoundaries({1, 4, 9}, {8, 4}), {1, 4, 9}, {0, 4, 8},
             {4, 8, 9}, {0, 1, 2});
  // The middle bin is empty and goes; the centre is the mean of the bin.
  ExpectBins(BinGivenBoundaries({1, 9, 3, 12}, {4, 8, 4}), {2, 10.5}, {0, 8},
             {4, 12}, {0, 1, 0, 1});
  // Below 0 the first bound stretches; no boundaries give one bin.
  ExpectBins(BinGivenBoundaries({-2, 3}, {}), {0.5}, {-2}, {3}, {0, 0});
  ExpectBins(BinGivenBoundaries({}, {1}), {}, {}, {}, {});
}

TEST(BinningMethods, KMeans) {
  // Three start centres; x moves the centres to the means of their points.
  ExpectBins(BinKMeans({1, 2, 10, 11, 20, 21}, {2, 9, 19}), {1.5, 10.5, 20.5},
             {0, 6, 15.5}, {6, 15.5, 21}, {0, 0, 1, 1, 2, 2});
  // One centre: the loop stops at once with the start centre.
  ExpectBins(BinKMeans({1, 3, 8}, {2.5}), {2.5}, {0}, {8}, {0, 0, 0});
  // x below 0: the first bound is the smallest x.
  ExpectBins(BinKMeans({-4, -2, 6}, {-3, 6}), {-3, 6}, {-4, 1.5}, {1.5, 6},
             {0, 0, 1});
  // A tie goes to the lower centre.
  ExpectBins(BinKMeans({0, 5, 10}, {0, 10}), {2.5, 10}, {0, 6.25},
             {6.25, 10}, {0, 0, 1});
  // A start centre that draws no point is dropped and the points renumbered.
  ExpectBins(BinKMeans({1, 2, 3, 30}, {2, 100, 30}), {2, 30}, {0, 16},
             {16, 30}, {0, 0, 0, 1});
  // No start centre: no bins, every bin number 0.
  ExpectBins(BinKMeans({1, 2}, {}), {}, {}, {}, {0, 0});
}


TEST(BinningMethods, NumberListsAndStartCount) {
  EXPECT_EQ(ReadBinNumberList("/predcenters", "1, 2.5,4"), (V{1, 2.5, 4}));
  EXPECT_EQ(ReadBinNumberList("/predcenters", "-1,+2,.5,3e1"), (V{-1, 2, 0.5, 30}));
  // What the command line refuses ends the run, should the text come in
  // another way (reading stopped in silence at the first text it could not
  // read).
  for (const char* text : {"1 2", "1,x,3", "", "1,2,4e"})
    EXPECT_EQ(ExceptionText([&] { ReadBinNumberList("/predcenters", text); })
                  .rfind("option /predcenters", 0),
              0u)
        << text;

  CGetBinDataCollector c;
  EXPECT_EQ(KMeansStartCount(c), 0);
  for (int len : {2, 3, 3, 2, 4}) c.CountProfileLength(len);
  EXPECT_EQ(KMeansStartCount(c), 2);  // a tie: the first length met
  c.CountProfileLength(3);
  EXPECT_EQ(KMeansStartCount(c), 3);
}

TEST(BinningMethods, MethodsBySettingOfTheRun) {
  CGetBinDataCollector c;
  c.xValues = {2, 1, 2, 3};
  c.sumXByPosition = {1.5, 2.5};
  c.CountProfileLength(2);
  EXPECT_EQ(BinObservations(c, 0, "", "").centres, (V{1, 2, 3}));
  EXPECT_EQ(BinObservations(c, 7, "", "").centres, (V{1, 2, 3}));
  // k-means from the position means 1.5 and 2.5; x = 2 ties and goes down.
  EXPECT_EQ(BinObservations(c, 1, "", "").centres, (V{5.0 / 3, 3}));
  EXPECT_EQ(BinObservations(c, 2, "1, 3", "").centres, (V{1, 3}));
  EXPECT_EQ(BinObservations(c, 3, "", "2").centres, (V{1, 7.0 / 3}));
}

}  // namespace

#pragma once
// Binning of the independent variable for the predictive check: the binning
// run, which fills the collector (modes/BinDataCollector.h) with the
// observations of the current observable in the current stratum, and the
// four ways of grouping their x values into bins. CTarvex::GetBinInfo
// (driver/Tarvex.h) does both.
#include <set>
#include <string>
#include <vector>

#include "MUtil.h"
#include "output/DrawingCallbackTable.h"

class CGetBinDataCollector;
class CTarvex;

// The bins of one observable in one stratum: per bin its centre, lower and
// upper bound, the bins in ascending order; per collected observation (in
// the order of the collector's xValues) the number of its bin, from 0. With
// no bins the indices name no bin (k-means: all 0; given centres: none).
struct BinSet {
  std::vector<double> centres, lowerBounds, upperBounds;
  std::vector<int> binIndices;
};

// The callbacks of the binning run, all working on the collector that
// pGetBinCollector points at (nothing happens without one). Draws come from
// the run's own generator.
class BinCallbackTable : public DrawingCallbackTable {
 public:
  // Collects an observation of the collector's observable made while the
  // subject is in the stratum: its x value (time; "TAD" time after the last
  // dose; "PRED" the prediction; "DV" the observed value; another name that
  // model variable, 0 when unknown), observed value, below-limit bit, reset
  // count and subject, and counts it at its ordinal position.
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  // The subject's end counts its observations, when there are any, as one
  // profile length, without a stratum test.
  void OnEndId() override;
  // A reset inside the stratum counts the observations so far (even 0) as a
  // profile length; the count is not restarted.
  void OnReset() override;
};
extern BinCallbackTable cbGetBin;

// The binning run: every subject of event stream 1 once in simulation mode
// (residual errors drawn) with the random effects currently stored, while
// cbGetBin is installed by the caller. A subject that fails clears ok and
// ends the run with its model exception (also when the model gave no reason).
void GetBinTheta(int& ok);

// Of the /predx names, those that are model variables, found by running the
// subjects of event stream 1 in simulation mode (fixed draws, the run's
// random stream untouched) up to the first observation, where the model is
// asked for each; the built-in names (IsBuiltInXVariable) are not asked.
// When no subject reaches an observation (or one fails first) every name
// asked is returned.
std::set<std::string> XAxisModelVariables(const CTarvex& state,
                                          const std::vector<std::string>& names);

// Method 0: one bin per distinct x value, centre and both bounds equal to it.
BinSet BinDistinctValues(const std::vector<double>& x);
// Method 1, the number of start centres: the profile length counted most
// often (the first met on a tie); 0 without profile lengths.
int KMeansStartCount(const CGetBinDataCollector& collector);
// Method 1: k-means (Lloyd) from the given start centres. Each pass sorts
// the centres, assigns every x to the nearest centre (the lower one on a
// tie), stops when no assignment changed, else moves every centre to the
// mean of its x values and drops the centres left without any; at most 100
// such moves. Every observation starts in bin 0, so the start centres stay
// when the first pass assigns every x to the first centre. Bounds: from
// min(0, smallest x) to max(0, largest x), the midpoints between centres.
// No start centre gives no bins.
BinSet BinKMeans(const std::vector<double>& x,
                 std::vector<double> startCentres);
// Method 2: bins around the given centres (sorted, repeats dropped); an x
// between two centres goes to the nearer one, the upper one on a tie; bounds
// are the midpoints, the outer ones 0 stretched to the x values beyond the
// outer centres. Empty bins are removed.
BinSet BinGivenCentres(const std::vector<double>& x,
                       std::vector<double> centres);
// Method 3: m given boundaries (sorted, repeats dropped) make m + 1 bins; x
// goes to the bin numbered by how many boundaries are <= x; the outer bounds
// start at 0 and stretch to the x values beyond them; a bin's centre is the
// mean of its x values. Empty bins are removed.
BinSet BinGivenBoundaries(const std::vector<double>& x,
                          std::vector<double> boundaries);
// Removes, from the last bin down, every bin that no observation names,
// renumbering the observations of the bins above it.
void RemoveEmptyBins(BinSet& bins);
// The numbers of the comma-separated list of /predcenters or
// /predboundaries (option), as driver/ListOptionValues.h reads them; a list
// the reader cannot read whole (which the command line refuses) ends the
// run through a CModelException with the reader's line.
std::vector<double> ReadBinNumberList(const char* option, const std::string& text);
// The bins of the collected observations by method (0 distinct values, 1
// k-means, 2 given centres, 3 given boundaries; any other value acts as 0).
// The collector's sumXByPosition must already hold means.
BinSet BinObservations(const CGetBinDataCollector& collector, int method,
                       const std::string& centres,
                       const std::string& boundaries);

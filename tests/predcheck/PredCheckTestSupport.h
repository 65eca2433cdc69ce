#pragma once
// Shared set-up of the predictive-check tests that run subjects: the
// estimation tests' run state (the model of this build, its parameter
// vector), a stream of test subjects written here, the collector with the
// observable CObs, and readers of the R fixtures (fixtures/reference.R).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/StartupRecords.h"
#include "driver/RunOptions.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "mutil/MissingValue.h"
#include "tests/estim/EstimTestSupport.h"

namespace predcheck_test {

// One subject: a bolus of 100 into Aa at time 0 and observations of CObs.
struct TestSubject {
  double wt = 70;
  std::vector<double> times;    // observation times, ascending
  std::vector<double> values;   // observed values (default: 1 + time)
  std::vector<bool> bql;        // below the limit (default: none)
  // A reset record before observation i (i = times.size(): after the last);
  // time restarts at 0 and the dose is given again.
  std::vector<size_t> resetsBefore;
  // WT becomes newWt at this time (negative: never).
  double wtChangeAt = -1;
  double newWt = 0;
  // A second bolus of 50 at this time (negative: none).
  double doseAt = -1;
  bool withoutCovariate = false;  // the model cannot run it
};

inline void WriteSubject(StreamWriter& w, const TestSubject& s) {
  auto startBlock = [&](bool first) {
    if (first) w.Op(CLR_RESET);
    if (!s.withoutCovariate) w.Covariate("WT", s.wt);
    w.Init1().Bolus("Aa", 100).Row();
  };
  startBlock(true);
  double t = 0;
  bool changed = false, dosed = false;
  for (size_t i = 0; i <= s.times.size(); ++i) {
    for (size_t r : s.resetsBefore)
      if (r == i) {
        w.Reset();
        startBlock(false);
        t = 0;
      }
    if (i == s.times.size()) break;
    const double ti = s.times[i];
    if (!changed && s.wtChangeAt >= 0 && s.wtChangeAt <= ti) {
      w.Advance(s.wtChangeAt - t).Covariate("WT", s.newWt).Row();
      t = s.wtChangeAt;
      changed = true;
    }
    if (!dosed && s.doseAt >= 0 && s.doseAt <= ti) {
      w.Advance(s.doseAt - t).Bolus("Aa", 50).Row();
      t = s.doseAt;
      dosed = true;
    }
    const double v = i < s.values.size() ? s.values[i] : 1 + ti;
    const bool below = i < s.bql.size() && s.bql[i];
    w.Advance(ti - t).Observations({{"CObs", v, below}}).Row();
    t = ti;
  }
}

class BinningRun : public estim_test::EstimRun {
 protected:
  void SetUp() override {
    EstimRun::SetUp();
    if (IsSkipped()) return;
    collector.Init();
    collector.SetObsName("CObs");
    collector.strata.assign(3, Stratum());
    pGetBinCollector = &collector;
    iWhichBinOption = 1;
    tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);  // the table's last entry
  }

  void TearDown() override {
    if (!IsSkipped()) {
      pGetBinCollector = nullptr;
      SetCallbacks(nullptr);
      allValues.clear();
      ResetRunOptions();
      for (int i = 0; i < tarvex.nIds; ++i) {
        delete[] tarvex.idTable[i];
        tarvex.idTable[i] = nullptr;
      }
      tarvex.nIds = 0;
    }
    EstimRun::TearDown();
  }

  // The stream of the subjects, with level-5 ids "1", "2", ...
  void Use(const std::vector<TestSubject>& subjectList) {
    for (size_t k = 0; k < subjectList.size(); ++k) {
      const std::string text = std::to_string(k + 1);
      tarvex.InternSubjectIdString(text);
    }
    w = StreamWriter();
    for (size_t k = 0; k < subjectList.size(); ++k) {
      const int id = tarvex.LookupSubjectIdString(std::to_string(k + 1));
      if (k == 0)
        w.FirstSubject(id);
      else
        w.Id(5, id);
      WriteSubject(w, subjectList[k]);
    }
    w.End();
    UseStream(static_cast<int>(subjectList.size()));
  }

  // The binning run of the collector's observable and stratum, and its bins.
  BinSet Bin() {
    collector.InitForNextObservable();
    BinSet b;
    tarvex.GetBinInfo(b.centres, b.lowerBounds, b.upperBounds, b.binIndices,
                      collector);
    return b;
  }

  CGetBinDataCollector collector;
};

// The words of a fixture line after its first word; "NA" is missing.
inline std::vector<double> FixtureNumbers(const std::string& line,
                                          double missing = MISSING_VALUE) {
  std::istringstream s(line);
  std::string word;
  s >> word;
  std::vector<double> out;
  while (s >> word) out.push_back(word == "NA" ? missing : std::stod(word));
  return out;
}

inline std::ifstream OpenFixture(const std::string& name) {
  return std::ifstream(std::string(TARVEX_SOURCE_DIR) +
                       "/tests/predcheck/fixtures/" + name);
}

}  // namespace predcheck_test

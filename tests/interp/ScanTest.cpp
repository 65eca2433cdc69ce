// Scans over the event stream: skipping subjects, counting observations and
// the largest time, covariate means and medians, counting a whole stream.
#include <cmath>

#include "MUtil.h"
#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;

namespace {

// One subject's records, written by body after its id records, with the observation count and
// largest time that a scan started from zero must give.
struct CountCase {
  const char* what;
  std::function<void(StreamWriter&)> body;
  int nObs;
  double maxTime;
};

TEST(ScanTest, CountsObservationsAndTheLargestTime) {
  const std::vector<CountCase> cases = {
      {"OBS and EVENT counted, OBS_BQL not",
       [](StreamWriter& s) {
         s.Op(CLR_RESET).Covariate("WT", 70).Init1();
         // Two OBS and the EVENT make 3; the third value is flagged below the limit and is written
         // as OBS_BQL.
         s.Observations({{"CObs", 1}, {"CObs", 2}, {"CObs", 0.1, true}}).Row();
         s.Event("CObs", 1).Row();
       },
       3, 0},
      {"time advances add up within a reset block",
       [](StreamWriter& s) {
         // The first block reaches 2 + 3 = 5. Time starts again after the reset, so the second
         // block reaches only 4 and the largest stays 5.
         s.Op(CLR_RESET).Init1().Advance(2).Obs("CObs", 1).Advance(3);
         s.Obs("CObs", 1).Reset().Init1().Advance(4).Obs("CObs", 1);
       },
       3, 5},
      {"an infusion of 100 at rate 20 from time 3 lasts until 8",
       [](StreamWriter& s) {
         // The dose's own duration counts although no advance follows it: 3 + 100 / 20 = 8.
         s.Op(CLR_RESET).Init1().Advance(3).Infusion("Aa", 100, 20).Row();
       },
       0, 8},
      {"an infusion at rate 0 adds nothing",
       [](StreamWriter& s) {
         s.Op(CLR_RESET).Init1().Advance(3).Infusion("Aa", 100, 0).Row();
       },
       0, 3},
      {"ADDL block of 12 h run 3 times adds 36",
       [](StreamWriter& s) {
         // The count goes before the block and the block's advance is repeated: 1 + 3 x 12 = 37.
         s.Op(CLR_RESET).Init1().Advance(1).OpenAddl(3).Advance(12);
         s.BlockBolus("Aa", 100).CloseAddl().Row();
       },
       0, 37},
      {"ADDLNM adds its offset; count 2.5 runs 3 times",
       [](StreamWriter& s) {
         // The offset is added once, outside the repeats: 4 + 3 x 12 = 40. Cutting 2.5 down to 2
         // runs would give 28.
         s.Op(CLR_RESET).Init1().OpenAddlnm(2.5, 4).Advance(12);
         s.BlockBolus("Aa", 100).CloseAddlnm().Row();
       },
       0, 40},
      {"observations inside ADDL blocks are not counted; steady state adds no time",
       [](StreamWriter& s) {
         // The two ADDL runs advance 1 each, giving 2, and the steady-state block's 24 is left
         // out. Only the observation after both blocks is counted.
         s.Op(CLR_RESET).Init1().OpenAddl(2).Advance(1).Num(3);
         s.Named(OBS, "CObs").CloseAddl();
         s.OpenSS().BlockBolus("Aa", 1).Advance(24).CloseSS().Obs("CObs", 1);
       },
       1, 2},
      {"a block end with nothing to return to stops the count, not the walk",
       [](StreamWriter& s) {
         // RP has no open LP here, so count and time freeze at 1 and 1; going on would give 2 and
         // 6. The pointer must still reach the next subject.
         s.Op(CLR_RESET).Init1().Advance(1).Obs("CObs", 1).Op(RP);
         s.Advance(5).Obs("CObs", 1);
       },
       1, 1},
      {"repeated block",
       [](StreamWriter& s) {
         // Unlike ADDL, the repeat count follows the block: 3 runs of 2 give 6.
         s.Op(CLR_RESET).Init1().Op(CLR).Op(LP).Advance(2).Op(RP).Num(3);
         s.Op(RPT).Obs("CObs", 1);
       },
       1, 6},
  };
  for (const auto& c : cases) {
    StreamWriter w;
    w.FirstSubject(0);
    c.body(w);
    // Kept as an offset, not a pointer, because the writes that follow can reallocate the writer's
    // bytes.
    size_t next = w.Size();
    // The next subject carries an observation of its own, so a scan that ran past the boundary
    // would count one too many.
    w.Id(5, 1).Obs("CObs", 9).End();
    const unsigned char* p = SubjectStart(w);
    int nObs = 0;
    double maxTime = 0;
    ScanOneSubjectCountObs(&p, &nObs, &maxTime);
    EXPECT_EQ(nObs, c.nObs) << c.what;
    EXPECT_DOUBLE_EQ(maxTime, c.maxTime) << c.what;
    EXPECT_EQ(p, w.At(next)) << c.what;
  }
}

TEST(ScanTest, CountOnlyRaisesTheCallersValues) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Op(CLR_RESET).Init1().Advance(2).Obs("CObs", 1);
  });
  const unsigned char* p = SubjectStart(w);
  // The two outputs accumulate differently: the count is added to (5 + 1 = 6), while the time is a
  // maximum, so 2 does not replace 10.
  int nObs = 5;
  double maxTime = 10;
  ScanOneSubjectCountObs(&p, &nObs, &maxTime);
  EXPECT_EQ(nObs, 6);
  EXPECT_EQ(maxTime, 10);
}

TEST(ScanTest, BrokenStreamStillEndsTheScanAtTheSubjectEnd) {
  StreamWriter w;
  w.FirstSubject(0).Op(CLR).Op(DT).Obs("CObs", 1);  // DT without a value
  size_t next = w.Size();
  w.Id(5, 1).End();
  const unsigned char* p = SubjectStart(w);
  int nObs = 0;
  double maxTime = 0;
  ScanOneSubjectCountObs(&p, &nObs, &maxTime);
  EXPECT_EQ(p, w.At(next));
  EXPECT_STREQ(GetErrorMsg(), "");  // a scan stores no model message
}

TEST(ScanTest, SkipsOneSubjectToTheNextIdRecordOrTheEnd) {
  StreamWriter w;
  w.FirstSubject(0).Op(CLR_RESET).Covariate("WT", 1).Init1();
  // A block holding records with names is stepped over whole.
  w.OpenAddl(2).Advance(1).BlockBolus("Aa", 5).Num(1).Named(OBS, "CObs");
  w.CloseAddl().Obs("CObs", 1).Row();
  size_t second = w.Size();
  // The next subject changes from level 3 inwards, so three id records precede its data and the
  // scan must stop at the first of them.
  w.Id(3, 4).Id(4, -1).Id(5, 1).Obs("CObs", 1);
  size_t end = w.Size();
  w.End();
  const unsigned char* p = SubjectStart(w);
  ScanOneSubject(&p);
  EXPECT_EQ(p, w.At(second));
  // A scan starts behind the subject's id records, hence the step over all three; starting on one
  // would meet a subject boundary at once.
  p = w.At(second + 3 * kIdRecordSize);
  ScanOneSubject(&p);
  // The end byte is not consumed: the pointer rests on it.
  EXPECT_EQ(p, w.At(end));
}

struct CovCase {
  const char* what;
  std::function<void(StreamWriter&)> body;
  double mean, median;
};

TEST(ScanTest, CovariateMeanAndMedian) {
  const std::vector<CovCase> cases = {
      {"COVR 70 and FCOVR (70, dt, 74)",
       [](StreamWriter& s) {
         // The interval record enters the mean as its midpoint, (70 + 74) / 2 = 72, and its length
         // of 2 is no weight: (70 + 72) / 2 = 71. The median takes only its first value, 70.
         s.Covariate("WT", 70).IntervalCovariate(FCOVR, "WT", 70, 2, 74);
       },
       71, 70},
      {"only COVR records: the median is the last value",
       [](StreamWriter& s) {
         s.Covariate("WT", 60).Covariate("WT", 80).Covariate("WT", 65);
       },
       (60 + 80 + 65) / 3.0, 65},
      {"interval records give the median of their first values",
       [](StreamWriter& s) {
         // The midpoints 79, 62.5 and 41 make the mean; the median is the middle of the first
         // values 68, 75 and 72.
         s.IntervalCovariate(DCOVR, "WT", 68, 1, 90);
         s.IntervalCovariate(FCOVR, "WT", 75, 1, 50);
         s.IntervalCovariate(DCOVR, "WT", 72, 1, 10);
       },
       (79 + 62.5 + 41) / 3.0, 72},
      {"other names, doses and blocks are ignored",
       [](StreamWriter& s) {
         // The dose and the block's record share the name WT, so matching by name alone would pull
         // in 1000 or 999.
         s.Covariate("HT", 180).Covariate("WT", 50).Bolus("WT", 1000);
         s.OpenAddl(2).Num(999).Named(COVR, "WT").CloseAddl();
       },
       50, 50},
  };
  for (const auto& c : cases) {
    StreamWriter w = OneSubject(c.body);
    double mean = MISSING_VALUE, median = MISSING_VALUE;
    const unsigned char* p = SubjectStart(w);
    ScanOneSubjectGetCovariateMean(&p, "WT", &mean);
    EXPECT_EQ(p, w.At(w.Size() - 1)) << c.what;
    p = SubjectStart(w);
    ScanOneSubjectGetCovariateMedian(&p, "WT", &median);
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.what;
    EXPECT_DOUBLE_EQ(median, c.median) << c.what;
  }
}

TEST(ScanTest, CovariateNeverSetLeavesTheValueAlone) {
  StreamWriter w = OneSubject([](StreamWriter& s) { s.Covariate("HT", 1); });
  double mean = -1, median = -2;
  const unsigned char* p = SubjectStart(w);
  ScanOneSubjectGetCovariateMean(&p, "WT", &mean);
  p = SubjectStart(w);
  ScanOneSubjectGetCovariateMedian(&p, "WT", &median);
  EXPECT_EQ(mean, -1);
  EXPECT_EQ(median, -2);
}

TEST(ScanTest, CountsTheSubjectsOfAStream) {
  StreamWriter w;
  w.FirstSubject(0).Op(CLR_RESET).Init1().Advance(5).Obs("CObs", 1);
  w.Id(5, 1).Op(CLR_RESET).Init1().Advance(9).Obs("CObs", 1).Obs("CObs", 2);
  // A subject may open at any level; each level-5 record here starts one, giving 3. Observations
  // sum over subjects, 1 + 2 + 1 = 4, but time is the largest of 5, 9 and 0, not their sum.
  w.Id(2, 3).Id(3, -1).Id(4, -1).Id(5, 2).Obs("CObs", 1);
  w.End();
  int nSubj = -1, nObs = -1;
  double maxTime = -1;
  CountStreamSubjObs(w.Data(), static_cast<long>(w.Size()), nSubj, nObs,
                     maxTime);
  EXPECT_EQ(nSubj, 3);
  EXPECT_EQ(nObs, 4);
  EXPECT_EQ(maxTime, 9);

  // No bytes, only the end byte, or a first byte that is not a level-1
  // record: no subjects, and the largest time stays as the caller set it.
  StreamWriter endOnly;
  endOnly.End();
  StreamWriter noLevel1;
  noLevel1.Id(5, 0).Obs("CObs", 1).End();
  for (const StreamWriter* s : {&endOnly, &noLevel1}) {
    // Starting from -1 tells a count that was set to 0 from one left untouched, and shows that the
    // time is not written.
    nSubj = nObs = -1;
    maxTime = -1;
    CountStreamSubjObs(s->Data(), static_cast<long>(s->Size()), nSubj, nObs,
                       maxTime);
    EXPECT_EQ(nSubj, 0);
    EXPECT_EQ(nObs, 0);
    EXPECT_EQ(maxTime, -1);
  }
  CountStreamSubjObs(nullptr, 0, nSubj, nObs, maxTime);
  EXPECT_EQ(nSubj, 0);
}

}  // namespace

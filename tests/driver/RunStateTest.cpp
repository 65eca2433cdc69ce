// The run state: its defaults, the current-row accessors, the parameter
// count, omega storage, the subject-id table and the unit collection.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/DataBuffer.h"
#include "data/ReadData.h"
#include "driver/JobSequence.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "mutil/MissingValue.h"

TEST(RunState, FreshStateHasEveryDefault) {
  CTarvex t;
  EXPECT_EQ(t.iMode, 0);
  EXPECT_EQ(t.whichRD, 0);
  EXPECT_EQ(t.nIds, 0);
  // The growth test below counts its insertions from this capacity.
  EXPECT_EQ(t.nIdCapacity, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(t.idTable[i], nullptr);
  EXPECT_EQ(t.sModelDll, "./Model.dll");
  EXPECT_EQ(t.sModelTextFile, "./test.mdl");
  EXPECT_EQ(t.sOutFile, "out.txt");
  EXPECT_EQ(t.sSplusFile, "dmp.txt");
  EXPECT_EQ(t.sSimOutFile, "dat3.txt");
  EXPECT_EQ(t.sPredOutFile, "dat2.txt");
  for (const std::string* s : {&t.sPlotInFile, &t.sPlotInAsciiFile,
                               &t.sPlotOutFile, &t.sFixefFile,
                               &t.sColdefsFile1, &t.sDataFile1})
    EXPECT_EQ(*s, "");
  EXPECT_EQ(t.iSample, 300);
  EXPECT_EQ(t.iSirSamp, 10);
  EXPECT_EQ(t.dAccRatio, 0.1);
  EXPECT_EQ(t.dMinObs, 1e100);
  EXPECT_EQ(t.dMinObsStart, 1e100);
  EXPECT_EQ(t.stream1.nBytes, 0);
  EXPECT_EQ(t.stream2.byteBuf, nullptr);
  EXPECT_EQ(t.GetParamCount(), 0);
}

TEST(RunState, AccessorsWithoutACurrentDataset) {
  CTarvex t;
  // 3 is tried beside the default 0 because a selector that matches no dataset must act like no
  // selection.
  for (int which : {0, 3}) {
    t.whichRD = which;
    EXPECT_EQ(t.getRD(), nullptr);
    EXPECT_EQ(t.GetId1(), -1.0);
    EXPECT_EQ(t.GetId5(), -1.0);
    // Without a dataset the ids answer -1 while the numeric values answer MISSING_VALUE.
    EXPECT_EQ(t.GetII(), MISSING_VALUE);
    EXPECT_EQ(t.GetSSOff(), MISSING_VALUE);
    EXPECT_EQ(t.GetTime(), MISSING_VALUE);
    EXPECT_FALSE(t.HasII());
    EXPECT_FALSE(t.HasReset());
    EXPECT_FALSE(t.GetReset());
    EXPECT_FALSE(t.HasSS());
    EXPECT_FALSE(t.GetSS1());
  }
}

TEST(RunState, AccessorsReadTheCurrentRowOfTheSelectedDataset) {
  CTarvex t;
  t.whichRD = 2;
  ASSERT_EQ(t.getRD(), &t.rd2);
  t.rd2.curRow = {7.0, 3.0, 2.0, 12.0};
  // No reset, steady-state or interdose column mapped.
  EXPECT_FALSE(t.HasReset());
  EXPECT_FALSE(t.GetReset());
  EXPECT_FALSE(t.GetSS1());
  // With a dataset but no interdose column the answer is 0, not the MISSING_VALUE given when there
  // is no dataset at all.
  EXPECT_EQ(t.GetII(), 0.0);
  EXPECT_EQ(t.GetId5(), -1.0);
  // Id level n is mapped by iIdCol[n - 1]: GetId5 reads column 0 (7.0) and GetId1 column 3 (12.0),
  // which the interdose mapping below shares.
  t.rd2.iIdCol[4] = 0;
  t.rd2.iIdCol[0] = 3;
  t.rd2.iResetCol = 1;
  t.rd2.dResetLow = 1.0;
  t.rd2.dResetHigh = 3.0;  // the upper end is inside the range
  t.rd2.iSSCol = 2;
  t.rd2.iIICol = 3;
  EXPECT_EQ(t.GetId5(), 7.0);
  EXPECT_EQ(t.GetId1(), 12.0);
  EXPECT_TRUE(t.HasReset());
  EXPECT_TRUE(t.GetReset());
  // The reset cell holds 3.0, so lowering the upper end to 2.5 puts it outside the range.
  t.rd2.dResetHigh = 2.5;
  EXPECT_FALSE(t.GetReset());
  EXPECT_TRUE(t.HasSS());
  // The one steady-state cell holds 2.0, which answers GetSS2 and not GetSS1.
  EXPECT_FALSE(t.GetSS1());
  EXPECT_TRUE(t.GetSS2());
  EXPECT_TRUE(t.HasII());
  EXPECT_EQ(t.GetII(), 12.0);
  t.rd2.curRow[3] = MISSING_VALUE;  // an empty cell stays as stored
  EXPECT_EQ(t.GetII(), MISSING_VALUE);
  // The accessors follow whichRD at each call: the mappings and row set up in rd2 no longer count.
  t.whichRD = 4;
  EXPECT_EQ(t.GetId5(), -1.0);
}

TEST(RunState, ParameterCountAndMaximumTimeWithoutSubjects) {
  // The model of this build: 7 fixed effects, 1 error parameter, 4
  // subject-level random effects; no data, so no subjects.
  CTarvex t;
  t.CalcParamCount();
  // This is 14 * 10 + 18 = 158. The 0 is the number of subjects, so the product does not vanish
  // without data.
  EXPECT_EQ(t.GetParamCount(), (4 + 10) * (0 + 10) + 7 + 1 + 10);
  EXPECT_EQ(GetMaxTime(), -1.0);
  // dSimMax lives outside CTarvex, so the options are reset before and after, lest a value leak
  // between tests.
  ResetRunOptions();
  t.iMode = 3;
  dSimMax = 48.0;
  t.CalcParamCount();
  EXPECT_EQ(GetMaxTime(), 48.0);
  // dSimMax is still 48 here, but mode 0 does not take it as the maximum time.
  t.iMode = 0;
  t.CalcParamCount();
  EXPECT_EQ(GetMaxTime(), -1.0);
  ResetRunOptions();
}

TEST(RunState, OmegaStorageIsAllocatedOnce) {
  CheckOmega5Allocated(4);
  double* first = omega5;
  double* firstChol = omega5cholUL;
  // A larger size on the second call must still leave both global pointers as they were, so that
  // copies of them stay good.
  CheckOmega5Allocated(7);
  EXPECT_EQ(omega5, first);
  EXPECT_EQ(omega5cholUL, firstChol);
}

namespace {

// Its bytes sort after every ASCII digit and letter. It is put in first, and later ids go in front
// of it.
const std::string kSentinel(4, '\x7f');

// nIds includes the sentinel, so it shows up in the result as well.
std::vector<std::string> Table(const CTarvex& t) {
  std::vector<std::string> v;
  for (int i = 0; i < t.nIds; ++i) v.push_back(t.idTable[i]);
  return v;
}

}  // namespace

TEST(SubjectIdTable, InternKeepsTextsSortedBeforeTheSentinel) {
  CTarvex t;
  t.InsertSubjectAt(kSentinel.c_str(), 0);
  EXPECT_EQ(t.InternSubjectIdString("3"), 0);
  // An insertion shifts the entries behind it: "3" moves from 0 to 1 here, then to 2 once "2" is
  // added. An index is good only until the next new text.
  EXPECT_EQ(t.InternSubjectIdString("1"), 0);
  EXPECT_EQ(t.InternSubjectIdString("2"), 1);
  EXPECT_EQ(Table(t), (std::vector<std::string>{"1", "2", "3", kSentinel}));
  // A text already present returns its index and adds nothing.
  EXPECT_EQ(t.InternSubjectIdString("2"), 1);
  EXPECT_EQ(t.nIds, 4);
  // Lookup never inserts; an unknown text gives -1.
  EXPECT_EQ(t.LookupSubjectIdString("4"), -1);
  EXPECT_EQ(t.LookupSubjectIdString("3"), 2);
  EXPECT_EQ(t.InternSubjectIdString(""), 0);
  EXPECT_EQ(t.InternSubjectIdString("10"), 2);  // byte order: "1" < "10" < "2"
  // Index 5 was the sentinel's own place; the new text takes it and the sentinel moves to 6.
  EXPECT_EQ(t.InternSubjectIdString("\xc3\xa9"), 5);  // high bytes: still
  EXPECT_EQ(Table(t).back(), kSentinel);             // before the sentinel
  EXPECT_EQ(t.LookupSubjectIdString(""), 0);
}

TEST(SubjectIdTable, GrowsByFiveQuarters) {
  CTarvex t;
  t.InsertSubjectAt(kSentinel.c_str(), 0);  // insertion 1
  char id[16];
  auto intern = [&](int i) {
    // Padding with zeros makes byte order equal number order, so id i ends up at index i - 1.
    std::snprintf(id, sizeof id, "%05d", i);
    t.InternSubjectIdString(id);
  };
  for (int i = 1; i <= 94; ++i) intern(i);  // insertions 2..95
  EXPECT_EQ(t.nIdCapacity, 100);
  // The table grows while 5 slots are still free: 95 of 100 are used before this insertion, and
  // 120 of 125 before the next growth.
  intern(95);  // the 96th insertion
  EXPECT_EQ(t.nIdCapacity, 125);
  for (int i = 96; i <= 119; ++i) intern(i);
  EXPECT_EQ(t.nIdCapacity, 125);
  intern(120);  // the 121st
  // 125 * 5 / 4 is 156.25, cut to 156.
  EXPECT_EQ(t.nIdCapacity, 156);
  EXPECT_EQ(t.nIds, 121);
  for (int i = 1; i <= 120; ++i) {
    std::snprintf(id, sizeof id, "%05d", i);
    ASSERT_EQ(t.LookupSubjectIdString(id), i - 1);
  }
  EXPECT_STREQ(t.idTable[120], kSentinel.c_str());
}

// Interning many texts at once leaves the table (entries, order, the last
// entry that never moves, and the capacity) exactly as interning them one by
// one does: with and without the sentinel, with repeats, texts that sort
// after the sentinel, the sentinel's own text and the empty text.
TEST(SubjectIdTable, InterningAtOnceEqualsOneByOne) {
  // A fixed seed makes each trial repeatable. The shift drops the low bits, which repeat with
  // short periods in a generator of this kind.
  std::uint64_t state = 12345;
  auto next = [&]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (unsigned)(state >> 33);
  };
  const std::string pool[] = {"", "1", "10", "2", "A", "a", "\xc3\xa9",
                              "\x7f\x7f\x7f\x7f", "\x7f\x7f\x7f\x7f\x7f",
                              "\x80", "S 1", "S 1 "};
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const bool sentinel = trial % 2 == 0;
    std::vector<std::string> texts;
    // Early trials stay at 12 texts or fewer; later ones can reach 400, enough to make the table
    // grow.
    const int n = 1 + next() % (trial < 20 ? 12 : 400);
    for (int i = 0; i < n; ++i)
      texts.push_back(next() % 3 ? std::to_string(next() % 300)
                                 : pool[next() % (sizeof pool / sizeof *pool)]);
    CTarvex one, all;
    for (CTarvex* t : {&one, &all})
      if (sentinel) t->InsertSubjectAt(kSentinel.c_str(), 0);
    // A first batch, then a second onto the filled table.
    const size_t half = texts.size() / 2;
    for (const std::string& text : texts) one.InternSubjectIdString(text);
    // The views point into texts, which must stay unchanged until both batches are interned. With
    // a single text the first batch is empty.
    std::vector<std::string_view> first, second;
    for (size_t i = 0; i < texts.size(); ++i)
      (i < half ? first : second).push_back(texts[i]);
    all.InternSubjectIdStrings(first);
    all.InternSubjectIdStrings(second);
    EXPECT_EQ(Table(all), Table(one));
    EXPECT_EQ(all.nIdCapacity, one.nIdCapacity);
    for (const std::string& text : texts)
      EXPECT_EQ(all.LookupSubjectIdString(text),
                one.LookupSubjectIdString(text));
  }
}

TEST(UnitCollection, FirstUnitOfAVariableStaysAndEmptyUnitsAreSkipped) {
  CTarvex t;
  auto covariate = [](const char* name, int col) {
    auto m = std::make_shared<CColumnMappingCovariate>();
    m->sCovName = name;
    m->iCol = col;
    return m;
  };
  auto time = std::make_shared<CColumnMappingTime>();
  time->iCol = 3;
  auto dose = std::make_shared<CColumnMappingDosepoint1>();
  dose->sDoseName = "Aa";  // no amount column: no unit
  // Units are indexed by a mapping's iCol: the first WT has an empty unit and is passed over, the
  // second supplies "kg".
  t.rd1.colUnits = {"", "kg", "lb", "h"};
  t.rd1.colmaps = {covariate("WT", 0), covariate("WT", 1), time, dose};
  t.rd2.colUnits = {"lb"};
  // This WT comes after one that already has a unit, so "lb" must not replace "kg".
  t.rd2.colmaps = {covariate("WT", 0)};
  t.rd4.colUnits = {"mg"};
  // Collected units outlive the CTarvex they came from, so they are cleared here and again at the
  // end.
  ClearUnits();
  CollectVariableUnits(t);
  char units[MODEL_UNITS_BUFFER_SIZE];
  GetVarUnits("WT", units);
  EXPECT_STREQ(units, "kg");
  GetVarUnits("Aa", units);
  // The buffer still held "kg", so this also shows that a variable without a unit overwrites it
  // with an empty text.
  EXPECT_STREQ(units, "");
  ClearUnits();
}

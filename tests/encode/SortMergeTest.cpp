// Row sorting (with /sort), replication of datasets without ids and the
// merge of the datasets' rows.
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

typedef std::vector<std::string> Texts;
typedef std::vector<std::uint16_t> Sources;

const char kObsCols[] = "id(ID)\ntime(TIME)\nobs(CObs = DV)\n";
const char kDoseCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n";

Inputs Sorted(const std::string& data) {
  Inputs in{kObsCols, data};
  in.sort = true;
  in.encode = false;
  return in;
}

TEST(SortRows, NumericIdsSortAsNumbersUntilOneIsText) {
  {
    InputRun run(Sorted("## ID, TIME, DV\n2, 0, 1\n10, 0, 1\n1, 0, 1\n"));
    EXPECT_EQ(MainColumn("ID"), (Texts{"1", "2", "10"}));
  }
  {
    InputRun run(
        Sorted("## ID, TIME, DV\n2, 0, 1\n10, 0, 1\n1, 0, 1\nA, 0, 1\n"));
    EXPECT_EQ(tarvex.rd1.bIdText[4], true);
    EXPECT_EQ(MainColumn("ID"), (Texts{"1", "10", "2", "A"}));
  }
}

TEST(SortRows, IdsSortAsTheNumbersTheyWriteWhole) {
  // Past the int range and decimals: every digit counts. Equal numbers
  // written otherwise (1.5 and 1.50) are two ids, in the order of their
  // texts; rows of one id and time keep their file order.
  InputRun run(
      Sorted("## ID, TIME, DV, TAG\n"
             "3000000002, 0, 1, a\n"
             "1.7, 3, 1, b\n"
             "2147483648, 0, 1, c\n"
             "1.5, 2, 1, d\n"
             "1.50, 0, 1, e\n"
             "1.7, 2, 1, f\n"
             "3000000001, 0, 1, g\n"
             "1.5, 2, 1, h\n"
             "2147483647, 0, 1, i\n"
             "1.5, 1, 1, j\n"));
  EXPECT_EQ(tarvex.rd1.bIdText[4], false);
  EXPECT_EQ(MainColumn("TAG"), (Texts{"j", "d", "h", "e", "f", "b", "i", "c", "g", "a"}));
}

TEST(SortRows, UnsortedRunKeepsFileOrder) {
  Inputs in = Sorted("## ID, TIME, DV\n2, 0, 1\n1, 0, 1\n");
  in.sort = false;
  InputRun run(in);
  EXPECT_EQ(MainColumn("ID"), (Texts{"2", "1"}));
}

TEST(SortRows, DatasetWithoutIdsSortsByTimeAndIsReplicatedPerSubject) {
  Inputs in = Sorted("## ID, TIME, DV\n1, 1, 4\n1, 9, 4\n2, 1, 6\n3, 2, 6\n");
  in.cols2 = "time(TIME)\ndose(Aa = AMT)\n";
  in.data2 = "## TIME, AMT, TAG\n8, 50, late\n0, 100, early\n";
  InputRun run(in);
  const CReadData& d = tarvex.rd2;
  ASSERT_EQ(d.nRow, 6);
  const int tag = d.ColNameIndex("TAG", 1);
  Texts tags, ids;
  for (int r = 0; r < d.nRow; ++r) {
    tags.emplace_back(d.cellText[(size_t)r * d.nCol + tag]);
    ids.emplace_back(d.cellText[(size_t)r * d.nCol + d.iIdCol[4]]);
  }
  EXPECT_EQ(tags, (Texts{"early", "late", "early", "late", "early", "late"}));
  EXPECT_EQ(ids, (Texts{"1", "1", "2", "2", "3", "3"}));
  EXPECT_EQ(d.iIdCol[4], 3);  // the added column follows the three read
  // Each subject's doses merge with its own rows by time.
  EXPECT_EQ(tarvex.rowOrder, (Sources{2, 1, 2, 1, 2, 1, 2, 2, 1, 2}));
}

TEST(MergeRows, ParametersRowsComeFirstInTheirSubject) {
  Inputs in{kObsCols, "## ID, TIME, DV\n1, 0, 1\n1, 4, 2\n2, 0, 3\n"};
  in.cols2 = kDoseCols;
  in.data2 = "## ID, TIME, AMT\n1, 0, 100\n2, 0, 100\n";
  in.cols4 = "id(ID)\ncovr(WT = WT)\n";
  in.data4 = "## ID, WT\n1, 70\n2, 80\n";
  in.encode = false;
  InputRun run(in);
  EXPECT_EQ(tarvex.rowOrder, (Sources{4, 2, 1, 1, 4, 2, 1}));
  EXPECT_EQ(tarvex.nRows, 7);
}

TEST(MergeRows, IdsPairAsWrittenWithAndWithoutSort) {
  // Ids that one int or the integer part would mix up: each dose goes to
  // its own subject (an id written otherwise, 01 for 1, is no subject of
  // the main data set: RefusedInputs).
  for (const bool sort : {false, true}) {
    Inputs in{kObsCols,
              "## ID, TIME, DV\n1.5, 1, 1\n1.7, 1, 2\n2147483647, 1, 3\n"
              "2147483648, 1, 4\n3000000001, 1, 5\n3000000002, 1, 6\n"};
    in.cols2 = kDoseCols;
    in.data2 =
        "## ID, TIME, AMT\n1.5, 0, 100\n1.7, 0, 100\n2147483647, 0, 100\n"
        "2147483648, 0, 100\n3000000001, 0, 100\n3000000002, 0, 100\n";
    in.sort = sort;
    in.encode = false;
    InputRun run(in);
    EXPECT_EQ(tarvex.rowOrder, (Sources{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1})) << sort;
  }
}

TEST(MergeRows, DecreasingTimeStartsANewBlockWithoutResetColumn) {
  // Main rows 0, 5 | 2 form two blocks, dosing rows 0, 3 one: the second
  // main block follows the whole first block of the dosing rows.
  Inputs in{kObsCols, "## ID, TIME, DV\n1, 0, 1\n1, 5, 2\n1, 2, 3\n"};
  in.cols2 = kDoseCols;
  in.data2 = "## ID, TIME, AMT\n1, 0, 100\n1, 3, 100\n";
  in.encode = false;
  InputRun run(in);
  EXPECT_EQ(tarvex.rowOrder, (Sources{2, 1, 2, 1, 1}));
}

TEST(MergeRows, TextIdsAboveCode127StillSortBeforeTheEnd) {
  // Once the dosing rows are used up, the main rows of the id that begins
  // with a byte above 127 still follow (no endless taking of used-up rows).
  Inputs in{kObsCols, "## ID, TIME, DV\nab, 0, 1\n\xC3\xA9t\xC3\xA9, 0, 2\n"};
  in.cols2 = kDoseCols;
  in.data2 = "## ID, TIME, AMT\nab, 0, 100\n";
  in.encode = false;
  InputRun run(in);
  EXPECT_EQ(tarvex.rowOrder, (Sources{2, 1, 1}));
  // The sentinel left the count of the table, not the id.
  ASSERT_EQ(tarvex.nIds, 2);
  EXPECT_STREQ(tarvex.idTable[1], "\xC3\xA9t\xC3\xA9");
}

TEST(MergeRows, TextLevelAppliesToEveryDataset) {
  // The id A makes level 5 text in the main dataset, so the dosing ids 9
  // and 10 are compared as text too: 10 before 9.
  Inputs in{kObsCols, "## ID, TIME, DV\n10, 0, 1\n9, 0, 1\nA, 0, 1\n"};
  in.cols2 = kDoseCols;
  in.data2 = "## ID, TIME, AMT\n10, 0, 100\n9, 0, 100\n";
  in.sort = true;
  in.encode = false;
  InputRun run(in);
  EXPECT_EQ(MainColumn("ID"), (Texts{"10", "9", "A"}));
  EXPECT_EQ(tarvex.rowOrder, (Sources{2, 1, 2, 1, 1}));
}

}  // namespace

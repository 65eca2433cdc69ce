/*
 * Checks the driver's helpers for sorting and searching doubles, finding and quoting names, CSV
 * text, and files. The array tests pass a start index and a count, and place values so that a step
 * outside that range shows. The CSV test joins the output of both quoting functions into one line
 * and splits it again, which holds writer and reader to the same rules. The file tests run in a
 * directory made before each test and deleted after it. The handler test is one sequence in which
 * the append and the reads depend on the file left by the steps before.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "tests/ModelExceptionText.h"
#include "driver/Utilities.h"

namespace {

TEST(Sorting, MergeSortIsStableAndTouchesOnlyItsRange) {
  // Stability: tag each 1 by its sign bit (-0.0 and 0.0 compare equal).
  double z[4] = {0.0, -1.0, -0.0, -1.0};
  // Expected order is -1, -1, +0, -0. Since the two zeros compare equal, only their sign bits can
  // show whether they were swapped.
  MergeSortDoubles(z, 0, 4);
  EXPECT_EQ(z[0], -1.0);
  EXPECT_FALSE(std::signbit(z[2]));  // the earlier zero (+0) stays first
  EXPECT_TRUE(std::signbit(z[3]));

  double a[4] = {3, 1, 2, 1};
  MergeSortDoubles(a, 0, 4);
  EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{1, 1, 2, 3}));

  double b[6] = {9, 5, 4, 3, 2, -1};
  // The arguments are a start and a count, so this covers b[1] to b[4]. The 9 and the -1 outside
  // are the largest and smallest values, so a sort reaching either end would move them.
  MergeSortDoubles(b, 1, 4);  // sorts 5 4 3 2 only
  EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{9, 2, 3, 4, 5, -1}));
  MergeSortDoubles(b, 0, 1);  // one element, and none: untouched
  MergeSortDoubles(b, 3, 0);
  EXPECT_EQ(b[0], 9);

  // A larger random range against std::sort.
  std::vector<double> r(1001);
  unsigned s = 12345;
  // Unsigned arithmetic wraps, so the sequence is well defined and the same on every run. With
  // 1001 values drawn from 0 to 999, at least one repeats.
  for (double& v : r) v = (s = s * 1103515245u + 12345u) % 1000;
  std::vector<double> sorted = r;
  std::sort(sorted.begin(), sorted.end());
  MergeSortDoubles(r.data(), 0, int(r.size()));
  EXPECT_EQ(r, sorted);
}

TEST(Sorting, Median) {
  struct Case { std::vector<double> v; double median; };
  const Case cases[] = {{{5, 1, 3}, 3}, {{4, 1, 3, 2}, 2.5}, {{7}, 7}, {{2, 1}, 1.5}};
  // Each case is copied, which gives GetMedian a writable array and leaves the table alone. An
  // even count averages the middle pair: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
  for (Case c : cases) EXPECT_EQ(GetMedian(c.v.data(), int(c.v.size())), c.median);
  double none[1] = {4};
  EXPECT_TRUE(std::isnan(GetMedian(none, 0)));  // no read outside the array
}

TEST(Sorting, BinarySearch) {
  const double a[5] = {1, 2, 3, 4, 5};
  int pos = -7;
  EXPECT_EQ(BinSearchDoubles(3, a, 0, 5, pos), 1);
  EXPECT_EQ(pos, 2);
  for (double x : {1.0, 2.0, 4.0, 5.0}) {
    EXPECT_EQ(BinSearchDoubles(x, a, 0, 5, pos), 1);
    EXPECT_EQ(a[pos], x);
  }
  // The hits above left pos at 4. Resetting it to a value that is no index lets the check after
  // the four misses prove that a miss leaves pos unchanged.
  pos = -7;
  EXPECT_EQ(BinSearchDoubles(6, a, 0, 5, pos), 0);
  EXPECT_EQ(BinSearchDoubles(2.5, a, 0, 5, pos), 0);
  // NaN is neither less than, greater than nor equal to an element, so a search that takes "not
  // less, not greater" for a match would fail here.
  EXPECT_EQ(BinSearchDoubles(NAN, a, 0, 5, pos), 0);
  EXPECT_EQ(BinSearchDoubles(3, a, 0, 0, pos), 0);
  EXPECT_EQ(pos, -7);
  // Sub-range 2, 3, 4: 1 and 5 are outside it.
  EXPECT_EQ(BinSearchDoubles(1, a, 1, 3, pos), 0);
  EXPECT_EQ(BinSearchDoubles(5, a, 1, 3, pos), 0);
  EXPECT_EQ(BinSearchDoubles(4, a, 1, 3, pos), 1);
  // The position counts from the start of the array, not of the sub-range: 4 is a[3], though only
  // 2 places after the start.
  EXPECT_EQ(pos, 3);
}

TEST(Names, MemberFindsTheFirstExactMatch) {
  const std::vector<std::string> names = {"CL", "V", "cl", "V"};
  EXPECT_EQ(Member("V", names), 1);
  EXPECT_EQ(Member(std::string("cl"), names), 2);
  EXPECT_EQ(Member("Cl", names), -1);
  EXPECT_EQ(Member("", names), -1);
  EXPECT_EQ(Member("V", std::vector<std::string>{}), -1);
}

TEST(Names, MaybeQuoteResultsDoNotOverwriteEachOther) {
  EXPECT_STREQ(MaybeQuote("", nullptr), "");
  EXPECT_STREQ(MaybeQuote("abc", nullptr), "\"abc\"");
  char buf[16];
  EXPECT_EQ(MaybeQuote("id", buf), buf);
  EXPECT_STREQ(buf, "\"id\"");
  EXPECT_EQ(MaybeQuote(std::string("x y")), "\"x y\"");

  // Two results used in one expression stay distinct.
  char line[64];
  // Both calls finish before snprintf reads either result, so a single shared buffer would print
  // the same name twice.
  std::snprintf(line, sizeof line, "%s,%s", MaybeQuote("a", nullptr),
                MaybeQuote("b", nullptr));
  EXPECT_STREQ(line, "\"a\",\"b\"");

  // A text far beyond the old fixed buffer is quoted whole.
  const std::string longText(5000, 'q');
  const char* q = MaybeQuote(longText.c_str(), nullptr);
  EXPECT_EQ(std::strlen(q), 5002u);
  EXPECT_EQ(q[0], '"');
  EXPECT_EQ(q[5001], '"');
}

TEST(Names, CsvFieldsQuoteOneWayAndSplitBack) {
  struct Case {
    std::string text, quoted, field;
  };
  const Case cases[] = {
      {"", "\"\"", ""},
      {"abc", "\"abc\"", "abc"},
      {"A,\"q\"", "\"A,\"\"q\"\"\"", "\"A,\"\"q\"\"\""},
      {"x\",1", "\"x\"\",1\"", "\"x\"\",1\""},
      {"back\\slash", "\"back\\slash\"", "back\\slash"},  // no escape character
      {"\"", "\"\"\"\"", "\"\"\"\""},
      {" lead", "\" lead\"", "\" lead\""},
      {"line\nend", "\"line\nend\"", "\"line\nend\""},
  };
  std::string line;
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    EXPECT_EQ(CsvQuoted(c.text), c.quoted) << c.text;
    EXPECT_EQ(MaybeQuote(c.text), c.text.empty() ? "" : c.quoted) << c.text;
    EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    // Every form splits back to the text, in a line of all of them.
    for (const std::string& form : {c.quoted, c.field}) {
      // The first form added is a pair of quotes, not an empty string. The line is therefore no
      // longer empty when the bare empty field follows, and that field gets its comma.
      line += (line.empty() ? "" : ",") + form;
      texts.push_back(c.text);
    }
  }
  EXPECT_EQ(SplitCsvLine(line), texts);
  EXPECT_EQ(SplitCsvLine(""), std::vector<std::string>{""});
  EXPECT_EQ(SplitCsvLine("0,,\"a\",1.5"), (std::vector<std::string>{"0", "", "a", "1.5"}));
  char buf[16];
  EXPECT_STREQ(MaybeQuote("a\"b", buf), "\"a\"\"b\"");
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/numlib_utilXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(TempDir, RemoveFile) {
  const std::string p = Path("old.txt");
  testing::internal::CaptureStdout();
  EXPECT_NE(RemoveFile(p.c_str()), 0);  // missing: silent, non-zero
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  std::FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(RemoveFile(p.c_str()), 0);
  EXPECT_NE(access(p.c_str(), F_OK), 0);

  // A directory that holds a file cannot be removed: message and non-zero.
  const std::string d = Path("sub");
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  f = std::fopen((d + "/x").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  testing::internal::CaptureStdout();
  EXPECT_NE(RemoveFile(d.c_str()), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // system's error text after it is not compared.
  EXPECT_EQ(out.rfind("Cannot delete old file " + d + ". The system reported error ", 0), 0u)
      << out;
}

TEST_F(TempDir, FileHandlerOpensClosesAndReports) {
  EXPECT_EQ(ExceptionText([&] { FileHandler h("x_missing_numlib", FileHandler::Read); }),
            "Unable to open file 'x_missing_numlib' for reading");
  // The parent directories are missing, so even the modes that would create a file must fail.
  const std::string noDir = Path("no/such/file");
  EXPECT_EQ(ExceptionText([&] { FileHandler h(noDir.c_str(), FileHandler::Write); }),
            "Unable to open file '" + noDir + "' for writing");
  EXPECT_EQ(ExceptionText([&] { FileHandler h(noDir.c_str(), FileHandler::Append); }),
            "Unable to open file '" + noDir + "' for appending");

  FileHandler empty;
  EXPECT_EQ(ExceptionText([&] { empty.check_is_open(); }), "File was not open: ");

  const std::string p = Path("t.txt");
  {
    FileHandler w(p, FileHandler::Write);
    w.check_is_open();
    std::fputs("one\n", w.fp());
  }  // destructor closes (and flushes)
  {
    FileHandler a(p, FileHandler::Append);
    std::fputs("two\n", a.fp());
    a.close();
    a.close();  // closing twice is harmless
    // A handler closed after use names its path, whereas one that never opened a file reports an
    // empty one.
    EXPECT_EQ(ExceptionText([&] { a.check_is_open(); }),
              "File is already closed: " + p);
  }
  FileHandler r(p, FileHandler::Read);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof line, r.fp()), nullptr);
  EXPECT_STREQ(line, "one\n");

  // swap moves the open stream, the path and the flag.
  FileHandler other;
  other.swap(r);
  EXPECT_FALSE(r.is_open());
  EXPECT_EQ(ExceptionText([&] { r.check_is_open(); }), "File was not open: ");
  ASSERT_TRUE(other.is_open());
  EXPECT_EQ(other.path(), p);
  // Reading "two" shows that the stream moved with its position. Reopening the path would give
  // "one" again.
  ASSERT_NE(std::fgets(line, sizeof line, other.fp()), nullptr);
  EXPECT_STREQ(line, "two\n");
}

}  // namespace

// "posteriors.dat": written and read back to the last bit, its layout, the
// posterior standard deviations refreshed from the factors, the files that
// are refused whole (missing, mismatched, short, too long, malformed,
// holding a value that is not a finite number, or a NUL byte), a byte-order
// mark passed over, and a file that cannot be written.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/PosteriorFile.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;
EngineArray<double>& store = zudodlocalvariables.choleskyfactor;

class PosteriorFileTest : public EngineTest {
 protected:
  void Make(int n, int ns) {
    store.create("choleskyfactor", n, n, ns);
    g.etasdtable.create("etasdtable", n, ns);
  }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(PosteriorFileTest, WrittenAndReadBackToTheLastBit) {
  const int n = 3, ns = 4;
  Make(n, ns);
  // Values whose 17-digit decimal forms sit at every edge: decade
  // boundaries from below, subnormals, huge and signed zeros.
  const double edge[] = {1.0 / 3,
                         std::nextafter(0.1, 0.0),
                         std::nextafter(1.0, 0.0),
                         std::nextafter(10.0, 0.0),
                         std::nextafter(1e17, 0.0),
                         -2.2250738585072014e-308,
                         4.9406564584124654e-324,
                         1.7976931348623157e308,
                         -0.0,
                         123456.78901234567,
                         M_PI,
                         -std::exp(1.0)};
  std::vector<double> mean((std::size_t)n * ns);
  for (std::size_t k = 0; k < mean.size(); ++k) mean[k] = edge[k % 12] * (k % 2 ? -1 : 1);
  int e = 0;
  for (int s = 1; s <= ns; ++s)
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) store(i, j, s) = i >= j ? edge[(e++ + 5) % 12] : 77.0;
  std::vector<double> factors(store.data(), store.data() + store.size());
  int nn = n, nns = ns;
  qrpostwrite(&nns, &nn, mean.data());

  for (long long k = 1; k <= store.size(); ++k) store(k) = -5;
  std::vector<double> back(mean.size(), -5);
  int ifail = -1;
  qrpostread(&nns, &nn, back.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  for (std::size_t k = 0; k < mean.size(); ++k) EXPECT_TRUE(SameBits(back[k], mean[k])) << k;
  for (int s = 1; s <= ns; ++s)
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        const double was = factors[(std::size_t)((i - 1) + (j - 1) * n + (s - 1) * n * n)];
        // Only the lower triangle is in the file; the rest is not touched.
        EXPECT_TRUE(SameBits(store(i, j, s), i >= j ? was : -5.0)) << i << j << s;
      }
}

TEST_F(PosteriorFileTest, LayoutAndStandardDeviations) {
  Make(2, 2);
  double mean[4] = {0.5, -1.25, 2, 0};
  // Subject 1: L = [[2, 0], [1, 3]]: standard deviations 2 and sqrt(10).
  store(1, 1, 1) = 2;
  store(2, 1, 1) = 1;
  store(2, 2, 1) = 3;
  store(1, 2, 1) = 50;  // above the diagonal: neither written nor used
  store(1, 1, 2) = 0.5;
  store(2, 1, 2) = 0;
  store(2, 2, 2) = 0.25;
  int n = 2, ns = 2;
  qrpostwrite(&ns, &n, mean);
  EXPECT_EQ(ReadFileText("posteriors.dat"),
            "         2     # subjects\n"
            "         2     # random effects\n"
            "  0.50000000000000000     \n"
            "  -1.2500000000000000     \n"
            "   2.0000000000000000     \n"
            "   0.0000000000000000     \n"
            "   2.0000000000000000     \n"
            "   1.0000000000000000     \n"
            "   3.0000000000000000     \n"
            "  0.50000000000000000     \n"
            "   0.0000000000000000     \n"
            "  0.25000000000000000     \n");
  EXPECT_EQ(g.etasdtable(1, 1), 2);
  EXPECT_EQ(g.etasdtable(2, 1), std::sqrt(10.0));
  EXPECT_EQ(g.etasdtable(1, 2), 0.5);
  EXPECT_EQ(g.etasdtable(2, 2), 0.25);
}

// A file that does not hold exactly the run's posteriors as finite numbers is
// refused whole: nothing of it reaches the means or the factors (a file cut
// short used to leave its first means in place), and the reason names the
// line. A file of other counts, cut short or holding a value that is not
// finite is not used (the run starts from its standard initialization); one
// whose text is not read whole (a number with a decimal comma, two numbers
// on a line, a NUL byte, a count that is no whole number) is marked so, and
// ends the run.
TEST_F(PosteriorFileTest, FilesThatCannotBeUsedAreRefusedWhole) {
  Make(1, 2);
  struct Case {
    const char* text;     // null: no file
    std::size_t size;     // its bytes (NUL bytes among them)
    bool notWhole;        // its text is not read whole
    const char* problem;  // the reason given
  };
#define TEXT(literal) literal, sizeof(literal) - 1
  const Case cases[] = {
      {nullptr, 0, false, "posteriors.dat cannot be opened"},
      {TEXT(""), false, "posteriors.dat ends before its count of subjects"},
      {TEXT("3 # subjects\n1\n0.5\n-1.5\n2.0\n3.0\n"), false,
       "posteriors.dat line 1: 3 subjects, this run has 2"},
      {TEXT("2\n\n2\n0.5\n-1.5\n2.0\n3.0\n"), false,
       "posteriors.dat line 3: 2 random effects, this run has 1"},
      {TEXT("2\n1\n0.5\n-1.5\n"), false,
       "posteriors.dat ends at line 4 with 2 of the 4 values its header gives"},
      // The writer ends every record: a file that ends inside one was cut,
      // perhaps inside its number ("3." of "3.25" reads as a number).
      {TEXT("2\n1\n0.5\n-1.5\n2.0"), false,
       "posteriors.dat line 5: the file ends inside the record '2.0', without its line end: the "
       "file seems cut, and its last number may be cut short"},
      {TEXT("2\n1\n0.5\n-1.5\n2.0\n3."), false,
       "posteriors.dat line 6: the file ends inside the record '3.', without its line end: the "
       "file seems cut, and its last number may be cut short"},
      {TEXT("2\n1\nnan\n-1.5\n2.0\n3.0\n"), false,
       "posteriors.dat line 3: 'nan' is not a finite number"},
      {TEXT("2\n1\n0.5\n-1.5\n2.0\n-inf\n"), false,
       "posteriors.dat line 6: '-inf' is not a finite number"},
      {TEXT("2\n1\n0.5\n1D999\n2.0\n3.0\n"), false,
       "posteriors.dat line 4: '1D999' is not a finite number"},
      {TEXT("2\n1\n0.5\n-1.5\n2.0\n3.0\n\n4.0\n"), false,
       "posteriors.dat line 8: more values than the 4 its header gives"},
      // Not read whole: the run ends.
      {TEXT("2.5\n1\n0.5\n-1.5\n2.0\n3.0\n"), true,
       "posteriors.dat line 1: '2.5' is not a count of subjects"},
      {TEXT("2\n1\n0.5\nabc\n2.0\n3.0\n"), true,
       "posteriors.dat line 4: 'abc' is not read whole: it begins with 'a', so it is no number"},
      // A decimal comma read 1 of 1,5, and -9 of -9,06E-002.
      {TEXT("2\n1\n-9,06E-002\n1,5\n2.0\n3.0\n"), true,
       "posteriors.dat line 3: '-9,06E-002' is not read whole: its number, '-9', ends before "
       "',', and the rest, ',06E-002', would not be read"},
      {TEXT("2\n1\n1.0e-2 0.3\n1\n2.0\n3.0\n"), true,
       "posteriors.dat line 3: '1.0e-2 0.3' is not read whole: its number, '1.0e-2', is "
       "followed by '0.3', which would not be read"},
      // A NUL byte would end a value early (0.5 read from "0.5\0junk") or
      // hide the text after it: the record is refused, shown whole.
      {TEXT("2\n1\n0.5\0junk\n-1.5\n2.0\n3.0\n"), true,
       "posteriors.dat line 3: '0.5\\0junk' is not read whole: it holds a NUL byte at column 4"},
      {TEXT("2\0\n1\n0.5\n-1.5\n2.0\n3.0\n"), true,
       "posteriors.dat line 1: '2\\0' is not read whole: it holds a NUL byte at column 2"},
      // Control characters are shown as codes, and named.
      {TEXT("2\n1\n0.5\n\x01\n2.0\n3.0\n"), true,
       "posteriors.dat line 4: '\\x01' is not read whole: it begins with the control byte \\x01, "
       "so it is no number"},
  };
#undef TEXT
  for (const Case& c : cases) {
    const std::string name = c.text ? c.text : "(no file)";
    std::remove("posteriors.dat");
    if (c.text)
      WriteFileText("posteriors.dat", std::string(c.text, c.size));
    double mean[2] = {9, 9};
    store(1, 1, 1) = store(1, 1, 2) = 8;
    int n = 1, ns = 2, ifail = 0;
    qrpostread(&ns, &n, mean, &ifail);
    EXPECT_EQ(ifail, 1) << name;
    std::string problem;
    std::vector<double> values;
    bool notWhole = !c.notWhole;
    EXPECT_FALSE(ReadPosteriorFile(ns, n, values, problem, &notWhole)) << name;
    EXPECT_EQ(notWhole, c.notWhole) << name;
    EXPECT_EQ(problem, c.problem) << name;
    EXPECT_EQ(mean[0], 9) << name;
    EXPECT_EQ(mean[1], 9) << name;
    EXPECT_EQ(store(1, 1, 1), 8) << name;
    EXPECT_EQ(store(1, 1, 2), 8) << name;
  }
  // The forms the writer writes and a free-format read takes: blank records
  // passed over, blanks and tabs around a number, a D exponent, a sign, a
  // count followed by a comment.
  WriteFileText("posteriors.dat",
                "2 # subjects\n\n1 # random effects\n 5.0D-1 \n\n\t-1.5\n+2\n3.0E0\n");
  double mean[2] = {9, 9};
  int n = 1, ns = 2, ifail = 1;
  qrpostread(&ns, &n, mean, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(mean[0], 0.5);
  EXPECT_EQ(mean[1], -1.5);
  EXPECT_EQ(store(1, 1, 1), 2);
  EXPECT_EQ(store(1, 1, 2), 3);
  // Blanks after the last line end are no record.
  WriteFileText("posteriors.dat", "2\n1\n0.5\n-1.5\n2\n3\n   ");
  mean[0] = mean[1] = 9;
  ifail = 1;
  qrpostread(&ns, &n, mean, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(store(1, 1, 2), 3);
  // A UTF-8 byte-order mark, which some editors write, is no part of the
  // first record (read with it, the count of subjects is no number).
  WriteFileText("posteriors.dat", "\xEF\xBB\xBF         2     # subjects\n1\n0.5\n-1.5\n2\n3\n");
  mean[0] = mean[1] = 9;
  ifail = 1;
  qrpostread(&ns, &n, mean, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(mean[0], 0.5);
  EXPECT_EQ(mean[1], -1.5);
  // Only at the start of the file.
  WriteFileText("posteriors.dat", "2\n1\n\xEF\xBB\xBF" "0.5\n-1.5\n2\n3\n");
  std::string problem;
  std::vector<double> values;
  bool notWhole = false;
  EXPECT_FALSE(ReadPosteriorFile(ns, n, values, problem, &notWhole));
  EXPECT_TRUE(notWhole);
  EXPECT_EQ(problem, "posteriors.dat line 3: '\\uFEFF0.5' is not read whole: it begins with a "
                     "byte-order mark (U+FEFF), so it is no number");
}

TEST_F(PosteriorFileTest, NoFactorStoreAndUnwritableFile) {
  // Without the ZUDOD factor store (another engine) nothing is read.
  WriteFileText("posteriors.dat", "1\n1\n0.5\n2.0\n");
  double mean[1] = {9};
  int n = 1, ns = 1, ifail = 0;
  qrpostread(&ns, &n, mean, &ifail);
  EXPECT_EQ(ifail, 1);
  EXPECT_EQ(mean[0], 9);
  // A file that cannot be created ends the run, naming it.
  Make(1, 1);
  std::remove("posteriors.dat");
  ASSERT_EQ(mkdir("posteriors.dat", 0755), 0);
  EXPECT_EXIT(qrpostwrite(&ns, &n, mean), ::testing::ExitedWithCode(1),
              "Error: Unable to open file 'posteriors.dat' for writing: Is a directory\n");
  EXPECT_TRUE(FileExists("posteriors.dat"));  // the directory is left alone
}

}  // namespace

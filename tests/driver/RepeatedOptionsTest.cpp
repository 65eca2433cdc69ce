// An option given again with another value replaces the first, as it
// always has (a command line overrides a stored flag file so): the parse now
// says so once it has ended, naming every occurrence, where a flag file gave
// it, and which one is used. A seed that sets nothing is said too.
#include <cstdlib>

#include "CommandLineTestSupport.h"

namespace {

std::string Warning(const std::string& text) { return "Warning: " + text + ".\n"; }

}  // namespace

TEST_F(CommandLineTest, AnOptionGivenTwiceIsSaid) {
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"/n", "5", "/N", "7"},
       Warning("option /n is given twice, as /n 5 and /N 7: the later one is used, /N 7")},
      {{"/n", "1", "/n", "2", "/n", "3"},
       Warning("option /n is given 3 times, as /n 1, /n 2 and /n 3: the last one is used, /n 3")},
      {{"/fixef", "a.csv", "/fixef", "b.csv"},
       Warning("option /fixef is given twice, as /fixef a.csv and /fixef b.csv: the later one "
               "is used, /fixef b.csv")},
      {{"/d2", "c2.txt", "d2.csv", "/d2", "c2.txt", "e2.csv"},
       Warning("option /d2 is given twice, as /d2 c2.txt d2.csv and /d2 c2.txt e2.csv: the "
               "later one is used, /d2 c2.txt e2.csv")},
      // Two options of one setting.
      {{"/bstrat", "SEX", "/bstrat1", "RACE"},
       Warning("the first stratification covariate of the bootstrap is given twice, as /bstrat "
               "SEX and /bstrat1 RACE: the later one is used, /bstrat1 RACE")},
      {{"/simvar", "C", "/simvary", "C,Ke"},
       Warning("the list of simulated variables is given twice, as /simvar C and /simvary C,Ke: "
               "the later one is used, /simvary C,Ke")},
      {{"/pstrat", "[SEX", "WT]", "/pstrat", "AGE"},
       Warning("option /pstrat is given twice, as /pstrat [SEX WT] and /pstrat AGE: the later "
               "one is used, /pstrat AGE")},
      {{"/out_file", "r.txt", "c.txt", "d.txt", "s.txt"}, ""},
      {{"/d1", "c.txt", "d.txt", "/d1", "c.txt", "e.txt", "o.txt"},
       Warning("option /d1 is given twice, as /d1 c.txt d.txt and /d1 c.txt e.txt: the later "
               "one is used, /d1 c.txt e.txt")},
      // The same value again replaces nothing; /xe adds to the list, /pstrat1
      // to the strata.
      {{"/n", "5", "/n", "5", "/sort", "/sort"}, ""},
      {{"/xe", "1", "/xe", "2"}, ""},
      {{"/pstrat1", "WT", "/pstrat2", "SEX"}, ""},
      // A seed below 1 sets nothing: the seed in force is named. It counts
      // among the repeats (/pcseed 0 /pcseed 1 was no repeat at all).
      {{"/pcseed", "7", "/pcseed", "0", "/pcseed", "-5"},
       Warning("option /pcseed is given 3 times, as /pcseed 7, /pcseed 0 and /pcseed -5: the "
               "one used is /pcseed 7, the last that sets a seed") +
           Warning("/pcseed 0 sets no seed (a seed is a whole number from 1 to 2147483647), so "
                   "it is ignored: the run draws with seed 7, as with /pcseed 7") +
           Warning("/pcseed -5 sets no seed (a seed is a whole number from 1 to 2147483647), so "
                   "it is ignored: the run draws with seed 7, as with /pcseed 7")},
      {{"/pcseed", "0", "/pcseed", "1"},
       Warning("option /pcseed is given twice, as /pcseed 0 and /pcseed 1: the later one is "
               "used, /pcseed 1") +
           Warning("/pcseed 0 sets no seed (a seed is a whole number from 1 to 2147483647), so "
                   "it is ignored: the run draws with seed 1, as with /pcseed 1")},
      {{"/pcseed", "0", "/pcseed", "-1"},
       Warning("option /pcseed is given twice, as /pcseed 0 and /pcseed -1: none sets a seed, "
               "so the run draws with seed 1") +
           Warning("/pcseed 0 sets no seed (a seed is a whole number from 1 to 2147483647), so "
                   "it is ignored: the run draws with seed 1, as with /pcseed 1") +
           Warning("/pcseed -1 sets no seed (a seed is a whole number from 1 to 2147483647), so "
                   "it is ignored: the run draws with seed 1, as with /pcseed 1")},
      // /boot 0 reseeds nothing: its draws are those of /boot <seed> one on.
      {{"/boot", "0", "/pcseed", "3"},
       Warning("/boot 0 sets no seed of its own: its replicate is drawn from where seed 3 "
               "(/pcseed) left the random numbers, one draw past where /boot 3 begins, so it "
               "repeats the draws of /boot 3 from the second on, each one place earlier; seeds "
               "from 1 draw replicates of their own")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.err, c.err);
  }
  ResetState();
  ASSERT_EQ(Parse({"/n", "1", "/n", "2", "/n", "3"}).ok, 1);
  EXPECT_EQ(nMaxIterations, 3);
  ResetState();
  ASSERT_EQ(Parse({"/pcseed", "7", "/pcseed", "0"}).ok, 1);
  EXPECT_EQ(iPCSeed, 7);
}

// Fifty seeds cycling 0, 1, 2, 3 are fifty occurrences (the zeros were left
// out of the count, "given 37 times"); each seed that sets nothing is said
// once, however often it was given.
TEST_F(CommandLineTest, ARepeatedSeedIsCountedWhateverItsValue) {
  std::vector<std::string> words;
  std::string listed;
  for (int k = 0; k < 50; ++k) {
    words.push_back("/pcseed");
    words.push_back(std::to_string(k % 4));
    listed += (k == 0 ? "" : k == 49 ? " and " : ", ") + std::string("/pcseed ") +
              std::to_string(k % 4);
  }
  const ParseResult r = Parse(words);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(iPCSeed, 1);
  EXPECT_EQ(r.err, Warning("option /pcseed is given 50 times, as " + listed +
                           ": the last one is used, /pcseed 1") +
                       Warning("/pcseed 0 sets no seed (a seed is a whole number from 1 to "
                               "2147483647), so it is ignored: the run draws with seed 1, as "
                               "with /pcseed 1"));
}

// A stored flag file overridden on the command line still runs, and the
// warning says where each value was written; the report named by /out_file
// in a flag file and by a file name of the command line is one setting.
// Only the first process of an MPI job warns.
TEST_F(CommandLineTest, AnOptionOfAFlagFileOverriddenIsSaidWithItsPlace) {
  TempDir dir;
  const std::string flags = dir.Write("run.flg", "/m 4\n/n 100 /out_file r.txt\n");
  ParseResult r = Parse({"@" + flags, "/n", "0", "c.txt", "d.txt", "o.txt"});
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(nMaxIterations, 0);
  EXPECT_EQ(state->sOutFile, "o.txt");
  EXPECT_EQ(r.err,
            Warning("option /n is given twice, as /n 100 (flag file '" + flags +
                    "', line 2) and /n 0 (the command line): the later one is used, /n 0") +
                Warning("the report is given twice, as /out_file r.txt (flag file '" + flags +
                        "', line 2) and output_file o.txt (the command line): the later one "
                        "is used, output_file o.txt"));
  ResetState();
  setenv("OMPI_COMM_WORLD_RANK", "1", 1);
  r = Parse({"@" + flags, "/n", "0", "c.txt", "d.txt"});
  unsetenv("OMPI_COMM_WORLD_RANK");
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.err, "");
}

// A file name, or an option's text, with a control character in it was
// printed raw in the messages that name it ("Cannot read the /fixef file",
// "Cannot open column definition file", the /predname and /predx errors, a
// result's folder), where a terminal may act on it: it is shown as an
// escape, as the words of an unrecognised option are, and the standard
// error stream holds no control character but its line ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

TEST(FileNamesShown, ControlCharactersInNamesAreEscaped) {
  const struct {
    std::vector<std::string> words;  // before the example's file names, or all of them
    bool fileNames;                  // the example's cols.txt data.csv follow
    std::string message;
  } cases[] = {
      {{"/fixef", "in\x1b[31mits.csv"}, true,
       "Error: Cannot read the /fixef file 'in\\x1B[31mits.csv': No such file or directory\n"},
      {{"/d3", "c\a.txt", "x.csv"}, true,
       "Error: Cannot open column definition file 'c\\x07.txt'.\n"},
      {{"c\a.txt", "data.csv"}, false, "Error: Cannot open column definition file 'c\\x07.txt'.\n"},
      {{"cols.txt", "d\a.csv"}, false, "Error: Cannot open data file 'd\\x07.csv'\n"},
      {{"/predn", "2", "/predname", "CObs\a;"}, true,
       "Error: /predname \"CObs\\x07;\": the model has no observed variable 'CObs\\x07'; "},
      {{"/predn", "2", "/predname", "CObs;", "/predx", "t\a;"}, true,
       "Error: /predx \"t\\x07;\": 't\\x07' is no variable of the model"},
      {{"@f\a.flg"}, true, "Error: Cannot read the flag file 'f\\x07.flg': No such file"},
      {{"/n", "0", "/out_file", "/nonexistent\a/o.txt"}, true,
       "Error: cannot write in the folder '/nonexistent\\x07' of the report file "
       "'/nonexistent\\x07/o.txt': No such file or directory\n"},
      {{"/n", "0", "/bstrat", "A\aGE", "/boot", "1"}, true,
       "Error: option /bstrat expects a covariate name (letters, digits and '_', beginning "
       "with a letter or '_'), got 'A\\x07GE': the control byte \\x07 is no part of a name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    datatest::TempDir dir;
    runprocess::WriteExample(dir);
    std::vector<std::string> words{TARVEX_EXE};
    words.insert(words.end(), c.words.begin(), c.words.end());
    if (c.fileNames) words.insert(words.end(), {"cols.txt", "data.csv"});
    const int status = runprocess::WaitFor(runprocess::StartProgram(dir, words));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = testtext::ReadAll(dir.Path("stderr.txt"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    for (char ch : err)
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32) << err;
  }
}

}  // namespace

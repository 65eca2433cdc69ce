// What the fixed-effect override files (/fixef and the data file of the /d3
// pair) would not read as written ends the run, naming the file, the line
// and the text: a line with more fields than the header names (a decimal
// comma moved the values after it), a field in a column without a name,
// a line before the header, a header name that is a column looked up but
// for a stray character or its spelling, a key or a fixed effect's name
// with a stray character, a value cell that is not one number, a NUL byte,
// a carriage return alone in a file of line feeds. Fields beyond the header
// that hold nothing (commas at the end of a line) are read as nothing.
#include <gtest/gtest.h>

#include <string>

#include "CommandLineTestSupport.h"
#include "ModelAPI.h"
#include "ModelBounds.h"
#include "driver/OverridePlaces.h"
#include "driver/Tarvex.h"
#include "tests/InProcessReading.h"

namespace {

struct Outcome {
  bool refused;
  std::string errors;
  Bounds tvV;
};

// Reads the /fixef file, or (when d3Cols is given) the /d3 pair with the
// text as its data file, from the model's own values.
Outcome Read(const std::string& text, const std::string& d3Cols = "") {
  TempDir dir;
  CTarvex t;
  RestoreFixefLowInitHighFromModel();
  ClearOverridePlaces();
  inprocess::Reading reading;
  Outcome o{};
  o.refused = reading.Refused(
      [&] {
        if (d3Cols.empty()) {
          t.sFixefFile = dir.Write("inits.csv", text);
          t.ApplyFixefFile();
        } else {
          t.sColdefsFile3 = dir.Write("cols3.txt", d3Cols);
          t.sDataFile3 = dir.Write("data3.csv", text);
          t.ProcessFixefOverridesNew();
        }
      },
      o.errors);
  o.tvV = ModelBounds("tvV");
  RestoreFixefLowInitHighFromModel();
  return o;
}

TEST(OverrideFileRefusals, FixefFile) {
  using namespace std::string_literals;
  const std::string head = "## Param, low, init, high\n";
  const struct {
    std::string text;
    const char* error;  // after "Error: /fixef file '<path>', line "
  } cases[] = {
      // A decimal comma splits 4.5 into 4 and 5: init would be 4, high 5.
      {head + "tvV, 1, 4,5, 500\n",
       "2: the line has 5 fields ('tvV', '1', '4', '5', '500'), more than the 4 columns its "
       "header names: a decimal comma ('4,5') among commas followed by blanks splits a number in "
       "two "
       "and moves the fields after it (write 1.5, not 1,5)"},
      {head + "tvV, 1, 40, 500, x\n",
       "2: the line has 5 fields ('tvV', '1', '40', '500', 'x'), more than the 4 columns its "
       "header names: field 5, 'x', would not be read"},
      {"## Param, low, , init\ntvV, 1, 2, 40\n",
       "2: field 3, '2', stands in a column its header (line 1) gives no name, so it would not "
       "be read"},
      // The layout of iniest.csv: no header.
      {"\"tvKm\",150,10,\n" + head,
       "1: '\"tvKm\",150,10,' comes before the line that names the columns (\"## Param, ...\"), "
       "so it would not be read"},
      {"## Param, low, init!, high\ntvV, 1, 40, 500\n",
       "1: column 3, 'init!', differs from 'init' only by '!' after it: its cells would not be "
       "read as the initial values; name the column 'init'"},
      {"## Param, low, Init, high\ntvV, 1, 40, 500\n",
       "1: column 3, 'Init', differs from 'init' only by its letter case"},
      {"## Param, low, initial, high\ntvV, 1, 40, 500\n",
       "1: column 3, 'initial', is not 'init' (written exactly so, letter case included), which "
       "is likely meant"},
      {"## Param, start\ntvV, 50\n",
       "its \"##\" line names no column Param, or none of low, init and high"},
      {head + "tvV!, 1, 40, 500\n",
       "2: 'tvV!' is not a fixed effect of the model; 'tvV' is, and differs from it only by '!' "
       "after it, so the line would set nothing"},
      {head + "\xC2\xA0tvV, 1, 40, 500\n",
       "2: '\\u00A0tvV' is not a fixed effect of the model; 'tvV' is, and differs from it only "
       "by a no-break space (U+00A0) before it"},
      {head + "tvV, 1, 4O, 500\n",
       "2: column init: the cell '4O' is not read whole: its number, '4', ends before 'O', and "
       "the rest, 'O', would be lost; a cell holds one number, a missing value (. or NA) or "
       "nothing"},
      {head + "tvV, 1, +40, 500\n",
       "2: column init: the cell '+40' is not read whole: it "
       "begins with '+', so it is no number"},
      {head + ", 1, 40, 500\n",
       "2: the line gives low '1' but no key in column Param, so it would set nothing"},
      {head + "tvV, 1\0junk, 40, 500\n"s, "2: the line holds a NUL byte at column 7"},
      {head + "tvV, 1, 40\r, 500\n",
       "2: a carriage return (\\r) that no line feed follows stands at column 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome o = Read(c.text);
    EXPECT_TRUE(o.refused);
    EXPECT_NE(o.errors.find("Error: /fixef file '"), std::string::npos) << o.errors;
    EXPECT_NE(o.errors.find(std::string("inits.csv'") + (c.error[0] == 'i' ? ": " : ", line ") +
                            c.error),
              std::string::npos)
        << o.errors;
  }
  // Commas at the end of the lines add fields that hold nothing.
  const Outcome o = Read("## Param, low, init, high,,\ntvV, 1, 40, 500,,\n");
  EXPECT_FALSE(o.refused) << o.errors;
  EXPECT_EQ(o.errors, "");
  EXPECT_EQ(o.tvV.init, 40);
  EXPECT_EQ(o.tvV.high, 500);
}

TEST(OverrideFileRefusals, D3DataFile) {
  const std::string cols = "param(KEY) init(INIT) high(HI)\nmap(tvV = v)\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      // The decimal comma of 4.5 set the initial value 4 and the upper bound 5.
      {"## KEY, INIT, HI\nv, 4,5, 500\n",
       "Error: /d3 data file '@', line 2: the line has 4 fields ('v', '4', '5', '500'), more than "
       "the 3 columns its header names: a decimal comma ('4,5') among commas followed by blanks "
       "splits a number in two and moves the fields after it (write 1.5, not 1,5)"},
      {"## KEY, INIT, HI\nv!, 40, 500\n",
       "Error: /d3 data file '@', line 2: no map() of column definition file '%' has the key "
       "'v!'; map(tvV = v) (line 2) has 'v', which differs from it only by '!' after it, so the "
       "line would set nothing"},
      {"## KEY, INIT!, HI\nv, 40, 500\n",
       "Error: /d3 data file '@', line 1: column 2, 'INIT!', differs from 'INIT' only by '!' "
       "after it"},
      // Separated by blanks: the names line is one column.
      {"## KEY INIT HI\nv 40 500\n",
       "Error: The fixed effects' keys (param) are not mapped to an existing column.\n"
       "  data file '@' has no column 'KEY' (its keys)\n"
       "  its names line, line 1, reads as 1 column, 'KEY INIT HI': its fields are separated "
       "by commas only\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome o = Read(c.text, cols);
    EXPECT_TRUE(o.refused);
    std::string error = c.error;
    // The files of the pair are named by their paths.
    const size_t data = o.errors.find("data3.csv");
    ASSERT_NE(data, std::string::npos) << o.errors;
    const std::string dir = o.errors.substr(0, data);
    const std::string path = dir.substr(dir.rfind('\'') + 1) + "data3.csv";
    if (error.find('@') != std::string::npos) error.replace(error.find('@'), 1, path);
    if (error.find('%') != std::string::npos)
      error.replace(error.find('%'), 1, path.substr(0, path.size() - 9) + "cols3.txt");
    EXPECT_NE(o.errors.find(error), std::string::npos) << o.errors;
  }
  // Read as written, in commas: the initial value 4.5 and its bound.
  const Outcome o = Read("## KEY, INIT, HI\nv, 4.5, 500,\n", cols);
  EXPECT_FALSE(o.refused) << o.errors;
  EXPECT_EQ(o.tvV.init, 4.5);
  EXPECT_EQ(o.tvV.high, 500);
}

}  // namespace

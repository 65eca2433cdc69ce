// Splitting data-file lines into column names, units and cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataLineSplit.h"

namespace {

using Cells = std::vector<std::string>;

TEST(DataLineSplit, CommaSeparatedRows) {
  const struct {
    const char* line;
    Cells cells;
  } cases[] = {
      {"1,,3", {"1", "", "3"}},
      {"a,b,", {"a", "b", ""}},
      {",", {"", ""}},
      {"  1 , 2\t,3  ", {"1", "2\t", "3"}},
      {"1,\"Smith, J\",\"1,250\"", {"1", "Smith, J", "1,250"}},
      {"\"say \"\"hi\"\"  \",x", {"say \"hi\"", "x"}},
      {"ab\"c,d\"e,f", {"abc,de", "f"}},
      {"\"open, to the end", {"open, to the end"}},
      {"1 2 3", {"1 2 3"}},
      {"# not a comment,x", {"# not a comment", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Cells cells;
    datafile::SplitCsvRow(c.line, cells);
    EXPECT_EQ(c.cells, cells);
  }
}

TEST(DataLineSplit, BlankSeparatedRows) {
  const struct {
    const char* line;
    Cells cells;
  } cases[] = {
      {"1 2 3", {"1", "2", "3"}},
      {"1, 2 ,3", {"1", "2", "3"}},
      {"1,,3", {"1", "", "3"}},
      {"1 , , 3", {"1", "", "3"}},
      {",1", {"", "1"}},
      {"1,", {"1", ""}},
      {"1 2 ", {"1", "2"}},
      {"1\t\t2", {"1", "2"}},
      {"\"a b\" c", {"\"a", "b\"", "c"}},  // quotes are ordinary here
      {"x#y 2", {"x#y", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Cells cells;
    datafile::SplitBlankRow(c.line, cells);
    EXPECT_EQ(c.cells, cells);
  }
}

TEST(DataLineSplit, ColumnNameLines) {
  const std::vector<std::string> noNames;
  const std::vector<double> noScales;
  const struct {
    const char* text;  // after "##"
    bool csv;
    Cells names;
  } cases[] = {
      {" ID, TIME ,\tDV\t", true, {"ID", "TIME", "DV\t"}},
      {"a,,b,", true, {"a", "", "b"}},
      {"\"x\",y z", true, {"\"x\"", "y z"}},
      {" ID TIME(h) Conc(ng/mL),AMT (mg)", false, {"ID", "TIME", "Conc", "AMT"}},
      {" \"Conc (ng/mL)\" \"1st\" 2nd x", false, {"Conc (ng/mL)", "1st"}},
      {" a, b # c", false, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Cells names;
    if (c.csv)
      datafile::SplitCsvHeader(c.text, names);
    else
      datafile::SplitBlankHeader(c.text, names, noNames, noScales);
    EXPECT_EQ(c.names, names);
  }
}

TEST(DataLineSplit, UnitsLines) {
  const std::vector<std::string> noNames;
  const std::vector<double> noScales;
  const struct {
    const char* text;  // after "#@"
    Cells units;
  } cases[] = {
      {" h, mg, ng/mL", {"h", "mg", "ng/mL"}},
      {" , h,,mg/kg/h", {"", "h", "", "mg/kg/h"}},
      {" h mg", {"h ", "mg"}},  // blanks skipped looking for "*" or "/"
      {" mg / L, 1/h", {"mg / L", "1/h"}},
      {" '\xC2\xB5g/L', %", {"'\xC2\xB5g/L'", "%"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Cells units;
    datafile::SplitUnits(c.text, units, noNames, noScales);
    EXPECT_EQ(c.units, units);
  }
}

}  // namespace

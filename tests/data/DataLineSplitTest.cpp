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

// Commas place the names as they place the cells of a row: two commas with
// only blanks between them, and a comma at either end of the line, enclose
// an empty name (the reader drops those at the end, which name no column).
TEST(DataLineSplit, ColumnNameLines) {
  const struct {
    const char* text;  // after "##"
    bool csv;
    Cells names;
  } cases[] = {
      {" ID, TIME ,\tDV\t", true, {"ID", "TIME", "DV\t"}},
      {"a,,b,", true, {"a", "", "b", ""}},
      {"\"x\",y z", true, {"\"x\"", "y z"}},
      {" ID TIME(h) Conc(ng/mL),AMT (mg)", false, {"ID", "TIME", "Conc", "AMT"}},
      {" W(mg^2) V(exp(mg/L))", false, {"W", "V"}},
      {" \"Conc (ng/mL)\" \"1st\" 2nd x", false, {"Conc (ng/mL)", "1st"}},
      {" a, b # c", false, {"a", "b"}},
      {" a,, b, ,c", false, {"a", "", "b", "", "c"}},
      {" , a", false, {"", "a"}},
      {" a, b,", false, {"a", "b", ""}},
      {" a, b,,,", false, {"a", "b", "", "", ""}},
      {" a (h", false, {"a"}},  // "(h" is no unit of a name: the names end there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Cells names;
    if (c.csv)
      datafile::SplitCsvHeader(c.text, names);
    else
      datafile::SplitBlankHeader(c.text, names);
    EXPECT_EQ(c.names, names);
  }
}

// Each unit is read whole as a unit expression, in the place of its column:
// a unit that is not stops the reading, naming it, so that no later unit
// moves to another column.
TEST(DataLineSplit, UnitsLines) {
  const struct {
    const char* text;  // after "#@"
    Cells units;
    const char* why;  // null: read whole
  } cases[] = {
      {" h, mg, ng/mL", {"h", "mg", "ng/mL"}, nullptr},
      {" , h,,mg/kg/h", {"", "h", "", "mg/kg/h"}, nullptr},
      {" h mg", {"h", "mg"}, nullptr},  // blanks alone between two units
      {" mg / L, 1/h", {"mg / L", "1/h"}, nullptr},
      {" '\xC2\xB5g/L', %", {"'\xC2\xB5g/L'", "%"}, nullptr},
      {" , h, mg^2, kg, mg/L", {"", "h", "mg^2", "kg", "mg/L"}, nullptr},
      {" , h, mg, kg, exp(mg/L)", {"", "h", "mg", "kg", "exp(mg/L)"}, nullptr},
      {" h, mg # the dose", {"h", "mg"}, nullptr},
      {"", {}, nullptr},
      {" h, mg!, kg", {"h"}, "the unit 'mg' ends before '!', and a unit is separated from the "
                             "next by a comma"},
      {" h, exp(mg, kg", {"h"}, "'exp(mg' is no unit expression"},
      {" h, m#g", {"h"}, "'#' stands in the unit 'm#g' (a comment begins with a '#' after a "
                         "blank or a comma)"},
      {" h, \xC2\xA0mg", {"h"}, "a no-break space (U+00A0) stands in the unit '\\u00A0mg'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Cells units;
    std::string why;
    EXPECT_EQ(c.why == nullptr, datafile::SplitUnits(c.text, units, why));
    EXPECT_EQ(c.units, units);
    EXPECT_EQ(c.why ? c.why : "", why);
  }
}

}  // namespace

// The grid of the simulation mode: its values, and the rows of the grid pass
// that a model that is not time based gets after each subject's run (the
// grid value written into /simvarx's variable, each requested variable read
// back, 0 for a name the model does not know).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/RunOptions.h"
#include "modes/SimMode.h"

namespace {

TEST(SimGrid, ValuesOfTheGrid) {
  EXPECT_EQ(SimGridValue(0, 4, 24), 0);
  EXPECT_EQ(SimGridValue(3, 4, 24), 18);
  EXPECT_EQ(SimGridValue(4, 4, 24), 24);
  // The product first: 3 x 0.1 / 3 is 0.30000000000000004 / 3.
  EXPECT_EQ(SimGridValue(3, 3, 0.1), 3 * 0.1 / 3);
  // No intervals: the one grid point is 0, not 0/0.
  EXPECT_EQ(SimGridValue(0, 0, 10), 0);
}

std::vector<std::string> GridPassRows(int n, double max) {
  const std::string path = "sim_grid_pass_" + std::to_string(n) + ".txt";
  nSimPoints = n;
  dSimMax = max;
  saSimVarY = {"Y1", "Y2"};
  sSimVarX = "X";
  dSimId = {{-1, -1, -1, -1, -1}};
  fsim.Open(path, ResultFile::Write);
  SimGridPass();
  fsim.Close();
  ResetRunOptions();
  std::ifstream in(path);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  std::remove(path.c_str());
  return rows;
}

TEST(SimGrid, GridPassRows) {
  EXPECT_EQ(GridPassRows(2, 10),
            (std::vector<std::string>{
                "\"\", \"\", \"\", \"\", \"\", 0, 0, \"Y1\"",
                "\"\", \"\", \"\", \"\", \"\", 0, 0, \"Y2\"",
                "\"\", \"\", \"\", \"\", \"\", 5, 0, \"Y1\"",
                "\"\", \"\", \"\", \"\", \"\", 5, 0, \"Y2\"",
                "\"\", \"\", \"\", \"\", \"\", 10, 0, \"Y1\"",
                "\"\", \"\", \"\", \"\", \"\", 10, 0, \"Y2\""}));
  EXPECT_EQ(GridPassRows(0, 10),
            (std::vector<std::string>{
                "\"\", \"\", \"\", \"\", \"\", 0, 0, \"Y1\"",
                "\"\", \"\", \"\", \"\", \"\", 0, 0, \"Y2\""}));
}

}  // namespace

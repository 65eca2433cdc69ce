// The values of the predictive check's options that the check reads by
// their grammar but maybe not as meant, worded once before it starts. What
// the grammar cannot read at all the command line has refused.
#include <string>
#include <vector>

#include "driver/ListOptionValues.h"
#include "driver/RunOptions.h"
#include "modes/PredCheckOptions.h"

std::vector<std::string> PredCkOptionWarnings() {
  std::vector<std::string> lines;
  for (const auto& notes : {ReadCategoryLists("/ycat", yCat).notes,
                            ReadPercentLists("/pcpi", sPredPI, false).notes,
                            ReadPercentLists("/pcpe", sPredPE, true).notes})
    lines.insert(lines.end(), notes.begin(), notes.end());
  return lines;
}

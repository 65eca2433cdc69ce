// "EtaShrinkageBySubject.txt": the framework's shrinkage of each subject's
// random effects, one line per subject.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

void TarvexOptimization::OutputEtaBySubject() const {
  ResultFile file("EtaShrinkageBySubject.txt", ResultFile::Staged);
  std::FILE* out = file.fp();
  // The framework fills as many values as it holds random effects.
  const int room = std::max(nEta5, global_variables.leneta);
  std::vector<double> shrinkage(room > 0 ? room : 0);
  for (int i = 0; i < nid5; ++i) {
    std::fprintf(out, "%3d", i + 1);
    if (nEta5 > 0) {
      // A subject the engine left without shrinkage prints "nan", never a
      // shrinkage of 0 that was not computed.
      shrinkage.assign(shrinkage.size(), std::numeric_limits<double>::quiet_NaN());
      int subject = i;
      geteta_shrinkbysub(&subject, shrinkage.data());
      for (int k = 0; k < nEta5; ++k) std::fprintf(out, " %lf", shrinkage[k]);
    }
    std::fputs("\n", out);
  }
  file.Close();
}

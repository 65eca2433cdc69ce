// The residuals at the final estimates and the epsilon shrinkage.
#include "engine/FinalReport.h"

void FinalResiduals() {}

// Bridge functions the engine already calls whose real bodies are not built
// yet; each fails loudly when reached.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"

int allowgaussianfit_() { PlaceholderReached("the bridge function allowgaussianfit_"); }
void getodelevelused_(int*) { PlaceholderReached("the bridge function getodelevelused_"); }

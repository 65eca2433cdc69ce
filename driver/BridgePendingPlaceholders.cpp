// Bridge functions the engine already calls whose real bodies are not built
// yet; each fails loudly when reached.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"

int allowgaussianfit_() { PlaceholderReached("the bridge function allowgaussianfit_"); }

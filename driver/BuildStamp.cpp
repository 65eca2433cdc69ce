/*
 * Fixes the build stamp as text, renewed only when this source is recompiled.
 */
#include "driver/BuildStamp.h"

const char* const sGlobalDate = __DATE__;
const char* const sGlobalTime = __TIME__;

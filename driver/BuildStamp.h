#pragma once
// The build date and time of this executable, fixed when it is compiled
// (written in the text report's banner).
extern const char* const sGlobalDate;
extern const char* const sGlobalTime;

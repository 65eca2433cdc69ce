#pragma once
// Predictive-check stratification options: the old one-covariate options
// /pstrat1, /pstrat2, /pstrat3 and the /pstrat option with its plain and
// bracketed forms, parsed into commonStrats and individualStrats
// (driver/RunOptions.h). Messages go to the standard error stream.
#include <string>

// The text between the enclosing double quotes of a value longer than one
// character that begins and ends with one; otherwise the value unchanged.
std::string ParseStratValue(const std::string& value);

// One old-style option. Returns 2 when option (the option word without its
// "/" or "-") is not name (compared without regard to case). Otherwise
// returns 1 after printing a message, or 0 with the unquoted value in out;
// then words points at the consumed value and remaining counts the words
// from there. On entry words points at the option word and remaining counts
// the words left, that one included. The caller appends out to commonStrats.
int ParseStrat(const char* name, char* option, int& remaining, char**& words,
               std::string& out);

// The /pstrat option. On entry words points at the /pstrat word and
// remaining counts the words left, that one included; on success both are
// moved to the last word of the value (or stay on /pstrat when it had none).
// Returns 1 on success, 0 after printing a message; on failure the two
// containers keep what they held.
int ParseNewStrat(int& remaining, char**& words);

// The limits: at most 3 common covariates and at most 3 per observed
// variable. Returns 1 when they hold, 0 after printing the message.
int CheckStratLimits();

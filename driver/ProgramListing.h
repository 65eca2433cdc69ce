#pragma once
// The estimation methods, ODE solver levels and run modes of the program,
// each with whether this build has it: the one source of the usage text's
// entries for /m, /o, /predn, /simn and /plotin and of the listing that
// README.md and docs/options.md show (a test keeps the pages equal to
// ProgramListing()). When a method or mode is built, its entry in
// driver/ProgramListing.cpp changes to built and the listing is copied into
// the two pages anew.
#include <string>

// Appended to what this build does not have.
extern const char* const kNotBuiltMark;

// The run modes other than estimation and test, by the option that selects
// each.
enum class ListedMode { PredictiveCheck, Simulation, Plot };

// Entries of the usage text, each ending in a line end: the /m entry and the
// /o entry (several printed lines each), and the line of the option that
// selects a run mode.
std::string MethodUsageEntry();
std::string OdeLevelUsageEntry();
std::string ModeUsageEntry(ListedMode mode);
// The methods this build has, for a message: "1 (ZUDOD), 2 (iterated
// two-stage), ..., 100 (Markov-chain sampler)".
std::string MethodChoices();
// Whether n is the number of a method of the listing (built or not).
bool IsMethodNumber(long long n);

// The methods, ODE levels and run modes as the usage text prints them: the
// /m entry, the /o entry and the entries of /predn, /simn and /plotin.
std::string ProgramListing();

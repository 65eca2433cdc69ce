#pragma once
// Options of the command line that an estimation does not use because no
// front-end option (/xmcpem, /xpemrunall, /xpresample, /xsirsamp or
// /xburnin) was given: without one, ZUDOD takes its own sample count and
// saved-posterior switch, and the engine flag files "tarvexflags.asc" and
// "zudodflags.asc" are read and replace the settings they hold.
#include <map>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"

// The warning lines (each ending with a line end) for the options given
// (name -> value word, as the run state keeps them) that the estimation
// method will not use: none when the run comes from the front end. settings
// are what the flag files stored.
std::vector<std::string> OptionsNotUsed(const std::map<std::string, std::string>& given,
                                        int method, bool fromFrontEnd,
                                        const std::vector<FlagFileSetting>& settings);

// The warning line (ending with a line end) for a flag file whose reading
// stopped at a value it cannot read: the records from there on set nothing.
std::string FlagFileStopWarning(const FlagFileStop& stop);

// The warning lines (each ending with a line end) for a flag-file record
// read past an empty line, or with text after its values that is not read.
std::string FlagFileNoteWarning(const FlagFileNote& note);

// Writes the flag files' warnings (records read past an empty line or with
// text after them, then stops) and those lines for this run to the
// standard error stream, from the first process only; called after the
// engine sizing has read the flag files.
void WarnOfOptionsNotUsed();

// The warning line for a nonparametric step asked for (/xnp 1 or more) after
// a method that none follows (the naive pooled method and the built-in
// sampler); empty when there is nothing to say.
std::string NonparametricStepNotRun(const std::map<std::string, std::string>& given,
                                    int method);
// Writes it for this run to the standard error stream, from the first
// process only.
void WarnIfNonparametricStepNotRun();

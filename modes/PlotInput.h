#pragma once
// The plot input: fixed-effect values by name, the names of the requested
// variables and the sweep values, written by a graphical front end in a
// binary form (/plotin) or an equivalent text form (/plotinascii). The file
// comes from outside: every field is checked, a count is bounded by what
// the rest of the file can hold, and a short or corrupt file is refused with
// a message that names the field.
#include <string>
#include <utility>
#include <vector>

// At most this many variables can be requested.
constexpr int kPlotMaxRequests = 6;
// Names are shorter than this (a string of the binary forms has a one-byte
// length).
constexpr int kPlotMaxNameBytes = 256;

struct PlotInput {
  std::vector<std::pair<std::string, double>> fixefs;  // name, value
  std::vector<std::string> requests;
  std::vector<double> sweep;
};

// Parse the binary form (little-endian: int32 counts, IEEE doubles, strings
// of one length byte and that many bytes) and the text form
// (whitespace-separated words in the same order). On a fault they return
// false and say in `error` which field is wrong and why.
bool ParsePlotInputBinary(const std::string& bytes, PlotInput& input,
                          std::string& error);
bool ParsePlotInputText(const std::string& text, PlotInput& input,
                        std::string& error);

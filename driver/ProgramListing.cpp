// The methods, ODE solver levels and run modes, and which of them this build
// has. A method or mode that is built changes one line here (false to true).
#include "driver/ProgramListing.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// One value of an option: the value as the user writes it, what it selects,
// and whether this build has it.
struct ListedChoice {
  const char* value;
  const char* text;
  bool built;
};

const ListedChoice kMethods[] = {
    {"1", "ZUDOD: quasi-random importance-sampling EM", true},
    {"2", "iterated two-stage", true},
    {"3", "FOCE: first-order conditional estimation, Lindstrom-Bates (default)", true},
    {"4", "FO: first-order estimation", true},
    {"5", "LAGL: FOCE-ELS, Laplace (/xfocehess 0) or adaptive quadrature (/xnorderagq n)", true},
    {"6", "naive pooled", true},
    {"7, 8, 9", "SAEM: stochastic approximation EM and its variants", true},
    {"100", "Markov-chain sampler of the random effects (no estimation)", true},
};
// The methods' short names, for messages, in the order of kMethods.
const char* const kMethodNames[] = {
    "ZUDOD", "iterated two-stage", "FOCE", "FO", "FOCE-ELS, Laplace or quadrature",
    "naive pooled", "SAEM", "Markov-chain sampler",
};
static_assert(sizeof kMethodNames / sizeof kMethodNames[0] ==
                  sizeof kMethods / sizeof kMethods[0],
              "a short name for every method");

const ListedChoice kOdeLevels[] = {
    {"1", "LSODE (stiff), numerical Jacobian", true},
    {"2", "LSODE, analytic Jacobian", true},
    {"3", "Runge-Kutta-Verner (non-stiff)", true},
    {"4", "LSODA (stiff/non-stiff switching), numerical Jacobian", true},
    {"5", "LSODA, analytic Jacobian", true},
    {"6", "matrix exponential (linear models)", true},
    {"7", "Dormand-Prince (non-stiff)", true},
};

// By ListedMode: the option with its value and what it selects.
const ListedChoice kModes[] = {
    {"/predn n  ", "predictive check with n replicates (range 1-10000)", true},
    {"/simn n   ", "simulate n points", true},
    {"/plotin file ", "plotting input file", true},
};

// An entry of several printed lines: "       /x n       title: v = text",
// further values below the first, aligned.
template <std::size_t N>
std::string ChoiceEntry(const char* head, const ListedChoice (&choices)[N]) {
  std::string entry = head;
  const std::string indent(entry.size(), ' ');
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) entry += indent;
    entry += std::string(choices[i].value) + " = " + choices[i].text;
    if (!choices[i].built) entry += kNotBuiltMark;
    entry += "\n";
  }
  return entry;
}

}  // namespace

const char* const kNotBuiltMark = " [not in this build]";

std::string MethodUsageEntry() { return ChoiceEntry("       /m n       method: ", kMethods); }

std::string MethodChoices() {
  std::string list;
  for (std::size_t i = 0; i < sizeof kMethods / sizeof kMethods[0]; ++i) {
    if (!kMethods[i].built) continue;
    if (!list.empty()) list += ", ";
    list += std::string(kMethods[i].value) + " (" + kMethodNames[i] + ")";
  }
  return list;
}

bool IsMethodNumber(long long n) {
  for (const ListedChoice& m : kMethods) {
    // A value is one number or several separated by ", " ("7, 8, 9").
    for (const char* p = m.value; *p;) {
      char* end = nullptr;
      if (std::strtoll(p, &end, 10) == n) return true;
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
  }
  return false;
}

std::string OdeLevelUsageEntry() {
  const char* const head = "       /o n       ODE solver: ";
  return ChoiceEntry(head, kOdeLevels) + std::string(std::strlen(head), ' ') +
         "default: the program's choice for the model\n";
}

std::string ModeUsageEntry(ListedMode mode) {
  const ListedChoice& m = kModes[static_cast<int>(mode)];
  return std::string("       ") + m.value + " " + m.text + (m.built ? " " : kNotBuiltMark) +
         "\n";
}

std::string ProgramListing() {
  return MethodUsageEntry() + OdeLevelUsageEntry() +
         ModeUsageEntry(ListedMode::PredictiveCheck) + ModeUsageEntry(ListedMode::Simulation) +
         ModeUsageEntry(ListedMode::Plot);
}

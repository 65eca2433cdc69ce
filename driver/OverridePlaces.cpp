// The places of the values the override files set, by fixed effect.
#include "driver/OverridePlaces.h"

#include <map>
#include <string>
#include <vector>

#include "driver/Utilities.h"

namespace {

// Remembers, by fixed effect, the place that last set each of its three values, and words them for
// messages. The map lives inside a function, so it is built on first use and shared by the calls
// that clear, note and tell places.
std::map<std::string, std::string[3]>& Places() {
  static std::map<std::string, std::string[3]> places;
  return places;
}

}  // namespace

void ClearOverridePlaces() { Places().clear(); }

void NoteOverridePlace(const std::string& name, int k, const std::string& place) {
  if (k >= 0 && k < 3) Places()[name][k] = place;
}

std::string OverridePlaces(const std::string& name) {
  const auto found = Places().find(name);
  if (found == Places().end()) return "";
  static const char* const kWhat[3] = {"lower bound", "initial value", "upper bound"};
  const std::string* places = found->second;
  std::string text;
  std::vector<bool> told(3, false);
  for (int k = 0; k < 3; ++k) {
    if (told[k] || places[k].empty()) continue;
    std::vector<std::string> same;
    // Values of one place share a phrase: both bounds from A and the initial value from B give two
    // phrases, the bounds first.
    for (int j = k; j < 3; ++j)
      if (places[j] == places[k]) same.push_back(kWhat[j]), told[j] = true;
    text += (text.empty() ? "" : "; ") + std::string("its ") + ListedInWords(same) +
            (same.size() > 1 ? " come" : " comes") + " from " + places[k];
  }
  return text;
}

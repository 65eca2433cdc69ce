#pragma once
// A run of theoph in which the solver fails past the subjects' last data
// rows: with /o 3 /nmxstep 100 the Runge-Kutta-Verner solver takes at most
// twelve steps of at most 2 h per interval, so every subject stops near
// 45 h on its way from its last observation (about 24 h) to a time of 50 h
// or more. Subject 1 gets rows without an observation at 40, 60, 80 and
// 95 h, whose intervals it crosses: it alone reaches 100 h.
#include <cmath>
#include <string>

#include "tests/models/ModelTestSupport.h"

namespace refmodel {

const char kSolverStopsPastLastRow[] = "/o 3 /nmxstep 100";

// A folder with theoph's cols.txt followed by the statements given, and its
// data with subject 1's extra rows.
struct FailurePastLastRowFolder : DataFolder {
  explicit FailurePastLastRowFolder(const std::string& statements) : DataFolder(statements) {
    std::string data = ReadAll(ModelFile("data.csv"));
    const std::string last = "1, 24.37, ., 3.28, 0\n";
    data.replace(data.find(last), last.size(),
                 last + "1, 40, ., ., 1\n1, 60, ., ., 1\n1, 80, ., ., 1\n1, 95, ., ., 1\n");
    dir.Write("data.csv", data);
  }
};

// Subject 1's concentration at the model's initial fixed effects (random
// effects 0) in closed form: one compartment, first-order absorption of its
// dose of 4.02 at time 0.
inline double Subject1InitialConcentration(double t) {
  const double ke = std::exp(-2.5), ka = std::exp(0.5), cl = std::exp(-3.0);
  return 4.02 * ka * ke / (cl * (ka - ke)) * (std::exp(-ke * t) - std::exp(-ka * t));
}

}  // namespace refmodel

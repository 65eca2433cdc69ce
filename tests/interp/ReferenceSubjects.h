#pragma once
// The two reference subjects whose predictions and log-likelihoods were
// computed independently in R (fixtures/ll_fixture.R -> ll_fixture.txt):
// 1, a bolus of 100 into Aa at time 0; 2, an infusion of 200 at rate 50 from
// time 0 and a bolus of 50 at time 6. Shared by every suite that checks a
// subject's likelihood against them.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interp/StreamWriter.h"

namespace reference_subjects {

struct RefObs {
  double t, y, pred, ll;
};

// Observations of each reference subject, by subject number.
inline std::map<int, std::vector<RefObs>> ReadReferenceSubjects() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/interp/fixtures/ll_fixture.txt");
  std::map<int, std::vector<RefObs>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    int subject;
    RefObs o;
    ls >> subject >> o.t >> o.y >> o.pred >> o.ll;
    out[subject].push_back(o);
  }
  return out;
}

// Writes the events of a reference subject (after its id records), with the
// covariate WT set to wt.
inline void WriteReferenceSubject(StreamWriter& s, int subject, double wt,
                                  const std::vector<RefObs>& obs) {
  s.Op(CLR_RESET).Covariate("WT", wt).Init1();
  if (subject == 1)
    s.Bolus("Aa", 100).Row();
  else
    s.Infusion("Aa", 200, 50).Row();
  double t = 0;
  bool bolusDone = subject == 1;
  for (const RefObs& o : obs) {
    if (!bolusDone && o.t > 6) {
      s.Advance(6 - t).Bolus("Aa", 50).Row();
      t = 6;
      bolusDone = true;
    }
    s.Advance(o.t - t).Obs("CObs", o.y).Row();
    t = o.t;
  }
}

}  // namespace reference_subjects

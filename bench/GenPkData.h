#pragma once
// Generated data sets for the bundled model (dose point Aa, covariate WT,
// observation CObs), shared by the input benchmark and the stream-identity
// test. A fixed linear congruential generator makes every set the same on
// every machine.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gendata {

class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : s_(seed) {}
  std::uint32_t Next() {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (std::uint32_t)(s_ >> 33);
  }
  int Below(int n) { return (int)(Next() % (std::uint32_t)n); }

 private:
  std::uint64_t s_;
};

// Column definitions of the plain sets.
inline const char* PlainColumns() {
  return "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\n"
         "obs(CObs = CONC)\n";
}

// One subject's rows of a plain set: a dose at 0 h, then observations; the
// weight changes once in some subjects; some concentrations are missing.
inline void AppendPlainSubject(std::string& out, int id, int rows, Lcg& rng) {
  static const double kTimes[] = {0, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 12,
                                  16, 24, 36, 48, 72};
  const int nTimes = (int)(sizeof kTimes / sizeof kTimes[0]);
  double wt = 50 + rng.Below(500) / 10.0;
  const int change = rng.Below(3) == 0 ? 1 + rng.Below(rows > 1 ? rows : 1) : -1;
  char line[160];
  for (int r = 0; r < rows; ++r) {
    const double t = r < nTimes ? kTimes[r] : 72.0 + 24.0 * (r - nTimes + 1);
    if (r == change) wt += 2.5;
    if (r == 0) {
      std::snprintf(line, sizeof line, "%d, %g, %d, %.1f, .\n", id, t,
                    1000 * (1 + rng.Below(4)), wt);
    } else if (rng.Below(20) == 0) {
      std::snprintf(line, sizeof line, "%d, %g, ., %.1f, .\n", id, t, wt);
    } else {
      std::snprintf(line, sizeof line, "%d, %g, ., %.1f, %.3f\n", id, t, wt,
                    (rng.Next() % 100000) / 997.0);
    }
    out += line;
  }
}

// A plain set of subjects x rowsPerSubject data rows, in subject order.
inline std::string PlainData(int subjects, int rowsPerSubject,
                             std::uint64_t seed) {
  std::string out = "## ID, TIME, AMT, WT, CONC\n#@ , h, mg, kg, mg/L\n";
  out.reserve((size_t)subjects * rowsPerSubject * 32 + 64);
  Lcg rng(seed);
  for (int i = 1; i <= subjects; ++i)
    AppendPlainSubject(out, i, rowsPerSubject, rng);
  return out;
}

// A mixed set that passes through every input step: two id levels with text
// ids, rows shuffled (read with sorting on), a carried
// column, category codes, and a dosing dataset of its own that the merge
// interleaves with the main rows.
struct MixedSet {
  std::string mainColumns, mainData, dosingColumns, dosingData;
};

inline MixedSet MixedData(int subjects, std::uint64_t seed) {
  MixedSet set;
  set.mainColumns =
      "id(STUDY, ID)\ntime(TIME)\n"
      "covr(WT = WT)\ncovr(SEX = SEX(\"male\" = 0, \"female\" = 1))\n"
      "carry(AGE)\nobs(CObs = CONC)\n";
  set.dosingColumns = "id(STUDY, ID)\ntime(TIME)\ndose(Aa = AMT, RATE)\n";
  Lcg rng(seed);
  std::vector<std::string> rows;
  std::string dosing = "## STUDY, ID, TIME, AMT, RATE\n";
  char line[200];
  for (int i = 1; i <= subjects; ++i) {
    const char* study = (i % 3 == 0) ? "B-2" : "A-1";
    std::string id = (i % 7 == 0) ? "S" + std::to_string(i) : std::to_string(i);
    const double wt = 45 + rng.Below(600) / 10.0;
    const char* sex = rng.Below(2) ? "male" : "female";
    const int age = 18 + rng.Below(60);
    const int nObs = 4 + rng.Below(8);
    for (int r = 0; r < nObs; ++r) {
      const double t = 0.5 + r * 1.5 + rng.Below(10) / 100.0;
      std::snprintf(line, sizeof line, "%s, %s, %g, %.1f, %s, %d, %.4f\n",
                    study, id.c_str(), t, wt + (r > 2 ? 1.0 : 0.0), sex,
                    age, (rng.Next() % 1000000) / 9973.0);
      rows.push_back(line);
    }
    std::snprintf(line, sizeof line, "%s, %s, 0, %d, .\n", study, id.c_str(),
                  500 * (1 + rng.Below(6)));
    dosing += line;
    std::snprintf(line, sizeof line, "%s, %s, 2.25, %d, %d\n", study,
                  id.c_str(), 250, 100 + rng.Below(5) * 50);
    dosing += line;
  }
  for (size_t i = rows.size(); i > 1; --i) {
    const size_t j = rng.Next() % i;
    std::swap(rows[i - 1], rows[j]);
  }
  set.mainData = "## STUDY, ID, TIME, WT, SEX, AGE, CONC\n";
  for (const std::string& r : rows) set.mainData += r;
  set.dosingData = dosing;
  return set;
}

// FNV-1a over a byte range: a compact fingerprint of an encoded stream.
inline std::uint64_t Fingerprint(const unsigned char* p, size_t n) {
  std::uint64_t h = 14695981039346656037ULL;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace gendata

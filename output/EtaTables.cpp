// "EtaEta.txt" and "EtaCov.txt": each subject's random effects paired with
// one another and with the subject's initial covariate values, read back
// from "IdEta.txt" and "IniCovr.txt".
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "output/SixStringRecord.h"

namespace {

// A run of consecutive records with the same five ids: one subject.
struct Group {
  SixStringRecord ids;  // the ids; name and value unused
  std::vector<std::pair<std::string, double>> items;
};

std::vector<Group> ReadGroups(SixStringReader& in) {
  std::vector<Group> groups;
  SixStringRecord r;
  while (in.Next(r)) {
    if (groups.empty() || !groups.back().ids.SameSubject(r)) {
      groups.emplace_back();
      groups.back().ids = r;
    }
    groups.back().items.emplace_back(r.name, r.value);
  }
  return groups;
}

std::string Key(const SixStringRecord& r) {
  std::string key;
  for (const std::string& id : r.ids) {
    key += std::to_string(id.size());
    key += ':';
    key += id;
  }
  return key;
}

std::string Described(const SixStringRecord& r) {
  std::string text;
  for (int k = 0; k < 5; ++k) text += (k ? ", \"" : "\"") + r.ids[k] + "\"";
  return text;
}

// One line per pair: the ids, both names and both values.
void WritePair(ResultFile& out, const SixStringRecord& ids,
               const std::pair<std::string, double>& a,
               const std::pair<std::string, double>& b) {
  std::string line;
  for (const std::string& id : ids.ids) line += CsvQuoted(id) + ",";
  line += CsvQuoted(a.first) + "," + CsvQuoted(b.first);
  std::fprintf(out.fp(), "%s,%.15g,%.15g\n", line.c_str(), a.second, b.second);
  out.Flush();
}

// The warning for a subject whose random effects meet no covariates.
void WarnNoCovariates(const SixStringRecord& ids) {
  std::fprintf(stderr,
               "Warning: subject %s has random effects in \"IdEta.txt\" "
               "but no covariates in \"IniCovr.txt\"; \"EtaCov.txt\" "
               "leaves it out.\n",
               Described(ids).c_str());
}

// A bootstrap replicate fits the drawn subjects: IdEta.txt holds one group
// per draw, a subject drawn twice twice, while IniCovr.txt holds every
// subject of the data once. Each draw takes its subject's covariates; the
// subjects left undrawn are no fault and go unreported.
void PairDrawsWithCovariates(ResultFile& out, const std::vector<Group>& etaGroups,
                             const std::vector<Group>& covariateGroups) {
  std::map<std::string, size_t> bySubject;
  for (size_t c = 0; c < covariateGroups.size(); ++c)
    bySubject.emplace(Key(covariateGroups[c].ids), c);
  for (const Group& e : etaGroups) {
    auto it = bySubject.find(Key(e.ids));
    if (it == bySubject.end()) {
      WarnNoCovariates(e.ids);
      continue;
    }
    for (const auto& eta : e.items)
      for (const auto& covariate : covariateGroups[it->second].items)
        WritePair(out, e.ids, eta, covariate);
  }
}

}  // namespace

void TarvexOptimization::OutputEtaEtaTable() const {
  SixStringReader in("IdEta.txt");
  if (!in.IsOpen()) return;
  ResultFile out("EtaEta.txt", ResultFile::Staged);
  for (const Group& g : ReadGroups(in))
    for (size_t k = 0; k < g.items.size(); ++k)
      for (size_t l = 0; l < g.items.size(); ++l)
        if (l != k) WritePair(out, g.ids, g.items[k], g.items[l]);
  out.Close();
}

// The groups of the two files are matched by their ids, each random-effect
// group used once, in file order: a subject that one file lacks costs that
// subject its lines only, and is reported. A bootstrap replicate pairs its
// draws instead (above).
void TarvexOptimization::OutputEtaCovariateTable() const {
  SixStringReader covariates("IniCovr.txt");
  if (!covariates.IsOpen()) return;
  SixStringReader etas("IdEta.txt");
  if (!etas.IsOpen()) return;
  ResultFile out("EtaCov.txt", ResultFile::Staged);
  const std::vector<Group> etaGroups = ReadGroups(etas);
  if (etaGroups.empty()) {
    out.Close();
    return;
  }
  const std::vector<Group> covariateGroups = ReadGroups(covariates);
  if (iBootSeed >= 0) {
    // A model without covariates has none to pair.
    if (!covariateGroups.empty()) PairDrawsWithCovariates(out, etaGroups, covariateGroups);
    out.Close();
    return;
  }
  std::map<std::string, std::deque<size_t>> unused;
  for (size_t e = 0; e < etaGroups.size(); ++e)
    unused[Key(etaGroups[e].ids)].push_back(e);

  for (const Group& c : covariateGroups) {
    auto it = unused.find(Key(c.ids));
    if (it == unused.end() || it->second.empty()) {
      std::fprintf(stderr,
                   "Warning: subject %s has covariates in \"IniCovr.txt\" but "
                   "no random effects in \"IdEta.txt\"; \"EtaCov.txt\" leaves "
                   "it out.\n",
                   Described(c.ids).c_str());
      continue;
    }
    const Group& e = etaGroups[it->second.front()];
    it->second.pop_front();
    for (const auto& eta : e.items)
      for (const auto& covariate : c.items) WritePair(out, c.ids, eta, covariate);
  }
  // A model without covariates has no groups to miss.
  if (covariateGroups.empty()) unused.clear();
  for (const auto& entry : unused)
    for (size_t e : entry.second)
      WarnNoCovariates(etaGroups[e].ids);
  out.Close();
}

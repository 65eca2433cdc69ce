#pragma once
// Copies of the random effects' tables that an eta pass rewrites (etatable,
// cholsub, the etas' standard deviations and the subjects' contributions),
// taken and put back as plain blocks: a step whose result is not kept puts
// back the tables of the point it started from.
#include <vector>

#include "engine/EngineArray.h"
#include "engine/GlobalVariables.h"

struct EtaSnapshot {
  std::vector<double> etas, factors, deviations, values;

  static void Copy(std::vector<double>& to, const EngineArray<double>& from) {
    const long long n = from.created() ? from.size() : 0;
    to.assign(from.data(), from.data() + n);
  }
  static void Put(EngineArray<double>& to, const std::vector<double>& from) {
    if (!to.created() || static_cast<long long>(from.size()) != to.size()) return;
    double* d = to.data();
    for (std::size_t i = 0; i < from.size(); ++i) d[i] = from[i];
  }
  void Take() {
    Copy(etas, global_variables.etatable);
    Copy(factors, global_variables.cholsub);
    Copy(deviations, global_variables.etasdtable);
    Copy(values, global_variables.blupllsub);
  }
  void Restore() const {
    Put(global_variables.etatable, etas);
    Put(global_variables.cholsub, factors);
    Put(global_variables.etasdtable, deviations);
    Put(global_variables.blupllsub, values);
  }
};

#pragma once
// A subject whose model cannot be evaluated at a point: its run failed and
// the bridge raised the subject's model exception (an ODE integration that
// could not reach the end of an interval, a dose the model refused, ...).
// Each caller decides what the failure means. At a trial point (a
// minimiser's line-search or difference point, an eta objective's trial
// etas, an importance sample, a quadrature node, a sampler's proposal) the
// point is rejected: its objective is +infinity, and the subject's message
// is kept on this process. At the estimates themselves (the accepted point,
// the final estimates, every sample of a subject) the caller ends the run
// naming the subject, with the kept message.
//
// The rejection travels with the values: a rejected subject's value is not
// a finite number, so the sums over the processes carry it to every process
// and every process decides alike.
#include <limits>
#include <string>

#include "driver/ModelException.h"

// The objective of a rejected point.
constexpr double kRejectedPoint = std::numeric_limits<double>::infinity();

// The kept failure of subject s (from 1, as the engines count), replacing
// the one kept before; forgetting it.
void keepsubjectfailure(int s, const CSubjectModelException& e);
void forgetsubjectfailure(int s);

// Runs one model evaluation of subject s at a trial point: true when the
// model ran, false when it failed there (the failure kept; whatever the
// evaluation was to fill is not to be used).
template <class Run>
bool TrialModelRun(int s, Run&& run) {
  try {
    run();
    return true;
  } catch (CSubjectModelException* e) {
    keepsubjectfailure(s, *e);
    delete e;
    return false;
  }
}

// The failure kept for subject s ("Subject "<id>": <message>") by the
// lowest-ranked process that holds one, in every process; empty when none
// holds one. Collective when MPI runs (every process calls it for the same
// subject at the same point).
std::string sharedsubjectfailure(int s);

// Ends the run for subject s, which cannot be evaluated at the estimates:
// Subject "<id>": the model's message, or `reason` when no message was kept
// for it. With `collective` every process calls it at the same point (the
// subject's failure reached all of them through a sum over the processes)
// and the message kept by the lowest-ranked process that holds one goes to
// every process first, so that all end with the same words; without it the
// process ends on its own (every process evaluated the subject alike).
[[noreturn]] void subjectfailureexit(int s, const char* reason, bool collective);

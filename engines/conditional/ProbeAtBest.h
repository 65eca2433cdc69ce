#pragma once
// The end probe (engine/EndProbe.h) of the conditional engines that keep
// their best point in the best-vector store (methods 2, 3 and 5): the
// objective with every subject's etas searched from the best point's, and
// the probe of that point.
#include <vector>

#include "engine/EndProbe.h"

// The objective at x (packed, model coordinates), every subject's etas
// searched from those of the store's best point; not finite where x cannot
// be evaluated.
double ObjectiveFromBestEtas(int n, std::vector<double>& x);

// The probe of the store's best point (n packed values) by that objective,
// from the fit's start, each random effect's etas started from the best
// point's scaled with its standard deviation; where: what ended there, for
// the console.
MoveProbe ProbeAtBestPoint(int n, const char* where);

// x (model coordinates), of objective f, offered to the store as its best
// point (engine: the store's engine argument).
void OfferAsBest(int n, const std::vector<double>& x, double f, int engine);

// The model ivwt (one compartment, an intravenous infusion; Cl = exp(tvlCl +
// dlCldlWT*log(WT/70) + nlCl), V = exp(tvlV + nlV), proportional error) with
// its weight effect kept out of the C matrix, as a covariate that enters the
// model in a form the engines' regression does not describe (Shape.h:
// ICOVEFF -1). data.csv holds ivwt's data with every weight 70 kg, where -LL
// does not depend on dlCldlWT at all.
#include "Shape.h"
#include "../ivwt/Model.cpp"

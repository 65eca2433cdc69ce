// Model theophfrozen: the reference model theoph (tests/models/theoph) with
// an initial covariance of its two random effects that its diagonal omega
// does not estimate, which the engines hold frozen at the value stated.
#include "../theoph/Model.cpp"

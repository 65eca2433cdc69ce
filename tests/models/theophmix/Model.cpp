// Model folder theophmix: the reference model theoph with a covariate (C)
// matrix that leaves tvlKe out (ModelStatic.cpp); the equations are theoph's.
#include "../theoph/Model.cpp"

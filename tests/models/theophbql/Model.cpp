// Model folder theophbql: the reference model theoph (its equations and its
// constant description) on a study with a limit of quantification.
#include "../theoph/Model.cpp"

// Model theophfrozen, second file: theoph's constant description with the
// covariance of nlKa and nlCl stated as 0.03 (variances 0.1: correlation
// 0.3), outside the omega structure the model estimates.
#define THEOPH_INITIAL_COVARIANCE 0.03
#include "../theoph/ModelStatic.cpp"

#pragma once
// Values the subject encoder keeps for the predictive check's
// stratification: covariate name -> the values met, in encoding order.
#include <map>
#include <string>
#include <vector>

extern std::map<std::string, std::vector<double>> allValues;

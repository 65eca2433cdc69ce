// The model of ../iv2cmtq with tvlV2 before tvlQ: the C matrix's extra
// column, tvlQ, comes last, as the sampling engines need.
#define IQ 3
#define IV2 2
#include "../iv2cmtq/Model.cpp"

#define IQ 3
#define IV2 2
#include "../iv2cmtq/ModelStatic.cpp"

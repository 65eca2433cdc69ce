#pragma once
// The model's sizes and names, shared by Model.cpp and ModelStatic.cpp.
#define NI 2
#define NE 3
#define NF 4
#define NP 4
#define HASCOV 0
#define COVNAME "NONE"
#define OBSNAME "CObs"
#define PREDNAME "C"
#define ICOVEFF -1
// The positions of tvlQ, which no random effect carries, and tvlV2 among
// the thetas: here tvlQ before tvlV2, so that the C matrix (whose columns
// are the thetas in order) has its extra column before a random effect's
// typical value, which the sampling engines refuse; ../iv2cmt puts them the
// other way round.
#ifndef IQ
#define IQ 2
#define IV2 3
#endif

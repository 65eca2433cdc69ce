#pragma once
// The model's sizes and names, shared by Model.cpp and ModelStatic.cpp.
#define NI 1
#define NE 2
#define NF 3
#define NP 2
#define HASCOV 1
#define COVNAME "WT"
#define OBSNAME "CObs"
#define PREDNAME "C"
// The theta of the weight effect in the C matrix (ivwtnl keeps it out: -1).
#ifndef ICOVEFF
#define ICOVEFF 1
#endif

#pragma once
// The model's sizes and names, shared by Model.cpp and ModelStatic.cpp.
#define NI 1
#define NE 2
#define NF 3
#define NP 3
#define HASCOV 1
#define COVNAME "CONC"
#define OBSNAME "EObs"
#define PREDNAME "E"
#define ICOVEFF -1

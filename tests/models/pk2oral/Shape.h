#pragma once
// The model's sizes and names, shared by Model.cpp and ModelStatic.cpp.
#define NI 3
#define NE 3
#define NF 6
#define NP 5
#define HASCOV 0
#define COVNAME "NONE"
#define OBSNAME "CObs"
#define PREDNAME "C"
#define ICOVEFF -1

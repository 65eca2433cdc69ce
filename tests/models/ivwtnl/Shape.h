#pragma once
// The model ivwt with its weight effect kept out of the C matrix.
#define ICOVEFF -1
#include "../ivwt/Shape.h"

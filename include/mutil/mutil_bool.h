#pragma once
// The boolean type of a few model signatures: an int, so that the value
// crosses the C linkage of the model entry points unchanged.
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

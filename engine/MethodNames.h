#pragma once
// The short names of the estimation methods (/m) in the system's messages.

// "ZUDOD", "iterated two-stage", "FOCE L-B", "FO", "FOCE-ELS", "naive
// pooled", "SAEM" (7, 8 and 9), "this method" for any other number.
const char* methodshortname(int method);

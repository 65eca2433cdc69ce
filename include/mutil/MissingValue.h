#pragma once
// Marks a value that is not set: data cells, covariate slots, absent bounds,
// the event stream's placeholder and output-table cells.
constexpr double MISSING_VALUE = 3.3e-151;

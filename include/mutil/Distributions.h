#pragma once
// Model runtime library (declarations filled in with their implementation).

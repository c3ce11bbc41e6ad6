#pragma once
// Shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>

// A property that fails ends the run like a crash, with the input kept and the property named.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

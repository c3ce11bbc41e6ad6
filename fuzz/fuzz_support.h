#pragma once
// Shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logging/log.h"

// A property that fails ends the run like a crash, with the input kept and the property named.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// Log entries are formatted as in the application (so that formatting the input is fuzzed too)
// and handed to a receiver that drops them: the console would cost more than the parsing.
inline void format_logs_quietly() {
    vlog::set_console_level(vlog::Level::Off);
    static const vlog::Listener drop(vlog::Level::Trace, [](vlog::Level, const std::string&) {});
}

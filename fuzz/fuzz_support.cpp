// Shared by the fuzz targets: their start-up.

#include "fuzz_support.h"

#include <string>

#include "logging/log.h"

// Log entries are formatted as in the application (so that formatting the input is fuzzed too)
// and handed to a receiver that drops them: the console would cost more than the parsing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlog::set_console_level(vlog::Level::Off);
    static const vlog::Listener drop(vlog::Level::Trace, [](vlog::Level, const std::string&) {});
    return 0;
}

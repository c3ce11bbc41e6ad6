// Shared by the fuzz targets: their start-up.

#include "fuzz_support.h"

#include <string>

#include "logging/log.h"

// Log entries are formatted as in the application's usual run, from INFO up (so that formatting
// what the input put into them is fuzzed too), and handed to a receiver that drops them: the
// console would cost more than the parsing, and the per-frame DEBUG and TRACE entries, which a
// run formats only with --debug, would cost more than the rest of the decoding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vlog::set_console_level(vlog::Level::Off);
    static const vlog::Listener drop(vlog::Level::Info, [](vlog::Level, const std::string&) {});
    return 0;
}

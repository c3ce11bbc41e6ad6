// The update server's answer to the version check. It gives a version text or a description for
// the user, and the version it gives compares sensibly: never newer than itself, and never both
// newer and older than the running version.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "vesk_gui/updates/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string latest;
    try {
        latest = parse_version_answer(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(*e.what() != '\0');
        return 0;
    }
    FUZZ_CHECK(!latest.empty());
    FUZZ_CHECK(!compare_versions(latest, latest));
    FUZZ_CHECK(!(compare_versions("0.1.0", latest) && compare_versions(latest, "0.1.0")));
    return 0;
}

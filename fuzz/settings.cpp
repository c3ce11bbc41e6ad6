// The settings loader fed the text of a settings.json. It merges what it can into the settings or
// says why not, and what it merged is saved in a form that reads back to the same text: a file
// read and saved again stays as it is. Nothing is written to a disk here, so that each input costs
// only the parsing.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "vesk_gui/core/setting.h"

namespace {

std::string saved_text(const Setting& s) {
    return s.to_json().dump(4, ' ', false, Setting::Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setting loaded;
    if (!loaded.merge(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) return 0;
    for (const auto& theme : loaded.custom_theme_names()) loaded.get_color("line1", theme);
    loaded.get_color("line1");

    const std::string saved = saved_text(loaded);
    Setting reloaded;
    FUZZ_CHECK(reloaded.merge(saved).empty());
    FUZZ_CHECK(saved_text(reloaded) == saved);
    return 0;
}

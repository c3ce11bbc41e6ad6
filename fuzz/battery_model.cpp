// A battery model CSV as a user might load it. It gives a model that keeps the model's promises
// (at least two points, SOC strictly ascending, 1001 points resampled) or a BatteryModelError.

#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "vesk_gui/main_window/battery_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BatteryModel model;
    try {
        model = parse_battery_model(in, "model.csv");
    } catch (const BatteryModelError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    FUZZ_CHECK(model.soc.size() >= 2 && model.soc.size() == model.voltage.size());
    for (std::size_t i = 1; i < model.soc.size(); ++i) FUZZ_CHECK(model.soc[i - 1] < model.soc[i]);
    const BatteryModel points = model.resampled();
    FUZZ_CHECK(points.soc.size() == 1001 && points.voltage.size() == 1001);
    return 0;
}

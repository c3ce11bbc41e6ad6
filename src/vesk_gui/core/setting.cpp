#include "vesk_gui/core/setting.h"

#include "logging/log.h"
#include "storage/replace_file.h"
#include "vesk_gui/core/bounded_json.h"
#include "vesk_gui/core/realtime_data.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

Setting setting;

namespace {

using Json = Setting::Json;

const char* const BASED_ON = "based_on_dark_or_light";

Json number_json(const Number& n) {
    if (n.integral()) return static_cast<long long>(n.value());
    return n.value();
}

// An integer setting accepts a JSON integer, or a number with a fraction of zero; anything else
// (text, bool, 2.5, out of range) is refused.
template <typename Int>
std::optional<Int> as_integer(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<Int>::max())) return std::nullopt;
            return static_cast<Int>(u);
        }
        auto s = v.get<long long>();
        if (s < std::numeric_limits<Int>::min() || s > std::numeric_limits<Int>::max()) return std::nullopt;
        return static_cast<Int>(s);
    }
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(std::numeric_limits<Int>::min()) ||
        d > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(d);
}

std::optional<Number> as_number(const Json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return Number(static_cast<long long>(u));
    }
    if (v.is_number_integer()) return Number(v.get<long long>());
    if (v.is_number_float()) return Number(v.get<double>());
    return std::nullopt;
}

// Reading one member from the file: false when the JSON value has the wrong type for it.
bool take(int& member, const Json& v) {
    auto i = as_integer<int>(v);
    if (i) member = *i;
    return i.has_value();
}
bool take(long long& member, const Json& v) {
    auto i = as_integer<long long>(v);
    if (i) member = *i;
    return i.has_value();
}
bool take(Number& member, const Json& v) {
    auto n = as_number(v);
    if (n) member = *n;
    return n.has_value();
}
bool take(bool& member, const Json& v) {
    if (!v.is_boolean()) return false;
    member = v.get<bool>();
    return true;
}
bool take(std::string& member, const Json& v) {
    if (!v.is_string()) return false;
    member = v.get<std::string>();
    return true;
}
bool take(Json& member, const Json& v) {
    if (!v.is_object()) return false;
    member = v;
    return true;
}

Json json_value(const Number& n) { return number_json(n); }
template <typename T>
Json json_value(const T& v) {
    return Json(v);
}

// The default as the warning names it; maps are named by their key, being too long to print.
std::string describe(const Json&, const std::string& key) { return key; }
template <typename T>
std::string describe(const T& v, const std::string&) {
    return json_value(v).dump();
}

// The values a numeric setting may take; a value outside them would stop a timer, spin the GUI
// thread or overflow a digit count, so it is refused when the file is read.
struct Bounds {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool contain(double v) const { return v >= min && v <= max; }
};
constexpr Bounds ANY;  // not a number: its type check is all there is
constexpr Bounds RATE{1, 120};
constexpr Bounds POINTS{100, 999999999};
constexpr Bounds THRESHOLD{0, 1};
constexpr Bounds CALIBRATION{-100, 100};

// Every persisted member, in the order in which it is written, with its bounds: reading, writing
// and the defaults all walk this one list.
template <typename Visit>
void for_each_member(Visit&& visit) {
    visit("presets", &Setting::presets, ANY);
    visit("baudrate", &Setting::baudrate, Bounds{50, 20000000});
    visit("comport", &Setting::comport, ANY);
    visit("data_pts", &Setting::data_pts, POINTS);
    visit("display_pts", &Setting::display_pts, POINTS);
    visit("graph_max_fps", &Setting::graph_max_fps, RATE);
    visit("state_fps", &Setting::state_fps, RATE);
    visit("interp", &Setting::interp, Bounds{0, 3});
    visit("opengl", &Setting::opengl, ANY);
    visit("antialias", &Setting::antialias, ANY);
    visit("packet_lane", &Setting::packet_lane, ANY);
    visit("bitadjust", &Setting::bitadjust, ANY);
    visit("last_iset", &Setting::last_iset, Bounds{0, 100});
    visit("v_threshold", &Setting::v_threshold, THRESHOLD);
    visit("i_threshold", &Setting::i_threshold, THRESHOLD);
    visit("use_cali", &Setting::use_cali, ANY);
    visit("v_cali_k", &Setting::v_cali_k, CALIBRATION);
    visit("v_cali_b", &Setting::v_cali_b, CALIBRATION);
    visit("i_cali_k", &Setting::i_cali_k, CALIBRATION);
    visit("i_cali_b", &Setting::i_cali_b, CALIBRATION);
    visit("output_warning", &Setting::output_warning, ANY);
    visit("lock_when_output", &Setting::lock_when_output, ANY);
    visit("record_folder", &Setting::record_folder, ANY);
    visit("theme", &Setting::theme, ANY);
    visit("color_palette", &Setting::color_palette, ANY);
}

// Containers nested deeper than this are refused like a malformed file: the settings themselves
// nest three levels, and copying a value recurses once per level.
constexpr int MAX_NESTING = 64;

Json palette(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Json p = Json::object();
    for (const auto& [k, v] : entries) p[k] = v;
    return p;
}

}  // namespace

Json Setting::default_palettes() {
    const char* lcd = "default";
    Json palettes = Json::object();
    palettes[DARK] = palette({{"off", "khaki"},
                              {"on", "lightgreen"},
                              {"cv", "skyblue"},
                              {"cc", "tomato"},
                              {"lcd_voltage", lcd},
                              {"lcd_current", lcd},
                              {"lcd_power", lcd},
                              {"lcd_energy", lcd},
                              {"lcd_avg_power", lcd},
                              {"lcd_resistance", lcd},
                              {"general_green", "mediumaquamarine"},
                              {"general_red", "orangered"},
                              {"general_yellow", "yellow"},
                              {"general_blue", "lightblue"},
                              {"line1", "salmon"},
                              {"line2", "turquoise"}});
    // Text colours of the light look keep 4.5:1 or more on its light window (WCAG AA).
    palettes[LIGHT] = palette({{"lcd_voltage", lcd},
                               {"lcd_current", lcd},
                               {"lcd_power", lcd},
                               {"lcd_energy", lcd},
                               {"lcd_avg_power", lcd},
                               {"lcd_resistance", lcd},
                               {"off", "#7a5c00"},
                               {"on", "darkgreen"},
                               {"cv", "darkblue"},
                               {"cc", "darkred"},
                               {"general_green", "darkgreen"},
                               {"general_red", "firebrick"},
                               {"general_yellow", "#7a5c00"},
                               {"general_blue", "darkblue"},
                               {"line1", "orangered"},
                               {"line2", "darkcyan"}});
    palettes[TEMPLATE_PALETTE] = palette({{BASED_ON, "dark"}, {"any_other_item", "any_other_color"}});
    return palettes;
}

Setting::Setting() {
    auto preset = [](Number v, Number i) { return Json::array({number_json(v), number_json(i)}); };
    presets = Json::object();
    presets["1"] = preset(3.3, 2);
    presets["2"] = preset(3.3, 5);
    presets["3"] = preset(5, 2);
    presets["4"] = preset(5, 5);
    presets["5"] = preset(9, 5);
    presets["6"] = preset(12, 5);
    presets["7"] = preset(20, 5);
    presets["8"] = preset(24, 10);
    presets["9"] = preset(30, 10);
    color_palette = default_palettes();
}

Json Setting::to_json() const {
    Json j = Json::object();
    for_each_member([&](const char* key, auto member, Bounds) { j[key] = json_value(this->*member); });
    for (const auto& [key, value] : extra.items())
        if (!j.contains(key)) j[key] = value;
    return j;
}

void Setting::save(const std::filesystem::path& file) const {
    if (!_kept_file.empty() && file == _kept_file)
        throw SettingsSaveError(fmt::format("{} was not written: it holds settings that could not be read, kept "
                                            "as they are for repair by hand",
                                            file.string()));
    // Invalid UTF-8 in a text setting is replaced rather than failing the whole save.
    const std::string text = to_json().dump(4, ' ', false, Json::error_handler_t::replace);
    try {
        replace_file_contents(file, text);
    } catch (const std::runtime_error& e) {
        throw SettingsSaveError(e.what());
    }
}

void Setting::_assign(const std::string& key, const Json& value, const Setting& defaults) {
    bool known = false;
    for_each_member([&](const char* name, auto member, Bounds bounds) {
        if (known || key != name) return;
        known = true;
        // Judged on the file's own number, so that 2^64 or 1e300 is too large rather than wrapped.
        if (value.is_number() && !bounds.contain(value.get<double>())) {
            this->*member = defaults.*member;
            LOG_WARNING("Setting \"{}\" = {} is out of range ({} to {}); using the default {}", key, value.dump(),
                        bounds.min, bounds.max, describe(defaults.*member, key));
            return;
        }
        if (take(this->*member, value)) return;
        // A consumer must never meet a text where it expects a number: the default stands in.
        this->*member = defaults.*member;
        LOG_WARNING("Setting \"{}\" has a value of the wrong type ({}); using the default {}", key,
                    value.dump(-1, ' ', false, Json::error_handler_t::replace), describe(defaults.*member, key));
    });
    if (!known) {
        extra[key] = value;
        return;
    }
    if (key == "data_pts") {
        if (auto problem = RealtimeData::capacity_problem(data_pts)) {
            LOG_WARNING("Setting \"data_pts\" = {} cannot be used ({}); using the default {}", data_pts, *problem,
                        defaults.data_pts);
            data_pts = defaults.data_pts;
        }
    }
}

void Setting::_merge_palettes(const Json& defaults) {
    for (const auto& [name, default_palette] : defaults.items()) {
        auto it = color_palette.find(name);
        if (it == color_palette.end()) {
            color_palette[name] = default_palette;
            continue;
        }
        if (!it->is_object()) {
            LOG_WARNING("Palette \"{}\" in the settings is not an object; using the default palette", name);
            *it = default_palette;
            continue;
        }
        // A palette with fewer entries than ours predates some keys: fill them in, keeping the user's
        // values and extra keys. A palette at least as long is the user's own business and stays.
        if (it->size() < default_palette.size()) {
            Json merged = default_palette;
            for (const auto& [k, v] : it->items()) merged[k] = v;
            *it = std::move(merged);
        }
    }
}

std::string Setting::merge(std::string_view text) {
    Json loaded;
    try {
        loaded = parse_bounded_json<Json>(text, MAX_NESTING);
    } catch (const Json::exception& e) {
        return e.what();
    } catch (const JsonTooDeep& e) {
        return e.what();
    }
    if (!loaded.is_object()) return fmt::format("the top level is a JSON {}, not an object", loaded.type_name());
    // Built once: a fresh store is dozens of JSON nodes, and a text merged often (a fuzzer's
    // inputs) would spend most of its time building them again.
    static const Setting defaults;
    for (const auto& [key, value] : loaded.items()) _assign(key, value, defaults);
    _merge_palettes(defaults.color_palette);
    return {};
}

Setting::FileUse Setting::load(const std::filesystem::path& file) {
    _kept_file.clear();
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        save(file);
        return FileUse::Replace;
    }
    // A folder or a device in its place holds no settings: a save may try, and report why it cannot.
    if (!std::filesystem::is_regular_file(status)) {
        LOG_WARNING("{} is not a regular file; using the default settings", file.string());
        return FileUse::Replace;
    }

    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in && !in.eof()) {
        LOG_WARNING("Cannot read {}; using the default settings", file.string());
        _kept_file = file;
        return FileUse::Keep;
    }

    const std::string problem = merge(buffer.str());
    if (problem.empty()) return FileUse::Replace;
    // Never overwrite what the user may still want to repair by hand.
    auto bad = file;
    bad += ".bad";
    std::filesystem::rename(file, bad, ec);
    if (ec) {
        LOG_WARNING("{} is not a readable JSON object ({}); could not keep it as {} ({}); using the default "
                    "settings",
                    file.string(), problem, bad.string(), ec.message());
        _kept_file = file;
        return FileUse::Keep;
    }
    LOG_WARNING("{} is not a readable JSON object ({}); kept it as {} and started from the default settings",
                file.string(), problem, bad.string());
    save(file);
    return FileUse::Replace;
}

std::optional<QString> Setting::get_color(const std::string& key, const std::optional<std::string>& override_theme) {
    const std::string& name = override_theme ? *override_theme : theme;
    auto lookup = [&](const std::string& palette_name) -> std::optional<QString> {
        auto p = color_palette.find(palette_name);
        if (p == color_palette.end() || !p->is_object()) return std::nullopt;
        auto c = p->find(key);
        if (c == p->end() || !c->is_string()) return std::nullopt;
        return QString::fromStdString(c->get<std::string>());
    };
    if (name == DARK || name == LIGHT) return lookup(name);

    auto p = color_palette.find(name);
    if (p == color_palette.end() || !p->is_object()) return lookup(DARK);
    if (!p->contains(BASED_ON)) (*p)[BASED_ON] = DARK;
    if (auto own = lookup(name)) return own;
    const Json& base = (*p)[BASED_ON];
    return base.is_string() ? lookup(base.get<std::string>()) : std::nullopt;
}

std::vector<std::string> Setting::custom_theme_names() const {
    std::vector<std::string> names;
    if (!color_palette.is_object()) return names;
    for (const auto& [name, _] : color_palette.items())
        if (name != DARK && name != LIGHT && name != TEMPLATE_PALETTE) names.push_back(name);
    return names;
}

void Setting::update_plot_setting() {
    plot_config.antialias = antialias;
    if (opengl_available) {
        plot_config.experimental = opengl;
        plot_config.opengl = opengl;
    }
    LOG_DEBUG("Antialias: {}, OpenGL: {}", antialias, opengl);
}

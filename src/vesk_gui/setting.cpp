/*
 * Holds the application's settings as typed members, plus an extra JSON object for keys it does
 * not know, and moves them to and from a JSON file. load writes the defaults when the file is
 * missing. It moves an unparsable file aside and starts over, and otherwise hands each top-level
 * key to _assign, then completes the palettes with _merge_palettes. _assign checks each value's
 * JSON type against its member and falls back to a freshly constructed Setting's value with a
 * warning. to_json writes the members back, followed by the unknown keys. get_color resolves a
 * colour through the current or a given theme.
 */
#include "vesk_gui/setting.h"

#include "logging/log.h"
#include "vesk_gui/realtime_data.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

// The global instance: its constructor fills presets and palettes, and load later overwrites
// whatever the file holds.
Setting setting;

namespace {

using Json = Setting::Json;

// Key in a custom palette naming the palette that get_color borrows missing colours from; only one
// level is followed.
const char* const BASED_ON = "based_on_dark_or_light";

// Integral numbers are written as JSON integers, so a preset of 5 saves as 5 rather than 5.0; all
// others are written as doubles.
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
    // JSON integers are range-checked as 64-bit integers rather than through the double d, which
    // cannot hold every integer above 2^53 exactly.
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
    // Floating-point input: 4.0 passes and becomes 4, while 2.5 fails the floor test. NaN and
    // infinity fail isfinite, and values outside Int's range are refused.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(std::numeric_limits<Int>::min()) ||
        d > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(d);
}

// Keeps integers as integers, so they save back without a fraction; text, bool, null, arrays and
// objects give nothing.
std::optional<Number> as_number(const Json& v) {
    if (v.is_number_unsigned()) return Number(static_cast<long long>(v.get<unsigned long long>()));
    if (v.is_number_integer()) return Number(v.get<long long>());
    if (v.is_number_float()) return Number(v.get<double>());
    return std::nullopt;
}

// Builds one palette object from name/colour pairs; a repeated name keeps its last colour.
Json palette(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Json p = Json::object();
    for (const auto& [k, v] : entries) p[k] = v;
    return p;
}

}  // namespace

// The dark and light palettes carry the same entry names. The template palette is an example of a
// custom palette, which custom_theme_names leaves out.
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
    palettes[LIGHT] = palette({{"lcd_voltage", lcd},
                               {"lcd_current", lcd},
                               {"lcd_power", lcd},
                               {"lcd_energy", lcd},
                               {"lcd_avg_power", lcd},
                               {"lcd_resistance", lcd},
                               {"off", "darkgoldenrod"},
                               {"on", "darkgreen"},
                               {"cv", "darkblue"},
                               {"cc", "darkred"},
                               {"general_green", "forestgreen"},
                               {"general_red", "firebrick"},
                               {"general_yellow", "goldenrod"},
                               {"general_blue", "darkblue"},
                               {"line1", "orangered"},
                               {"line2", "darkcyan"}});
    palettes[TEMPLATE_PALETTE] = palette({{BASED_ON, "dark"}, {"any_other_item", "any_other_color"}});
    return palettes;
}

// Presets are keyed "1" to "9", each an array [v, i] built through number_json. For example,
// preset(3.3, 2) gives [3.3, 2] and preset(5, 5) gives [5, 5].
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

// Known keys are written first. Keys from extra are added only where no known key has the same
// name, so unknown keys from the loaded file survive a save and can never override a typed member.
Json Setting::to_json() const {
    Json j = Json::object();
    j["presets"] = presets;
    j["baudrate"] = baudrate;
    j["comport"] = comport;
    j["data_pts"] = data_pts;
    j["display_pts"] = display_pts;
    j["graph_max_fps"] = number_json(graph_max_fps);
    j["state_fps"] = number_json(state_fps);
    j["interp"] = interp;
    j["opengl"] = opengl;
    j["antialias"] = antialias;
    j["bitadjust"] = bitadjust;
    j["last_iset"] = number_json(last_iset);
    j["v_threshold"] = number_json(v_threshold);
    j["i_threshold"] = number_json(i_threshold);
    j["use_cali"] = use_cali;
    j["v_cali_k"] = number_json(v_cali_k);
    j["v_cali_b"] = number_json(v_cali_b);
    j["i_cali_k"] = number_json(i_cali_k);
    j["i_cali_b"] = number_json(i_cali_b);
    j["output_warning"] = output_warning;
    j["lock_when_output"] = lock_when_output;
    j["theme"] = theme;
    j["color_palette"] = color_palette;
    for (const auto& [key, value] : extra.items())
        if (!j.contains(key)) j[key] = value;
    return j;
}

void Setting::save(const std::filesystem::path& file) const {
    // Invalid UTF-8 in a text setting is replaced rather than failing the whole save.
    const std::string text = to_json().dump(4, ' ', false, Json::error_handler_t::replace);
    // Only std::runtime_error from writing the file is turned into SettingsSaveError; other
    // exception types pass through unchanged.
    try {
        replace_file_contents(file, text);
    } catch (const std::runtime_error& e) {
        throw SettingsSaveError(e.what());
    }
}

// Fallbacks come from defaults, a freshly constructed Setting, not from the member's previous
// value, so a wrong type always resets that setting to its default. A key matching none of the
// branches is stored in extra for to_json to write back.
void Setting::_assign(const std::string& key, const Json& value, const Setting& defaults) {
    auto refuse = [&](const std::string& default_text) {
        LOG_WARNING("Setting \"{}\" has a value of the wrong type ({}); using the default {}", key,
                    value.dump(-1, ' ', false, Json::error_handler_t::replace), default_text);
    };
    // Int is deduced from the member, so each integer setting is range-checked against its own
    // type.
    auto integer = [&]<typename Int>(Int& member, Int fallback) {
        if (auto v = as_integer<Int>(value))
            member = *v;
        else {
            member = fallback;
            refuse(std::to_string(fallback));
        }
    };
    auto number = [&](Number& member, Number fallback) {
        if (auto v = as_number(value))
            member = *v;
        else {
            member = fallback;
            refuse(number_json(fallback).dump());
        }
    };
    auto boolean = [&](bool& member, bool fallback) {
        if (value.is_boolean())
            member = value.get<bool>();
        else {
            member = fallback;
            refuse(fallback ? "true" : "false");
        }
    };
    auto text = [&](std::string& member, const std::string& fallback) {
        if (value.is_string())
            member = value.get<std::string>();
        else {
            member = fallback;
            refuse(Json(fallback).dump());
        }
    };
    // what names the fallback in the warning instead of dumping a whole default object.
    auto object = [&](Json& member, const Json& fallback, const char* what) {
        if (value.is_object())
            member = value;
        else {
            member = fallback;
            refuse(what);
        }
    };

    if (key == "presets") object(presets, defaults.presets, "presets");
    else if (key == "baudrate") integer(baudrate, defaults.baudrate);
    else if (key == "comport") text(comport, defaults.comport);
    else if (key == "data_pts") {
        integer(data_pts, defaults.data_pts);
        // Runs after the type check, so a value that was already replaced by the default is
        // checked as well. Any value RealtimeData reports a problem for also falls back to the
        // default.
        if (auto problem = RealtimeData::capacity_problem(data_pts)) {
            LOG_WARNING("Setting \"data_pts\" = {} cannot be used ({}); using the default {}", data_pts, *problem,
                        defaults.data_pts);
            data_pts = defaults.data_pts;
        }
    } else if (key == "display_pts") integer(display_pts, defaults.display_pts);
    else if (key == "graph_max_fps") number(graph_max_fps, defaults.graph_max_fps);
    else if (key == "state_fps") number(state_fps, defaults.state_fps);
    else if (key == "interp") integer(interp, defaults.interp);
    else if (key == "opengl") boolean(opengl, defaults.opengl);
    else if (key == "antialias") boolean(antialias, defaults.antialias);
    else if (key == "bitadjust") boolean(bitadjust, defaults.bitadjust);
    else if (key == "last_iset") number(last_iset, defaults.last_iset);
    else if (key == "v_threshold") number(v_threshold, defaults.v_threshold);
    else if (key == "i_threshold") number(i_threshold, defaults.i_threshold);
    else if (key == "use_cali") boolean(use_cali, defaults.use_cali);
    else if (key == "v_cali_k") number(v_cali_k, defaults.v_cali_k);
    else if (key == "v_cali_b") number(v_cali_b, defaults.v_cali_b);
    else if (key == "i_cali_k") number(i_cali_k, defaults.i_cali_k);
    else if (key == "i_cali_b") number(i_cali_b, defaults.i_cali_b);
    else if (key == "output_warning") boolean(output_warning, defaults.output_warning);
    else if (key == "lock_when_output") boolean(lock_when_output, defaults.lock_when_output);
    else if (key == "theme") text(theme, defaults.theme);
    else if (key == "color_palette") object(color_palette, defaults.color_palette, "palettes");
    else extra[key] = value;
}

// Runs after all keys are assigned, so a color_palette that was reset for having the wrong type is
// merged too, without effect.
void Setting::_merge_palettes(const Json& defaults) {
    for (const auto& [name, default_palette] : defaults.items()) {
        auto it = color_palette.find(name);
        // A palette that is missing from the file, including the template, is added whole.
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
            // Example: a user dark palette holding 10 entries, one of them "on": "red", becomes
            // the 16 default entries, with "on" set to "red" and any keys of the user's own added.
            Json merged = default_palette;
            for (const auto& [k, v] : it->items()) merged[k] = v;
            *it = std::move(merged);
        }
    }
}

void Setting::load(const std::filesystem::path& file) {
    const Json defaults_palettes = default_palettes();
    std::error_code ec;
    // The error_code form does not throw. A status that cannot be read counts as not existing, so
    // the defaults are then saved there, and save may throw SettingsSaveError out of load.
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        save(file);
        return;
    }
    // A directory or other non-regular path is neither read nor overwritten; the members keep
    // their current values.
    if (!std::filesystem::is_regular_file(status)) {
        LOG_WARNING("{} is not a regular file; using the default settings", file.string());
        return;
    }

    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // A file that could not be opened leaves the stream failed without end-of-file. A full read
    // that reached the end is not treated as an error.
    if (!in && !in.eof()) {
        LOG_WARNING("Cannot read {}; using the default settings", file.string());
        return;
    }

    Json loaded;
    std::string problem;
    try {
        loaded = Json::parse(buffer.str());
        // Valid JSON whose top level is an array, number or string is handled like a parse error.
        if (!loaded.is_object()) problem = fmt::format("the top level is a JSON {}, not an object", loaded.type_name());
    } catch (const Json::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        // Never overwrite what the user may still want to repair by hand.
        auto bad = file;
        bad += ".bad";
        // For example, settings.json becomes settings.json.bad. The defaults are saved only when
        // this rename succeeded, so a file that could not be moved is left in place.
        std::filesystem::rename(file, bad, ec);
        if (ec)
            LOG_WARNING("{} is not a readable JSON object ({}); could not keep it as {} ({}); using the default "
                        "settings",
                        file.string(), problem, bad.string(), ec.message());
        else
            LOG_WARNING("{} is not a readable JSON object ({}); kept it as {} and started from the default settings",
                        file.string(), problem, bad.string());
        if (!ec) save(file);
        return;
    }

    // Keys absent from the file keep their current values; only keys that are present but of the
    // wrong type take these defaults.
    const Setting defaults;
    for (const auto& [key, value] : loaded.items()) _assign(key, value, defaults);
    _merge_palettes(defaults_palettes);
}

// dark and light are looked up directly, with no fallback. An unknown theme, or a palette that is
// not an object, uses dark. A custom palette gives its own colour first, then its based_on
// palette's. For example, with {based_on: "light", on: "red"}, "on" gives red and "off" gives
// darkgoldenrod.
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
    // Writes the missing key into color_palette itself, so a later save stores based_on = dark in
    // that palette.
    if (!p->contains(BASED_ON)) (*p)[BASED_ON] = DARK;
    if (auto own = lookup(name)) return own;
    const Json& base = (*p)[BASED_ON];
    // A based_on that is not a string gives no colour. The base palette's own based_on is not
    // followed.
    return base.is_string() ? lookup(base.get<std::string>()) : std::nullopt;
}

// Lists only the user's palettes, leaving out dark, light and the template; a non-object
// color_palette gives an empty list.
std::vector<std::string> Setting::custom_theme_names() const {
    std::vector<std::string> names;
    if (!color_palette.is_object()) return names;
    for (const auto& [name, _] : color_palette.items())
        if (name != DARK && name != LIGHT && name != TEMPLATE_PALETTE) names.push_back(name);
    return names;
}

void Setting::update_plot_setting() {
    plot_config.antialias = antialias;
    // Without OpenGL, plot_config keeps its previous opengl and experimental flags, whatever the
    // opengl setting says; antialias is always copied.
    if (opengl_available) {
        plot_config.experimental = opengl;
        plot_config.opengl = opengl;
    }
    LOG_DEBUG("Antialias: {}, OpenGL: {}", antialias, opengl);
}

#pragma once
// The user's settings: one object, `setting`, read directly by every part of the application and
// persisted as settings.json. Besides plain values it holds the colour palettes of the themes.

#include <QString>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A setting that is a JSON number of either kind. It remembers whether it was written as an integer
// ("2") or with a fraction ("2.0") so that a file read and saved again keeps every number's form, and
// a value assigned from a double (a decimal spin box) is written with a fraction, one assigned from an
// integer without. Reads as a double everywhere.
class Number {
public:
    constexpr Number() = default;
    template <typename T>
        requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
    constexpr Number(T value) : _value(static_cast<double>(value)), _integral(true) {}
    template <typename T>
        requires std::is_floating_point_v<T>
    constexpr Number(T value) : _value(static_cast<double>(value)), _integral(false) {}

    constexpr operator double() const { return _value; }
    constexpr double value() const { return _value; }
    // True when the number is written without a fraction.
    constexpr bool integral() const { return _integral; }

private:
    double _value = 0.0;
    bool _integral = true;
};

// Saving failed (folder not writable, disk full): the text names the file and the reason.
class SettingsSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How plots are drawn; the chart reads it whenever it creates or redraws a plot.
struct PlotConfig {
    bool antialias = true;
    bool opengl = false;        // hardware-accelerated drawing
    bool experimental = false;  // the plotting library's experimental features (needed for OpenGL)
};

class Setting {
public:
    using Json = nlohmann::ordered_json;

    // Palette names the store itself defines; any other palette in `color_palette` is a custom theme.
    static constexpr const char* DARK = "dark";
    static constexpr const char* LIGHT = "light";
    static constexpr const char* TEMPLATE_PALETTE = "modify_this_to_add_your_custom_theme";

    Setting();

    // Persisted members, in the order in which they are written.
    Json presets;
    int baudrate = 921600;
    std::string comport;
    long long data_pts = 100000;
    long long display_pts = 400;
    Number graph_max_fps = 50;
    Number state_fps = 10;
    int interp = 1;
    bool opengl = true;
    bool antialias = true;
    bool packet_lane = true;  // the Qi packets' lane under the live chart
    bool bitadjust = false;
    Number last_iset = 2;
    Number v_threshold = 0.002;
    Number i_threshold = 0.002;
    bool use_cali = false;
    Number v_cali_k = 1.0;
    Number v_cali_b = 0.0;
    Number i_cali_k = 1.0;
    Number i_cali_b = 0.0;
    bool output_warning = false;
    bool lock_when_output = false;
    // Where recordings go, as the user chose it once; empty: the start folder.
    std::string record_folder;
    std::string theme = DARK;
    Json color_palette;
    // Top-level keys of the file that the store does not define, in file order; written back as read.
    Json extra = Json::object();

    // Writes every member as one JSON object (4-blank indent, UTF-8 unescaped) through a temporary
    // file in the same folder renamed over `file`, so a crash never leaves half a file. A file the
    // last load left alone (FileUse::Keep) is never written over.
    // Throws SettingsSaveError.
    void save(const std::filesystem::path& file) const;

    // Whether `file` may be written over after a load: not while it holds the user's settings that
    // could neither be read nor set aside as ".bad".
    enum class FileUse { Replace, Keep };

    // Reads `file` and merges it into the members. A missing file gets the current values written to
    // it. A file that is not a JSON object (or nests containers more than 64 deep) is kept as
    // `file` + ".bad" and the defaults are used; a value of the wrong type or out of its range for a
    // known key falls back to that key's default. Each logs a WARNING.
    // Throws SettingsSaveError when the defaults have to be written and cannot be.
    FileUse load(const std::filesystem::path& file);
    // Merges the text of a settings file into the members as load() does, and writes nothing.
    // Returns why the text is not a JSON object of settings (and nothing was merged); empty when
    // it was merged.
    std::string merge(std::string_view text);

    // Colour of `key` in the theme `override_theme` or else `theme`: a colour name, a style-sheet
    // colour text, or "default" (no colour of our own). A custom theme falls back to the built-in
    // palette named by its `based_on_dark_or_light` entry (added as "dark" when missing); a theme
    // without a palette falls back to "dark".
    std::optional<QString> get_color(const std::string& key,
                                     const std::optional<std::string>& override_theme = std::nullopt);

    // Names of the custom palettes (neither built-in nor the template), in file order.
    std::vector<std::string> custom_theme_names() const;

    // Whether hardware-accelerated plotting can be used at all; decided once at start-up.
    bool opengl_available = false;
    // Applies `antialias` and `opengl` to `plot_config`.
    void update_plot_setting();
    PlotConfig plot_config;

    // The palettes a fresh store holds.
    static Json default_palettes();

    // The whole object as it is written to the file.
    Json to_json() const;

private:
    void _assign(const std::string& key, const Json& value, const Setting& defaults);
    void _merge_palettes(const Json& default_palettes);

    // The file of the last load when it said FileUse::Keep: the user's settings, unread.
    std::filesystem::path _kept_file;
};

// The application's single settings object.
extern Setting setting;

// Settings store: the file format against golden files, the palette merge, colour look-up and the
// recovery from damaged files.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "support/file_contents.h"
#include "support/log_capture.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"

namespace fs = std::filesystem;
using Json = Setting::Json;

namespace {

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

fs::path golden(const char* name) { return fs::path(QUARN_SOURCE_DIR) / "tests" / "core" / name; }

class SettingFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path file() const { return fs::path(dir.path().toStdString()) / "settings.json"; }
    // Loads a settings file holding `json` into a fresh store.
    Setting load_json(const std::string& json) {
        write_file(file(), json);
        Setting s;
        s.load(file());
        return s;
    }
};

}  // namespace

TEST_F(SettingFile, MissingFileIsCreatedWithEveryKeyInTheFileFormat) {
    Setting s;
    s.load(file());
    EXPECT_EQ(read_file(file()), read_file(golden("settings_default.json")));
}

TEST_F(SettingFile, ReadAndSavedAgainTheFileIsUnchangedByteForByte) {
    fs::copy_file(golden("settings_golden.json"), file());
    Setting s;
    s.load(file());

    EXPECT_EQ(s.baudrate, 5120000);
    EXPECT_EQ(s.comport, "/dev/ttyACM0");
    EXPECT_DOUBLE_EQ(s.graph_max_fps, 60.0);
    EXPECT_FALSE(s.graph_max_fps.integral());
    EXPECT_TRUE(s.v_cali_k.integral());
    EXPECT_DOUBLE_EQ(s.i_cali_b, -0.02);
    EXPECT_EQ(s.theme, "我的主题");
    EXPECT_EQ(s.extra["备注"], "台架 3 号");
    EXPECT_EQ(s.custom_theme_names(), std::vector<std::string>{"我的主题"});

    s.save(file());
    EXPECT_EQ(read_file(file()), read_file(golden("settings_golden.json")));
}

TEST_F(SettingFile, AssignedNumbersAreWrittenInTheFormOfTheirType) {
    Setting s;
    s.graph_max_fps = 60.0;  // a decimal spin box
    s.state_fps = 25;        // an integer
    s.save(file());
    const std::string text = read_file(file());
    EXPECT_NE(text.find("\"graph_max_fps\": 60.0,"), std::string::npos);
    EXPECT_NE(text.find("\"state_fps\": 25,"), std::string::npos);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingFile, PalettesAreMergedWithTheDefaults) {
    // The dark palette holds only line1: it becomes the full default palette with line1 = red, in
    // the default key order. The light palette is missing: it is added. Custom palettes stay.
    Setting s = load_json(R"({"color_palette": {"dark": {"line1": "red"}, "mine": {"line1": "blue"}}})");
    Json dark = Setting::default_palettes()["dark"];
    dark["line1"] = "red";
    EXPECT_EQ(s.color_palette["dark"].dump(), dark.dump());
    EXPECT_EQ(s.color_palette["light"], Setting::default_palettes()["light"]);
    EXPECT_EQ(s.color_palette["mine"], Json({{"line1", "blue"}}));
    EXPECT_TRUE(s.color_palette.contains(Setting::TEMPLATE_PALETTE));

    // A short palette keeps its extra keys after the default ones.
    s = load_json(R"({"color_palette": {"dark": {"extra1": "pink", "on": "green"}}})");
    EXPECT_EQ(s.color_palette["dark"].size(), 17u);
    EXPECT_EQ(s.color_palette["dark"]["on"], "green");
    EXPECT_EQ(s.color_palette["dark"].items().begin().key(), "off");
    EXPECT_EQ(std::prev(s.color_palette["dark"].end()).key(), "extra1");

    // A palette as long as the default one stays as it is, even without line2.
    Json full = Setting::default_palettes()["dark"];
    full.erase("line2");
    full["my_key"] = "white";
    Json file_json = {{"color_palette", {{"dark", full}}}};
    s = load_json(file_json.dump());
    EXPECT_EQ(s.color_palette["dark"], full);
    EXPECT_EQ(s.get_color("line2", "dark"), std::nullopt);
}

TEST_F(SettingFile, UnknownTopLevelKeysSurviveASave) {
    Setting s = load_json(R"({"future_key": {"a": [1, 2.0]}, "baudrate": 115200, "zzz": "x"})");
    EXPECT_EQ(s.baudrate, 115200);
    s.save(file());
    Json written = Json::parse(read_file(file()));
    auto it = written.end();
    EXPECT_EQ((--it).key(), "zzz");
    EXPECT_EQ((--it).key(), "future_key");
    EXPECT_EQ((--it).key(), "color_palette");
    EXPECT_NE(read_file(file()).find("2.0"), std::string::npos);
}

TEST_F(SettingFile, ColourLookUpFallsBackFromCustomThemes) {
    Setting s = load_json(R"({"theme": "mine", "color_palette": {"mine": {"line1": "red"}}})");
    EXPECT_EQ(s.get_color("line1"), QString("red"));
    EXPECT_EQ(s.get_color("line2"), QString("turquoise"));
    EXPECT_EQ(s.get_color("no_such_key"), std::nullopt);
    s.save(file());
    EXPECT_EQ(Json::parse(read_file(file()))["color_palette"]["mine"]["based_on_dark_or_light"], "dark");

    // A custom theme based on light; the override wins over the active theme.
    s.color_palette["mine"]["based_on_dark_or_light"] = "light";
    EXPECT_EQ(s.get_color("line2"), QString("darkcyan"));
    EXPECT_EQ(s.get_color("general_green", "dark"), QString("mediumaquamarine"));
    EXPECT_EQ(s.get_color("lcd_voltage", "light"), QString("default"));

    // A theme without a palette is drawn in the dark colours rather than without any.
    s.theme = "gone";
    EXPECT_EQ(s.get_color("line1"), QString("salmon"));
    EXPECT_FALSE(s.color_palette.contains("gone"));
}

TEST_F(SettingFile, UnreadableFileIsKeptAsBadAndDefaultsAreUsed) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"truncated", R"({"baudrate": 115200, "comport": "CO)"},
        {"not an object", "[1, 2, 3]"},
        {"empty", ""},
        {"invalid UTF-8", "{\"comport\": \"\xff\xfe\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path bad = file();
        bad += ".bad";
        write_file(bad, "an older bad file");
        LogCapture log;
        Setting s = load_json(c.content);
        EXPECT_EQ(read_file(bad), c.content);
        EXPECT_EQ(s.baudrate, 921600);
        EXPECT_EQ(log.count(vlog::Level::Warning, "is not a readable JSON object"), 1);
        EXPECT_EQ(read_file(file()), read_file(golden("settings_default.json")));
    }
}

TEST_F(SettingFile, ValuesOfTheWrongTypeFallBackToTheirDefaults) {
    LogCapture log;
    Setting s = load_json(R"({
        "baudrate": "fast", "comport": 3, "data_pts": 250.5, "display_pts": 1000.0, "graph_max_fps": "60",
        "interp": true, "opengl": 0, "v_threshold": null, "theme": ["dark"], "color_palette": "dark",
        "presets": [], "state_fps": 30, "use_cali": true, "v_cali_k": 1.01
    })");
    EXPECT_EQ(s.baudrate, 921600);
    EXPECT_EQ(s.comport, "");
    EXPECT_EQ(s.data_pts, 100000);
    EXPECT_EQ(s.display_pts, 1000);  // a whole number written with a fraction is still a count
    EXPECT_DOUBLE_EQ(s.graph_max_fps, 50);
    EXPECT_EQ(s.interp, 1);
    EXPECT_TRUE(s.opengl);
    EXPECT_DOUBLE_EQ(s.v_threshold, 0.002);
    EXPECT_EQ(s.theme, "dark");
    EXPECT_EQ(s.color_palette, Setting::default_palettes());
    EXPECT_EQ(s.presets, Setting().presets);
    EXPECT_EQ(log.count(vlog::Level::Warning, "has a value of the wrong type"), 10);
    EXPECT_TRUE(log.contains("Setting \"baudrate\" has a value of the wrong type (\"fast\"); using the default 921600"));
    // Values of the right type are taken.
    EXPECT_DOUBLE_EQ(s.state_fps, 30);
    EXPECT_TRUE(s.use_cali);
    EXPECT_DOUBLE_EQ(s.v_cali_k, 1.01);
}

TEST_F(SettingFile, NumbersOutsideTheirRangeFallBackToTheirDefaults) {
    const struct {
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {
        {"baudrate", "50", true},
        {"baudrate", "20000000", true},
        {"baudrate", "49", false},
        {"baudrate", "-921600", false},
        {"data_pts", "100", true},
        {"data_pts", "99", false},
        {"data_pts", "18446744073709551615", false},  // 2^64 - 1
        {"display_pts", "999999999", true},
        {"display_pts", "1000000000", false},
        {"display_pts", "9.3e18", false},  // beyond long long
        {"graph_max_fps", "1", true},
        {"graph_max_fps", "120.0", true},
        {"graph_max_fps", "0", false},
        {"graph_max_fps", "-1", false},
        {"graph_max_fps", "1e308", false},
        {"state_fps", "0.99", false},
        {"state_fps", "-5", false},
        {"state_fps", "120.5", false},
        {"interp", "0", true},
        {"interp", "3", true},
        {"interp", "4", false},
        {"interp", "-1", false},
        {"interp", "2147483647", false},
        {"last_iset", "0", true},
        {"last_iset", "100", true},
        {"last_iset", "-0.001", false},
        {"v_threshold", "0", true},
        {"v_threshold", "1", true},
        {"v_threshold", "1.001", false},
        {"i_threshold", "-0.001", false},
        {"v_cali_k", "-100", true},
        {"v_cali_k", "100.000001", false},
        {"v_cali_b", "100000000000000000000000", false},  // beyond 64 bits
        {"i_cali_k", "-9223372036854775808", false},
        {"i_cali_b", "18446744073709551615", false},  // would be -1 if wrapped
    };
    const Json defaults = Setting().to_json();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        LogCapture log;
        const Json written = Json::parse(std::string("{\"") + c.key + "\": " + c.value + "}");
        const Json loaded = load_json(written.dump()).to_json();
        if (c.taken) {
            EXPECT_DOUBLE_EQ(loaded[c.key].get<double>(), written[c.key].get<double>());
            EXPECT_TRUE(log.entries().empty());
        } else {
            EXPECT_EQ(loaded[c.key], defaults[c.key]);
            EXPECT_EQ(log.count(vlog::Level::Warning, std::string("Setting \"") + c.key + "\" = "), 1);
            EXPECT_TRUE(log.contains("is out of range"));
        }
    }
}

TEST_F(SettingFile, DeeplyNestedFileIsKeptAsBadLikeAMalformedOne) {
    const auto nested = [](int levels) {
        return R"({"future": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    fs::path bad = file();
    bad += ".bad";
    {
        LogCapture log;
        Setting s = load_json(nested(100000));
        EXPECT_EQ(log.count(vlog::Level::Warning, "containers nested deeper than 64 levels"), 1);
        EXPECT_EQ(read_file(bad), nested(100000));
        EXPECT_TRUE(s.extra.empty());
        EXPECT_EQ(read_file(file()), read_file(golden("settings_default.json")));
    }
    // The object and 63 arrays in it are 64 levels: still a settings file; one more is not.
    fs::remove(bad);
    EXPECT_EQ(load_json(nested(63)).extra["future"].dump(), std::string(63, '[') + std::string(63, ']'));
    EXPECT_FALSE(fs::exists(bad));
    load_json(nested(64));
    EXPECT_TRUE(fs::exists(bad));
}

TEST_F(SettingFile, LoadSaysWhetherTheFileMayBeWrittenOver) {
    fs::path bad = file();
    bad += ".bad";
    Setting s;
    // Read, created or set aside as .bad: the file may be written.
    write_file(file(), R"({"baudrate": 115200})");
    EXPECT_EQ(s.load(file()), Setting::FileUse::Replace);
    fs::remove(file());
    EXPECT_EQ(s.load(file()), Setting::FileUse::Replace);
    write_file(file(), "{");
    EXPECT_EQ(s.load(file()), Setting::FileUse::Replace);

    // A broken file that cannot be set aside (a folder of that name is in the way) stays as it is.
    fs::remove(bad);
    fs::create_directories(bad / "in-the-way");
    write_file(file(), "{ broken");
    LogCapture log;
    EXPECT_EQ(s.load(file()), Setting::FileUse::Keep);
    EXPECT_EQ(log.count(vlog::Level::Warning, "could not keep it as"), 1);
    // Nor does a later save (closing the window) write over it.
    EXPECT_THROW(s.save(file()), SettingsSaveError);
    EXPECT_EQ(read_file(file()), "{ broken");

    // A folder in the file's place holds no settings: a save may try and say why it fails.
    fs::remove(file());
    fs::create_directory(file());
    EXPECT_EQ(s.load(file()), Setting::FileUse::Replace);
    EXPECT_THROW(s.save(file()), SettingsSaveError);
}

TEST_F(SettingFile, CapacityBeyondMemoryFallsBackAtStartUp) {
    if (RealtimeData::capacity_problem(999999999) == std::nullopt) GTEST_SKIP() << "this machine holds 40 GB of samples";
    LogCapture log;
    Setting s = load_json(R"({"data_pts": 999999999, "display_pts": 500})");
    EXPECT_EQ(s.data_pts, 100000);
    EXPECT_EQ(log.count(vlog::Level::Warning, "Setting \"data_pts\" = 999999999 cannot be used"), 1);
    s = load_json(R"({"data_pts": 0})");
    EXPECT_EQ(s.data_pts, 100000);
}

TEST_F(SettingFile, SaveFailureReachesTheCaller) {
    Setting s;
    EXPECT_THROW(s.save(file().parent_path() / "no_such_folder" / "settings.json"), SettingsSaveError);
}

TEST(SettingPlot, PlotConfigFollowsTheSettingsAndOpenGLAvailability) {
    Setting s;
    s.antialias = false;
    s.opengl = true;
    s.update_plot_setting();
    EXPECT_FALSE(s.plot_config.antialias);
    EXPECT_FALSE(s.plot_config.opengl);  // not available on this machine

    s.opengl_available = true;
    LogCapture log;
    s.update_plot_setting();
    EXPECT_TRUE(s.plot_config.opengl);
    EXPECT_TRUE(s.plot_config.experimental);
}

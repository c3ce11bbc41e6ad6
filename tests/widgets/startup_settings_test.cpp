// Start-up's settings step against files a user can leave behind: it writes settings.json back only
// when the load allows it, and a write that fails is logged, shown once, and survived.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/isolated_settings.h"
#include "support/file_contents.h"
#include "support/log_capture.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/shell/settings_save.h"

namespace fs = std::filesystem;

namespace {

// Closes every message box shown while it lives and remembers their titles.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            titles.push_back(box->windowTitle());
            box->accept();
        });
        _poll.start(10);
    }
    QStringList titles;

private:
    QTimer _poll;
};

using StartupSettingsTest = IsolatedSettingsTest;

}  // namespace

TEST_F(StartupSettingsTest, FileIsWrittenBackOnlyWhenTheLoadAllowsItAndAFailureIsShownOnce) {
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> prepare;
        bool written;       // settings.json then lists every key
        bool reported;      // one "设置未保存" box and an ERROR line
        std::string after;  // what is left in settings.json when it is not written
    } cases[] = {
        {"a file missing keys", [](const fs::path& f) { std::ofstream(f) << R"({"baudrate": 115200})"; }, true,
         false, ""},
        {"a broken file that cannot be set aside",
         [](const fs::path& f) {
             std::ofstream(f) << "{ broken";
             fs::create_directories(fs::path(f.string() + ".bad") / "in-the-way");
         },
         false, false, "{ broken"},
        {"a folder in the file's place", [](const fs::path& f) { fs::create_directories(f / "inside"); }, false, true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(_dir);
        fs::create_directories(_dir);
        setting = Setting();
        c.prepare(settings_path());

        LogCapture log;
        MessageBoxAnswerer boxes;
        load_settings_at_startup();

        EXPECT_EQ(boxes.titles, c.reported ? QStringList{"设置未保存"} : QStringList{});
        EXPECT_EQ(log.count(vlog::Level::Error, "Saving the settings failed: "), c.reported ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(setting.baudrate, 115200);
            EXPECT_NE(read_file(settings_path()).find("\"color_palette\": {"), std::string::npos);
        } else if (!c.after.empty()) {
            EXPECT_EQ(read_file(settings_path()), c.after);
        }
    }
}

TEST_F(StartupSettingsTest, UnwritableStartFolderIsReportedOnceAndTheSettingsStayInMemory) {
    // A start "folder" that is a file: the load's own write of the defaults fails, and start-up does
    // not try (and report) a second time.
    const fs::path not_a_folder = _dir / "plain-file";
    std::ofstream(not_a_folder) << "x";
    set_start_directory(not_a_folder);
    setting.antialias = false;

    LogCapture log;
    MessageBoxAnswerer boxes;
    load_settings_at_startup();

    EXPECT_EQ(boxes.titles, QStringList{"设置未保存"});
    EXPECT_EQ(log.count(vlog::Level::Error, "Saving the settings failed: "), 1);
    EXPECT_FALSE(setting.plot_config.antialias);  // the step went on to apply the plot settings
    EXPECT_EQ(read_file(not_a_folder), "x");
}

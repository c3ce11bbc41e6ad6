// The device libraries' events: every code has its text in the table's language and in the English
// catalogue, with the same arguments, and an event renders the same way in both, nested events and
// all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <string>

#include "controller/device_event.h"
#include "vesk_gui/shell/device_event_text.h"

namespace {

// True when the text holds any Han character, which marks Chinese left in English output.
bool has_han(const QString& text) { return text.contains(QRegularExpression("\\p{Han}")); }

// Counts "{}" placeholders so that a translation can be checked to take as many arguments as its
// source.
int placeholders(const QString& text) { return static_cast<int>(text.count("{}")); }

class EnglishCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue sits in the build directory; the test stops if it cannot be loaded.
        ASSERT_TRUE(english.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
        QCoreApplication::installTranslator(&english);
    }
    // Removing the translator keeps English from reaching the other tests in the same process.
    void TearDown() override { QCoreApplication::removeTranslator(&english); }

    QTranslator english;
};

struct Case {
    DeviceEvent event;
    const char* chinese;
    const char* english;
};

// Values, nested events inside steps and port texts, a value holding braces of its own, and a failure
// text from the system that stays as it came.
const std::vector<Case>& cases() {
    // Built once on the first call and shared by the English and the Chinese tests.
    static const std::vector<Case> all{
        {EventCode::DownloadDone, "固件下载完成", "Firmware downloaded"},
        {{EventCode::DownloadProgress, {42}}, "下载进度: 42%", "Download progress: 42%"},
        {{EventCode::Step, {1, 5, DeviceEvent(EventCode::DownloadDone)}}, "[1/5] 固件下载完成",
         "[1/5] Firmware downloaded"},
        {{EventCode::HttpErrorNotFound, {404, "Not Found"}}, "HTTP错误: 404 - Not Found (固件文件不存在或无权访问)",
         "HTTP error: 404 - Not Found (firmware file missing or access denied)"},
        {{EventCode::ConnectedTo, {DeviceEvent(EventCode::DeviceBootloader), "/dev/pts/4"}},
         "成功连接到Bootloader设备: /dev/pts/4", "Connected to bootloader device: /dev/pts/4"},
        {{EventCode::TransferLine, {DeviceEvent(EventCode::YmodemSentBlocks, {49, 50176, 122885})}},
         "烧录: 已发送 49 个包 (50176/122885 字节)", "Flash: 49 blocks sent (50176/122885 bytes)"},
        {{EventCode::LoadingFile, {"{}%1.bin"}}, "从文件加载固件: {}%1.bin", "Loading firmware from file: {}%1.bin"},
        {EventCode::NoTesterFound, "Cannot find Quarn\n请检查连接是否正确",
         "Cannot find Quarn\nCheck that the tester is plugged in and connected properly."},
    };
    return all;
}

}  // namespace

TEST_F(EnglishCatalogue, EveryCodeHasATextInBothLanguagesWithTheSameArguments) {
    // Every event code is checked, not only those in cases().
    for (const EventCode code : all_event_codes()) {
        const QString source = QString::fromUtf8(event_source(code));
        // QCoreApplication::translate returns the source when it finds no translation. The check
        // below therefore asks the loaded catalogue directly, where a missing entry gives an empty
        // string.
        const QString english = QCoreApplication::translate(DEVICE_EVENT_CONTEXT, event_source(code));
        EXPECT_FALSE(source.isEmpty()) << static_cast<int>(code);
        EXPECT_FALSE(this->english.translate(DEVICE_EVENT_CONTEXT, event_source(code)).isEmpty())
            << "no English text: " << source.toStdString();
        EXPECT_FALSE(has_han(english)) << source.toStdString() << " -> " << english.toStdString();
        // Equal counts give each argument a place in both languages.
        EXPECT_EQ(placeholders(english), placeholders(source)) << source.toStdString();
    }
}

TEST_F(EnglishCatalogue, EventsRenderInEnglishAndTheLogKeepsTheirChineseText) {
    for (const Case& c : cases()) {
        // event_text follows the installed catalogue. source_text ignores it and keeps the table's
        // Chinese even with English installed.
        EXPECT_EQ(event_text(c.event), QString::fromUtf8(c.english)) << c.chinese;
        EXPECT_EQ(source_text(c.event), c.chinese);
    }
}

TEST(ChineseInterface, EventsShowTheirTableText) {
    // With no catalogue installed, event_text gives the table text itself.
    for (const Case& c : cases()) EXPECT_EQ(event_text(c.event), QString::fromUtf8(c.chinese)) << c.chinese;
}

TEST(ChineseInterface, AFailureToldAsAnEventShowsItsText) {
    try {
        // The exception carries an event; its what() is the rendered table text with the argument
        // appended exactly as given.
        throw DeviceEventError({EventCode::SeveralTesters, {"1. /dev/ttyACM0: Quarn\n"}});
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "发现多台Quarn设备，请选择要连接的设备:\n1. /dev/ttyACM0: Quarn\n");
        // In the Chinese interface, error_text of such an exception equals its what().
        EXPECT_EQ(error_text(e), QString::fromUtf8(e.what()));
    }
}

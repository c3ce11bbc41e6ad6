// The device libraries' Chinese status and error texts reach the English interface in English,
// through the templates of the catalogue, and stay exactly as they are without it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include "vesk_gui/shell/device_text_translator.h"

namespace {

// posted is the text as the device libraries produce it; shown is what the English interface
// displays.
struct Case {
    const char* posted;
    const char* shown;
};

// Whole texts, varying parts, nested library texts and suffixes the downloader appends.
const Case CASES[] = {
    {"固件下载完成", "Firmware downloaded"},
    {"下载进度: 42%", "Download progress: 42%"},
    {"开始烧录固件: kernel.bin (大小: 12.5 KB)", "Flashing firmware: kernel.bin (size: 12.5 KB)"},
    {"状态: 固件下载完成", "Status: Firmware downloaded"},
    {"状态: [2/5] 检查固件文件", "Status: [2/5] Check firmware"},
    {"HTTP错误: 404 - Not Found (固件文件不存在或无权访问)",
     "HTTP error: 404 - Not Found (firmware file missing or access denied)"},
    {"成功连接到Bootloader设备: /dev/pts/4", "Connected to bootloader device: /dev/pts/4"},
    {"Cannot find Quarn\n请检查连接是否正确",
     "Cannot find Quarn\nCheck that the tester is plugged in and connected properly."},
    {"Quarn Tester (Bootloader模式)", "Quarn Tester (bootloader mode)"},
    {"删除末尾 2 个字节后数据过短显示", "(too short to show without its 2 trailing bytes)"},
    // a placeholder's text is taken as it is, braces and all
    {"从文件加载固件: {}%1.bin", "Loading firmware from file: {}%1.bin"},
};

// True when any Han character is left.
bool has_han(const QString& text) { return text.contains(QRegularExpression("\\p{Han}")); }

class EnglishCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // The test stops if the catalogue cannot be loaded from the build directory.
        ASSERT_TRUE(english.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
        QCoreApplication::installTranslator(&english);
    }
    // Removed so that tests without the fixture see no catalogue.
    void TearDown() override { QCoreApplication::removeTranslator(&english); }

    QTranslator english;
};

}  // namespace

TEST_F(EnglishCatalogue, LibraryTextsAreShownInEnglish) {
    // Whole texts map directly. Texts with varying parts, prefixes and appended suffixes are
    // matched through "{}" templates, with the varying part carried over unchanged, as the 42% and
    // the file name show.
    for (const Case& c : CASES)
        EXPECT_EQ(DeviceTextTranslator::translate(QString::fromUtf8(c.posted)), QString::fromUtf8(c.shown)) << c.posted;
}

TEST_F(EnglishCatalogue, EveryTemplateHasAnEnglishFormWithTheSameParts) {
    for (const QString& source : DeviceTextTranslator::templates()) {
        // Looks up each template in the "DeviceTextTranslator" context. A template without an
        // entry comes back as its Chinese source and fails the Han check.
        const QString english = QCoreApplication::translate("DeviceTextTranslator", source.toUtf8().constData());
        EXPECT_FALSE(has_han(english)) << source.toStdString() << " -> " << english.toStdString();
        // Equal counts let every captured part be placed back in the English form.
        EXPECT_EQ(english.count("{}"), source.count("{}")) << source.toStdString();
    }
}

TEST_F(EnglishCatalogue, UnknownAndEnglishTextsPassUnchanged) {
    // An unmatched Chinese text, an English one and the empty string all come back unchanged.
    for (const char* text : {"某个未知的设备消息", "Write timeout on /dev/ttyACM0", ""})
        EXPECT_EQ(DeviceTextTranslator::translate(QString::fromUtf8(text)), QString::fromUtf8(text));
}

TEST(ChineseInterface, LibraryTextsStayExactlyAsPosted) {
    // Without a catalogue, even texts that match a template are returned exactly as posted.
    for (const Case& c : CASES)
        EXPECT_EQ(DeviceTextTranslator::translate(QString::fromUtf8(c.posted)), QString::fromUtf8(c.posted)) << c.posted;
}

/*
 * Tests the localisation start-up helpers: choosing English from the locale, the command line or
 * an environment value; loading the application font, with a fallback when no font file is found;
 * and installing a translator only when its catalogue loads. The font and the translators are
 * global to the QApplication, so each test puts back the font it found or removes the translators
 * it installed, leaving later tests in Chinese.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include "support/log_capture.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/shell/localization.h"

TEST(Localization, EnglishByLocaleOrByRequest) {
    // A null QString stands for an unset environment value and is kept apart from the
    // set-but-empty value in another case.
    const QString unset;
    const struct {
        const char* locale;
        QStringList args;
        QString env;
        bool english;
    } cases[] = {
        {"en_US", {}, unset, true},
        {"de_DE", {}, unset, true},
        {"zh_CN", {}, unset, false},
        {"zh_TW", {}, unset, false},
        {"zh_CN", {"quarn-host", "--english"}, unset, true},
        {"zh_CN", {}, "1", true},
        {"zh_CN", {}, "true", false},
        {"zh_CN", {}, "", false},
        {"zh_CN", {"quarn-host", "--debug"}, "0", false},
    };
    // Only Chinese locales keep Chinese, and any other locale gives English. English is also
    // forced by --english in the arguments, or by an environment value of exactly "1"; "true", the
    // empty string and "0" do not force it.
    for (const auto& c : cases)
        EXPECT_EQ(wants_english(c.locale, english_forced(c.args, c.env)), c.english)
            << c.locale << " " << c.args.join(' ').toStdString() << " env=" << c.env.toStdString();
}

TEST(Localization, MissingFontFileFallsBackToACjkFamilyUnderTheProgramsName) {
    const QFont before = QApplication::font();
    QTemporaryDir empty;
    LogCapture log;
    // An empty temporary folder ensures the font file is missing, which forces the fallback.
    const QString family = load_application_font(empty.path());
    EXPECT_TRUE(family.contains("CJK")) << family.toStdString();
    EXPECT_EQ(QApplication::font().family(), family);
    EXPECT_EQ(global_font().family(), family);
    // A font asked for by APP_FONT_FAMILY resolves to the fallback, so the fallback is also
    // reachable under the program's own family name.
    EXPECT_EQ(QFontInfo(QFont(APP_FONT_FAMILY)).family(), family);
    EXPECT_EQ(log.count(vlog::Level::Warning, family.toStdString()), 1);
    // The font found before the test is put back, because setFont changes it for the whole
    // application.
    QApplication::setFont(before);
}

TEST(Localization, EnglishIsInstalledOnlyWhenItsCatalogueLoads) {
    QApplication& app = *qApp;
    const QStringList english_asked{"quarn-host", "--english"};
    QTemporaryDir without_catalogue;
    {
        LogCapture log;
        // Without a catalogue in the folder the call fails, logs one warning, and lookups still
        // return the Chinese source text.
        EXPECT_FALSE(install_language(app, without_catalogue.path(), english_asked));
        EXPECT_EQ(log.count(vlog::Level::Warning, "English translation not loaded from"), 1);
        EXPECT_EQ(QCoreApplication::translate("SettingsSave", "设置未保存"), "设置未保存");
    }

    // Pointed at QUARN_BUILD_DIR, the catalogue loads and the same lookup turns into English.
    ASSERT_TRUE(install_language(app, QUARN_BUILD_DIR, english_asked));
    EXPECT_EQ(QCoreApplication::translate("SettingsSave", "设置未保存"), "Settings Not Saved");
    // Later tests expect the Chinese texts.
    for (QTranslator* translator : app.findChildren<QTranslator*>()) {
        // Each translator is detached from the application before it is deleted, and the final
        // check confirms that the Chinese text is back.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_EQ(QCoreApplication::translate("SettingsSave", "设置未保存"), "设置未保存");
}

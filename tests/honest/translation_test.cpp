// The Chinese interface speaks Chinese throughout: Qt's own dialogs and buttons, the texts that
// were left in English, and quarn-cli speaks English in an English locale without trace text.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTranslator>

#include "support/form_part.h"
#include "support/isolated_settings.h"
#include "support/sim_process.h"
#include "ui_mainwindow.h"
#include "vesk_gui/shell/localization.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

using HonestTranslationTest = IsolatedSettingsTest;

// \p{Han} matches any single Han ideograph, so one Chinese character is enough for a text to count
// as Chinese.
bool has_chinese(const QString& text) {
    static const QRegularExpression han(R"(\p{Han})");
    return han.match(text).hasMatch();
}

}  // namespace

// install_qt_chinese gives null when Qt's Chinese translation cannot be loaded. Three source
// strings from the QFileDialog and QPlatformTheme contexts must then translate to Chinese. The
// translator is removed and deleted afterwards, so later tests run without it.
TEST_F(HonestTranslationTest, QtsOwnDialogsSpeakChineseInTheChineseInterface) {
    QTranslator* qt = install_qt_chinese(*QCoreApplication::instance());
    ASSERT_NE(qt, nullptr) << "qtbase_zh_CN.qm missing: install qt6-translations-l10n";
    for (const auto& [context, source] : {std::pair{"QFileDialog", "&Open"}, std::pair{"QFileDialog", "Look in:"},
                                          std::pair{"QPlatformTheme", "Cancel"}})
        EXPECT_TRUE(has_chinese(QCoreApplication::translate(context, source))) << context << " " << source;
    QCoreApplication::removeTranslator(qt);
    delete qt;
}

// Both texts come from the form as built; each needs at least one Han character to pass.
TEST_F(HonestTranslationTest, FormTextsLeftInEnglishAreChinese) {
    VeskMainwindow window;
    for (const QString& text : {form_part<QPushButton>(window, "check_sn_bt")->text(), form_part<QLabel>(window, "labelBatSimTime")->text()})
        EXPECT_TRUE(has_chinese(text)) << text.toStdString();
}

// Three commands talk to the simulator's port; "list" and a port that does not exist exercise the
// paths where no tester answers. LANG and LC_ALL are both forced to English, so the locale is
// English whatever the machine's setting.
TEST_F(HonestTranslationTest, CliSpeaksEnglishInAnEnglishLocale) {
    SimProcess sim({"--profile", "constant"});
    const QString cli = QString(QUARN_BUILD_DIR) + "/quarn-cli";
    const QStringList commands[] = {
        {"info", "--port", QString::fromStdString(sim.port())},
        {"stream", "--port", QString::fromStdString(sim.port()), "--duration", "1"},
        {"output", "on", "--port", QString::fromStdString(sim.port())},
        {"list"},
        {"stream", "--port", "/dev/quarn-no-such-port", "--duration", "1"},
    };
    for (const QStringList& arguments : commands) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LANG", "en_US.UTF-8");
        environment.insert("LC_ALL", "en_US.UTF-8");
        process.setProcessEnvironment(environment);
        process.start(cli, arguments);
        // Each run has 20 s to finish. Standard output and standard error are read together, so
        // error messages are held to the same rule.
        ASSERT_TRUE(process.waitForFinished(20000)) << arguments.join(' ').toStdString();
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        EXPECT_FALSE(has_chinese(output)) << arguments.join(' ').toStdString() << ":\n" << output.toStdString();
        EXPECT_FALSE(output.contains("===")) << output.toStdString();
    }
}

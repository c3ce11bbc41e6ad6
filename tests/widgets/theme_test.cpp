/*
 * Tests the theme layer. set_theme resolves a palette name to a dark or light base, writes the
 * application style sheet and announces the change through ThemeNotifier. apply_form_theme colours
 * the main form's displays from the palette. Both base style sheets must also parse and paint
 * every tab without Qt warnings. The global setting and the application style sheet are shared by
 * the whole process, so a fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QSignalSpy>

#include <qcustomplot.h>

#include "ui_mainwindow.h"
#include "vesk_custom/theme_notifier.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/theme.h"

namespace {

QStringList qt_warnings;
void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Every message above debug and info level is collected, so warnings from parsing or painting
    // style sheets are caught.
    if (type != QtDebugMsg && type != QtInfoMsg) qt_warnings << message;
}

// Restores the settings object and the application's look after each test.
class ThemeTest : public testing::Test {
protected:
    void TearDown() override {
        setting = Setting();
        qApp->setStyleSheet(QString());
    }
};

}  // namespace

TEST_F(ThemeTest, PaletteChoosesTheBaseLookAndItsExtraText) {
    // "mine" names a valid base, "broken" an unknown one and "bare" none at all, so that each
    // fallback path is covered.
    setting.color_palette["mine"] = {{"based_on_dark_or_light", "light"}, {"line1", "red"}};
    setting.color_palette["broken"] = {{"based_on_dark_or_light", "sepia"}};
    setting.color_palette["bare"] = {{"line1", "red"}};
    const struct {
        const char* palette;
        const char* base;
        const char* tooltip_marker;
    } cases[] = {
        {"light", "light", "background-color: white;"},
        {"dark", "dark", "background-color: rgb(32, 33, 36);"},
        {"mine", "light", "background-color: white;"},
        {"broken", "dark", "background-color: rgb(32, 33, 36);"},
        {"bare", "dark", "background-color: rgb(32, 33, 36);"},
        {"no_such_palette", "dark", "background-color: rgb(32, 33, 36);"},
    };
    QSignalSpy spy(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed);
    for (const auto& c : cases) {
        // set_theme returns the base: the palette's based_on_dark_or_light when it is light or
        // dark, otherwise dark. A name that is not in the settings at all also gives dark.
        EXPECT_EQ(set_theme(c.palette), c.base) << c.palette;
        // The requested name is stored as given, even when no palette has that name.
        EXPECT_EQ(setting.theme, c.palette);
        const QString sheet = qApp->styleSheet();
        // The base's extra style is appended at the very end of the sheet.
        EXPECT_TRUE(sheet.endsWith(theme_extra_style(c.base))) << c.palette;
        EXPECT_TRUE(sheet.contains(c.tooltip_marker)) << c.palette;
        // An '@' left in the sheet is a colour name that was never filled in.
        EXPECT_FALSE(sheet.contains('@')) << "unfilled colour name in the " << c.base << " sheet";
        ASSERT_FALSE(spy.isEmpty());
        // takeLast takes the latest emission, whose arguments are the palette name and then the
        // base.
        const QList<QVariant> args = spy.takeLast();
        EXPECT_EQ(args[0].toString(), c.palette);
        EXPECT_EQ(args[1].toString(), c.base);
        EXPECT_EQ(ThemeNotifier::instance().base(), c.base);
    }
}

TEST_F(ThemeTest, FormThemeColoursTheDisplaysAndClearsTheChartBackground) {
    setting.color_palette["mine"] = {{"based_on_dark_or_light", "dark"}, {"lcd_voltage", "orangered"},
                                     {"lcd_energy", "#123456"}};
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // A colour set beforehand, so the test shows that apply_form_theme clears it rather than
    // keeping it.
    ui.lcdCurrent->setStyleSheet("color: red");

    set_theme("mine");
    apply_form_theme(&window);
    // The palette entries lcd_voltage and lcd_energy land on lcdVoltage and lcdEnerge as
    // single-colour sheets.
    EXPECT_EQ(ui.lcdVoltage->styleSheet(), "color: orangered");
    EXPECT_EQ(ui.lcdEnerge->styleSheet(), "color: #123456");
    EXPECT_EQ(ui.lcdCurrent->styleSheet(), "");  // the palette says "default"
    // No background of its own: the plot's corner stays transparent.
    const QImage plot = ui.widgetGraph1->toPixmap(200, 100).toImage();
    EXPECT_EQ(plot.pixelColor(1, 1).alpha(), 0);
}

// Both sheets parse, and the whole form (every page) paints with them without complaint.
TEST_F(ThemeTest, StyleSheetsParseAndPaintTheForm) {
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    for (const char* base : {"dark", "light"}) {
        qt_warnings.clear();
        // The handler is installed only while the theme is applied and the pages are painted, and
        // the previous handler is restored before the check.
        const QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
        apply_base_theme(base);
        for (int page = 0; page < ui.tabWidget->count(); ++page) {
            ui.tabWidget->setCurrentIndex(page);
            // grab() paints the widget offscreen, so each page is styled and drawn even though the
            // window is never shown.
            window.grab();
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(qt_warnings.isEmpty()) << base << ": " << qt_warnings.join("\n").toStdString();
    }
}

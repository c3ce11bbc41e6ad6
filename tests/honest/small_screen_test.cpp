// The main window on a laptop screen: at 1366 x 768 and 1280 x 720 it fits, nothing overlaps, the
// connection and output controls are in sight, and every other button can be reached (the side
// column scrolls), in both languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTranslator>

#include "support/isolated_settings.h"
#include "support/window_layout.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

using HonestSmallScreenTest = IsolatedSettingsTest;

}  // namespace

TEST_F(HonestSmallScreenTest, LaptopScreensShowEveryControlWithoutOverlap) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString(QUARN_BUILD_DIR) + "/en_US.qm"));
    for (const bool in_english : {false, true}) {
        if (in_english) QApplication::installTranslator(&english);
        for (const QSize screen : {QSize(1366, 768), QSize(1280, 720)}) {
            SCOPED_TRACE(testing::Message() << (in_english ? "English " : "Chinese ") << screen.width() << "x"
                                            << screen.height());
            VeskMainwindow window;
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_LE(window.minimumWidth(), screen.width());
            EXPECT_LE(window.minimumHeight(), screen.height());
            window.resize(screen);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == screen; }));
            QApplication::processEvents();
            // The connection and the output are in sight without scrolling.
            for (const char* name : {"btnConnect", "btnOutput"}) {
                const QWidget* control = window.findChild<QWidget*>(name);
                ASSERT_TRUE(control) << name;
                EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << name;
            }
            window_layout::expect_nothing_overlaps(window, window.title_bar);
            window_layout::expect_every_button_reachable(window, window.title_bar);
        }
    }
    QApplication::removeTranslator(&english);
}

/*
 * Checks two helpers from window_helpers against tables of cases. center_window sizes a widget and
 * centres it on a given screen size. set_color writes a widget's text colour as its whole style
 * sheet, or clears the sheet.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "vesk_gui/shell/window_helpers.h"

TEST(WindowHelpers, CenterWindowPlacesOnTheGivenScreen) {
    const struct {
        const char* what;
        QSize screen;
        QSize window;  // present size
        // A zero in either width or height keeps the widget's present size, as the case with width
        // 920 and height 0 shows.
        int width, height;
        QRect expected;
    } cases[] = {
        {"given size", {1920, 1080}, {300, 200}, 920, 800, {500, 140, 920, 800}},
        {"width without height keeps the size", {1920, 1080}, {300, 200}, 920, 0, {810, 440, 300, 200}},
        {"no size keeps the size", {1920, 1080}, {300, 200}, 0, 0, {810, 440, 300, 200}},
        {"odd remainder rounds down", {1366, 768}, {75, 51}, 0, 0, {645, 358, 75, 51}},
        {"larger than the screen", {800, 600}, {300, 200}, 1001, 700, {-101, -50, 1001, 700}},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.resize(c.window);
        // The position is (screen - size) / 2, rounded down: 1366x768 with 75x51 gives (645, 358)
        // from 1291/2 and 717/2. A window larger than the screen gets a negative position, and
        // (800 - 1001) / 2 = -100.5 becomes -101.
        center_window(&window, c.screen, c.width, c.height);
        EXPECT_EQ(window.geometry(), c.expected) << c.what;
    }
}

TEST(WindowHelpers, CenterWindowRestoresAMaximisedWindow) {
    QWidget window;
    window.resize(300, 200);
    window.showMaximized();
    center_window(&window, QSize(1920, 1080), 920, 800);
    EXPECT_FALSE(window.isMaximized());
    // The geometry equals the plain "given size" case, so the maximised state is cleared before
    // the new geometry is applied.
    EXPECT_EQ(window.geometry(), QRect(500, 140, 920, 800));
}

TEST(WindowHelpers, SetColorWritesOrClearsTheStyleSheet) {
    QLabel label;
    const struct {
        // Each case reaches set_color through a different argument type: an RGB triple, a C
        // string, a QString, std::optional of QString or std::string, or std::nullopt.
        std::function<void()> apply;
        const char* sheet;
    } cases[] = {
        {[&] { set_color(&label, std::array<int, 3>{255, 0, 0}); }, "color: rgb(255,0,0)"},
        {[&] { set_color(&label, "orangered"); }, "color: orangered"},
        {[&] { set_color(&label, "default"); }, ""},
        {[&] { set_color(&label, QString("#36ff8888")); }, "color: #36ff8888"},
        {[&] { set_color(&label, std::nullopt); }, ""},
        {[&] { set_color(&label, std::optional<QString>("skyblue")); }, "color: skyblue"},
        {[&] { set_color(&label, QString()); }, ""},
        {[&] { set_color(&label, std::optional<std::string>("tomato")); }, "color: tomato"},
    };
    for (const auto& c : cases) {
        label.setStyleSheet("QLabel { font-weight: bold; }");  // replaced, never merged
        c.apply();
        // "default", std::nullopt and an empty QString each leave an empty sheet. Any other name
        // is written as given after "color: ", and a triple becomes rgb(r,g,b) with no spaces.
        EXPECT_EQ(label.styleSheet(), QString(c.sheet));
    }
}

/*
 * Drives the transparent floating readout window directly and checks the results. It calls
 * update_values and reads back the voltage, current and power labels. It sends synthetic wheel and
 * mouse events to step the opacity and to drag the window. It triggers a double click and
 * context-menu actions to fold and unfold the captions. Each test builds its own window, and the
 * opacity, position and fold checks all run after switch_visibility has shown it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "support/event_loop.h"
#include "vesk_gui/windows/transparent_floating_window.h"

namespace {

// Sends a single wheel step with the given vertical angle delta at local point (10, 10). sendEvent
// delivers it synchronously, so the window's handler has run before this returns; by Qt's
// convention 120 is one notch.
void wheel(QWidget& window, int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, window.mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &event);
}

}  // namespace

TEST(TransparentFloatingWindow, ReadingsAreZeroPaddedWithTheirUnits) {
    TransparentFloatingWindow window;
    // Nothing measured yet: no made-up zero.
    EXPECT_EQ(window.voltage_label->text(), "— V");
    // Each row feeds update_values once. Voltage and current are padded to six characters with
    // three decimals, so 5.123 gives 05.123, and a minus sign takes the padding place, as in
    // -0.250. Power keeps three decimals below 100 and two from 100 up, so 123.456 shows as
    // 123.46.
    const struct {
        double v, i, p;
        const char *voltage, *current, *power;
    } cases[] = {
        {5.123, 1.5, 7.25, "05.123 V", "01.500 A", "07.250 W"},
        {20.0, -0.25, 123.456, "20.000 V", "-0.250 A", "123.46 W"},
        {0, 0, 99.9999, "00.000 V", "00.000 A", "100.000 W"},  // below 100: three decimals, seven characters
        {0, 0, 100.0, "00.000 V", "00.000 A", "100.00 W"},
    };
    for (const auto& c : cases) {
        window.update_values(c.v, c.i, c.p);
        EXPECT_EQ(window.voltage_label->text(), c.voltage);
        EXPECT_EQ(window.current_label->text(), c.current);
        EXPECT_EQ(window.power_label->text(), c.power);
    }
}

TEST(TransparentFloatingWindow, WheelStepsOpacityWithinBounds) {
    TransparentFloatingWindow window;
    window.switch_visibility();
    EXPECT_DOUBLE_EQ(window.opacity(), 0.95);
    // Starting at 0.95, each downward notch lowers opacity by 0.1, so five notches give 0.45. The
    // next ten notches would pass zero but stop at the 0.1 floor.
    for (int k = 0; k < 5; ++k) wheel(window, -120);
    EXPECT_DOUBLE_EQ(window.opacity(), 0.45);
    for (int k = 0; k < 10; ++k) wheel(window, -120);
    EXPECT_DOUBLE_EQ(window.opacity(), 0.1);
    // From 0.1, twenty upward notches overshoot and stop at the 1.0 ceiling.
    for (int k = 0; k < 20; ++k) wheel(window, 120);
    EXPECT_DOUBLE_EQ(window.opacity(), 1.0);
    // opacity() is compared exactly, but the value windowOpacity reports may be rounded, so it
    // gets a tolerance of 1/255.
    EXPECT_NEAR(window.windowOpacity(), 1.0, 1.0 / 255);
    // Hiding and showing again restores the default opacity.
    window.switch_visibility();
    EXPECT_FALSE(window.isVisible());
    window.switch_visibility();
    EXPECT_DOUBLE_EQ(window.opacity(), 0.95);
}

TEST(TransparentFloatingWindow, ShowsAtTheRightEdgeAndDragsOnlyWithinTheScreen) {
    TransparentFloatingWindow window;
    window.switch_visibility();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window is 75 by 140 and starts 10 pixels from the right edge, vertically centred; on a
    // 1920 by 1080 screen that is (1835, 470).
    EXPECT_EQ(window.pos(), QPoint(screen.width() - 75 - 10, screen.height() / 2 - 140 / 2));

    // Pressing at local (20, 30) starts a drag. Each move then puts the window at the global
    // cursor point minus that press offset.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_TRUE(window.dragging);
    // Far past the bottom right corner: the window stops at the edges.
    QMouseEvent far(QEvent::MouseMove, QPointF(20, 30), QPointF(screen.width() + 500, screen.height() + 500),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &far);
    // The target (width + 480, height + 470) is clamped so the whole 75 by 140 window stays on
    // screen.
    EXPECT_EQ(window.pos(), QPoint(screen.width() - 75, screen.height() - 140));
    QMouseEvent inside(QEvent::MouseMove, QPointF(20, 30), QPointF(220, 330), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&window, &inside);
    // Global (220, 330) minus the (20, 30) offset gives (200, 300), which is inside the screen and
    // so left unclamped.
    EXPECT_EQ(window.pos(), QPoint(200, 300));
    QMouseEvent negative(QEvent::MouseMove, QPointF(20, 30), QPointF(-50, -50), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(&window, &negative);
    // The target (-70, -80) is clamped to the top-left corner.
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_FALSE(window.dragging);
}

TEST(TransparentFloatingWindow, DoubleClickAndMenuFoldTheCaptions) {
    TransparentFloatingWindow window;
    window.switch_visibility();
    // Folding cuts the height from 140 to 80 and hides the caption labels, while the readings stay
    // visible.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(window.size(), QSize(75, 80));
    EXPECT_FALSE(window.v_label->isVisible());
    EXPECT_TRUE(window.voltage_label->isVisible());

    // The menu is built afresh on each call, so the first action's text reflects the current fold
    // state; the second action hides the window.
    QMenu* menu = window.create_context_menu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "展开");
    EXPECT_EQ(menu->actions()[1]->text(), "关闭");
    // Triggering the first action while folded restores the full 75 by 140 size and the captions.
    menu->actions()[0]->trigger();
    EXPECT_EQ(window.size(), QSize(75, 140));
    EXPECT_TRUE(window.v_label->isVisible());

    menu = window.create_context_menu();
    EXPECT_EQ(menu->actions()[0]->text(), "折叠");
    menu->actions()[1]->trigger();
    EXPECT_FALSE(window.isVisible());
}

/*
 * Exercises the frameless window and its custom title bar through their public calls and simulated
 * mouse input. Most tests build a FramelessWindow, hand it a CustomTitleBar through setTitleBar,
 * and then check the bar's theme colours, geometry, buttons, double-click and drag behaviour. The
 * edge test uses no bar: it checks the FramelessHelper child, which maps points near the window's
 * border to resize edges. Tests that depend on layout or real events first show the window and
 * wait until it is exposed, so geometry and clicks act on a native window.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

TEST(CustomTitleBar, ThemeRestylesAllFourButtons) {
    FramelessWindow window;
    auto* bar = new CustomTitleBar(&window, "窗口");
    window.setTitleBar(bar);
    const struct {
        const char* theme;
        QColor colour;
    } cases[] = {{"light", QColor(20, 20, 20)}, {"dark", QColor(255, 255, 255)}, {"purple", QColor(255, 255, 255)}};
    for (const auto& c : cases) {
        bar->set_theme(c.theme);  // an unknown name leaves the last colours
        // All four caption buttons are checked, so a theme that restyles only some of them fails
        // and names the button by its object name.
        for (auto* button : {bar->minBtn(), bar->maxBtn(), bar->fullBtn(), bar->closeBtn()})
            EXPECT_EQ(button->style()["normal"]["color"], c.colour) << c.theme << " " << button->objectName().toStdString();
    }
    bar->set_name("新的名字很长很长很长");
    EXPECT_EQ(bar->label->text(), "新的名字很长很长很长");
    // The label must be at least as wide as its size hint, so the long new name is not clipped to
    // a width set for the shorter first title.
    EXPECT_GE(bar->label->width(), bar->label->sizeHint().width());
}

TEST(FramelessWindow, BarSpansTheWindowAndButtonsAct) {
    FramelessWindow window;
    auto* bar = new CustomTitleBar(&window, "窗口");
    window.setTitleBar(bar);
    window.resize(500, 300);
    window.show();
    // Geometry and clicks are checked only after the window is exposed, when the bar has been laid
    // out against the real window size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The bar sits at the window's top-left corner, spans all 500 pixels and is exactly
    // FramelessTitleBar::kHeight tall.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 500, FramelessTitleBar::kHeight));
    window.resize(640, 300);
    EXPECT_EQ(bar->width(), 640);

    QTest::mouseClick(bar->maxBtn(), Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    // A double-click at (100, 10) lands inside the bar but clear of its buttons, and it turns the
    // maximised window back to normal.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(window.isMaximized());

    // With double-click maximise turned off, the same gesture leaves the window as it is.
    bar->set_double_click_maximize_enabled(false);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(window.isMaximized());

    // A disabled maximise button ignores the click.
    bar->set_max_button_enabled(false);
    QTest::mouseClick(bar->maxBtn(), Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());

    QTest::mouseClick(bar->closeBtn(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(FramelessWindow, EdgesResizeOnlyResizableWindows) {
    FramelessWindow window;
    window.resize(400, 300);
    // The helper is found as a child object straight after construction, so FramelessWindow
    // creates it without a title bar or a show.
    FramelessHelper* helper = window.findChild<FramelessHelper*>();
    ASSERT_NE(helper, nullptr);
    const struct {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{200, 150}, {}},
        {{399, 150}, Qt::RightEdge},
        {{200, 299}, Qt::BottomEdge},
        {{399, 299}, Qt::RightEdge | Qt::BottomEdge},
        {{4, 150}, Qt::LeftEdge},
        {{5, 150}, {}},
    };
    // The cases show a 5-pixel border: x=4 still counts as the left edge and x=5 does not. Corners
    // combine two edges, and the far edges are probed at 399 and 299, the last pixels of the
    // 400x300 window.
    for (const auto& c : cases) EXPECT_EQ(helper->edges_at(c.at), c.edges) << c.at.x() << "," << c.at.y();

    window.setResizeEnabled(false);
    // With resizing disabled, even the corner reports no edges.
    EXPECT_EQ(helper->edges_at({0, 0}), Qt::Edges());
    window.setResizeEnabled(true);
    window.setFixedSize(400, 300);
    // With resizing enabled again, a fixed size alone is enough for the corner to report no edges.
    EXPECT_EQ(helper->edges_at({0, 0}), Qt::Edges());
}

// Without a window manager that moves windows (the offscreen platform here, X11 without one), the
// bar follows the pointer itself; a maximised window stays put.
TEST(FramelessWindow, DraggingTheBarMovesTheWindow) {
    FramelessWindow window;
    auto* bar = new CustomTitleBar(&window, "窗口");
    window.setTitleBar(bar);
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(150, 15));
    QTest::mouseMove(bar, QPoint(200, 45));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 45));
    // The press at (150, 15) and the release at (200, 45) are 50 pixels right and 30 down, so the
    // window moves by exactly that offset.
    EXPECT_EQ(window.pos(), start + QPoint(50, 30));

    window.showMaximized();
    const QPoint maximised = window.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(150, 15));
    QTest::mouseMove(bar, QPoint(200, 45));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 45));
    // Once the window is maximised, the same drag leaves its position unchanged.
    EXPECT_EQ(window.pos(), maximised);
}

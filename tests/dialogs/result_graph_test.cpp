/*
 * Tests the numeric helpers behind the result graph, then the window itself. polyfit and fit_rmse
 * run on an exact cubic, format_fit_result on hand-made coefficient lists, and
 * SiAxisTicker::exponent_for on a table of magnitudes. The window tests call showData and change
 * the fit-order spin box, which refits at once. They also use highlightPoint and the swap button,
 * checking labels, curve point counts and plot items after each step.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <qcustomplot.h>

#include <cmath>
#include <vector>

#include "vesk_gui/windows/polynomial_fit.h"
#include "vesk_gui/windows/result_graph_window.h"
#include "vesk_gui/windows/si_axis_ticker.h"

TEST(PolynomialFit, RecoversPolynomialsAndFormatsTheirCoefficients) {
    // A cubic over a wide x range: the scaled decomposition keeps every coefficient.
    std::vector<double> x, y;
    // Builds 101 samples of y = 0.001x^3 - 0.2x^2 + 3x - 7 at x = 0 ... 100. polyfit returns
    // coefficients highest power first, so cubic[0] is the x^3 term.
    for (int i = 0; i <= 100; ++i) {
        x.push_back(i);
        y.push_back(0.001 * i * i * i - 0.2 * i * i + 3 * i - 7);
    }
    const auto cubic = polyfit(x, y, 3);
    ASSERT_EQ(cubic.size(), 4u);
    // Tolerances widen toward the constant term because x reaches 100. An error e in the x^3
    // coefficient moves y by up to e times 10^6, while an error in the constant moves it only by
    // e.
    EXPECT_NEAR(cubic[0], 0.001, 1e-12);
    EXPECT_NEAR(cubic[1], -0.2, 1e-10);
    EXPECT_NEAR(cubic[2], 3, 1e-8);
    EXPECT_NEAR(cubic[3], -7, 1e-7);
    EXPECT_LT(fit_rmse(x, y, cubic), 1e-8);
    // Order 8 over 0 ... 100 stays finite and exact on a polynomial of that order's span.
    const auto high = polyfit(x, y, 8);
    EXPECT_LT(fit_rmse(x, y, high), 1e-6);

    // Terms are written highest power first, each in parentheses: x^n for powers of two and up, a
    // bare x for the linear term, nothing for the constant. Numbers keep four significant digits
    // and switch to exponent form when large or small, so 123456 becomes 1.235e+05. Zero
    // coefficients are still written, as (0x).
    const struct {
        std::vector<double> coefficients;
        const char* text;
    } cases[] = {
        {{2, -3, 1}, "y = (2x^2) + (-3x) + (1)"},
        // Small coefficients are printed, not cut to 0: over a wide x range they still count.
        {{1e-12, 1}, "y = (1e-12x) + (1)"},
        {{-1e-12, 1}, "y = (-1e-12x) + (1)"},
        {{123456, 0.000012345, 3.14159}, "y = (1.235e+05x^2) + (1.234e-05x) + (3.142)"},
        {{0.5, 2.5, 0, 10}, "y = (0.5x^3) + (2.5x^2) + (0x) + (10)"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_fit_result(c.coefficients), c.text);
}

TEST(SiAxisTicker, PrefixFollowsTheMagnitude) {
    // The exponent is the multiple of three that brings the magnitude into [1, 1000); 2e-7 is
    // 200e-9, giving -9, and 999 stays at 0 while 1000 moves to 3. Zero maps to 0, and the result
    // is clamped to -12 ... 12, as 1e20 and 1e-20 show.
    const struct {
        double magnitude;
        int exponent;
    } cases[] = {{0, 0}, {4.2, 0}, {100, 0}, {999, 0}, {1000, 3}, {0.002, -3}, {2e-7, -9}, {1e20, 12}, {1e-20, -12}};
    for (const auto& c : cases) EXPECT_EQ(SiAxisTicker::exponent_for(c.magnitude), c.exponent) << c.magnitude;
}

TEST(ResultGraphWindow, ShowsDataFitsAndLabelsTheAxes) {
    ResultGraphWindow window;
    EXPECT_FALSE(window.isVisible());
    // Arguments are the x and y data, the axis names, the axis units, the title and a flag that
    // hides the swap button. Each axis label is the name followed by the unit in parentheses. Fit
    // order starts at 0, which means no fit and shows N/A.
    window.showData({0, 1}, {1, 3}, "电流", "电压", "A", "V", "Line", false);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(window.title_bar->label->text(), "Line");
    EXPECT_EQ(window.plot->xAxis->label(), "电流 (A)");
    EXPECT_EQ(window.plot->yAxis->label(), "电压 (V)");
    EXPECT_EQ(window.labelFitResult->text(), "N/A");
    EXPECT_EQ(window.curve->dataCount(), 2);

    // Two points and order 1: a line through both.
    window.spinBoxFit->setValue(1);
    // Points (0, 1) and (1, 3) give slope 2 and intercept 1 with zero residual, and the fitted
    // curve is drawn from 1000 samples.
    EXPECT_EQ(window.labelFitResult->text(), "rmse=0.0000 y = (2x) + (1)");
    EXPECT_EQ(window.curve_fit->dataCount(), 1000);

    // While visible, new data keeps the order and refits at once.
    window.showData({-1, 0, 1, 2}, {2, 1, 2, 5}, "x", "y", "", "", "Quadratic", false);
    EXPECT_EQ(window.spinBoxFit->value(), 1);
    window.spinBoxFit->setValue(2);
    // The points (-1, 2), (0, 1), (1, 2) and (2, 5) lie exactly on y = x^2 + 1, so the linear term
    // prints as (0x).
    EXPECT_EQ(window.labelFitResult->text(), "rmse=0.0000 y = (1x^2) + (0x) + (1)");
    // With an empty unit the label is the bare name, without parentheses.
    EXPECT_EQ(window.plot->xAxis->label(), "x");

    window.spinBoxFit->setValue(0);
    EXPECT_EQ(window.labelFitResult->text(), "N/A");
    EXPECT_EQ(window.curve_fit->dataCount(), 0);

    // One point: no fit whatever the order.
    window.spinBoxFit->setValue(3);
    window.showData({5}, {7}, "x", "y", "", "", "One", false);
    EXPECT_EQ(window.labelFitResult->text(), "N/A");

    // Hidden and shown again: the order starts at 0.
    window.close();
    window.showData({0, 1, 2}, {0, 1, 4}, "x", "y", "", "", "Again", false);
    EXPECT_EQ(window.spinBoxFit->value(), 0);
    EXPECT_EQ(window.labelFitResult->text(), "N/A");
}

TEST(ResultGraphWindow, SwapExchangesAxesAndNewDataClearsTheCrossHair) {
    ResultGraphWindow window;
    window.showData({0, 50, 100}, {3.0, 3.7, 4.2}, "SOC", "电压", "%", "V", "Model", true);
    // A true last argument to showData hides the swap button.
    EXPECT_FALSE(window.btnXYSwap->isVisibleTo(&window));
    // highlightPoint draws a vertical and a horizontal line through the point, as two plot items
    // held in vLine and hLine.
    window.highlightPoint(50, 3.7);
    ASSERT_NE(window.vLine, nullptr);
    ASSERT_NE(window.hLine, nullptr);
    EXPECT_EQ(window.plot->itemCount(), 2);
    window.highlightPoint(60, 3.8);  // replaces, never adds
    EXPECT_EQ(window.plot->itemCount(), 2);
    EXPECT_DOUBLE_EQ(window.vLine->point1->coords().x(), 60);
    EXPECT_DOUBLE_EQ(window.hLine->point1->coords().y(), 3.8);

    // New data removes both crosshair items and resets the pointers to null, and the false flag
    // shows the swap button again.
    window.showData({0, 1, 2}, {10, 20, 30}, "时间", "功率", "s", "W", "Power", false);
    EXPECT_EQ(window.vLine, nullptr);
    EXPECT_EQ(window.plot->itemCount(), 0);
    EXPECT_TRUE(window.btnXYSwap->isVisibleTo(&window));

    // Swapping exchanges the data lists and the axis labels but keeps the title and the button.
    QTest::mouseClick(window.btnXYSwap, Qt::LeftButton);
    EXPECT_EQ(window.x_data, QList<double>({10, 20, 30}));
    EXPECT_EQ(window.y_data, QList<double>({0, 1, 2}));
    EXPECT_EQ(window.plot->xAxis->label(), "功率 (W)");
    EXPECT_EQ(window.plot->yAxis->label(), "时间 (s)");
    EXPECT_EQ(window.title_bar->label->text(), "Power");
    EXPECT_TRUE(window.btnXYSwap->isVisibleTo(&window));

    // Small values take a prefix: 0.002 A reads 2 mA.
    window.showData({0, 1}, {0.001, 0.002}, "时间", "电流", "s", "A", "Small", false);
    // The largest y value is 0.002, which takes exponent -3, so the unit gains the milli prefix.
    EXPECT_EQ(window.plot->yAxis->label(), "电流 (mA)");
}

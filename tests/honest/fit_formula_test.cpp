#include <gtest/gtest.h>

#include <QRegularExpression>

#include <qcustomplot.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "vesk_gui/main_window/battery_model.h"
#include "vesk_gui/windows/polynomial_fit.h"
#include "vesk_gui/windows/result_graph_window.h"

namespace {

// The polynomial a reader types in from the label: "(c x^p)" terms summed.
double evaluate_printed(const QString& formula, double x) {
    static const QRegularExpression term(R"(\(([-+0-9.eE]+)(x(?:\^(\d+))?)?\))");
    double sum = 0.0;
    for (auto it = term.globalMatch(formula); it.hasNext();) {
        const auto match = it.next();
        const int power = match.captured(2).isEmpty() ? 0 : match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
        sum += match.captured(1).toDouble() * std::pow(x, power);
    }
    return sum;
}

}  // namespace

// The battery model's preview fitted at every order: the formula printed beside the plot must give
// the curve drawn from it, within the fit's own error. A fixed 4-digit print with small coefficients
// cut to 0 read -1258.8 V at 100 % for order 8 while the curve stood at 4.19 V.
TEST(FitFormula, PrintedFormulaReproducesTheDrawnCurveAtEveryOrder) {
    const BatteryModel model =
        read_battery_model(std::filesystem::path(QUARN_SOURCE_DIR) / "resources" / "Li-ion.csv").resampled();
    ResultGraphWindow window;
    window.showData(QList<double>(model.soc.begin(), model.soc.end()),
                    QList<double>(model.voltage.begin(), model.voltage.end()), "SOC", "电压", "%", "V", "Li-ion", true);
    for (int order = 1; order <= ResultGraphWindow::MAX_FIT_ORDER; ++order) {
        window.spinBoxFit->setValue(order);
        const QString label = window.labelFitResult->text();
        ASSERT_TRUE(label.startsWith("rmse=")) << label.toStdString();
        const double rmse = label.section(' ', 0, 0).mid(5).toDouble();
        const QString formula = label.section(' ', 1);
        const auto drawn = window.curve_fit->data();
        ASSERT_EQ(drawn->size(), 1000);
        for (auto point = drawn->constBegin(); point != drawn->constEnd(); ++point)
            ASSERT_NEAR(evaluate_printed(formula, point->key), point->value, std::max(rmse, 1e-4))
                << "order " << order << " at x=" << point->key << ": " << formula.toStdString();
    }
}

// An exact fit keeps the short form: no more digits than the numbers need.
TEST(FitFormula, ExactCoefficientsStayShort) {
    const std::vector<double> x{0, 1, 2, 3, 4};
    EXPECT_EQ(format_fit_result({2, -3, 1}, x, 1e-9), "y = (2x^2) + (-3x) + (1)");
    EXPECT_EQ(format_fit_result({0.25, 10}, x, 1e-9), "y = (0.25x) + (10)");
}

/*
 * Fits polynomials by least squares and prints them with as few digits as still reproduce the
 * curve. polyfit builds a Vandermonde matrix, scales its columns, solves, and undoes the scaling;
 * polyval and fit_rmse evaluate the result. format_fit_result raises the printed precision until
 * the read-back coefficients match the fitted polynomial within a tolerance, such as the one
 * fit_print_tolerance gives.
 */
#include "vesk_gui/windows/polynomial_fit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

std::vector<double> polyfit(std::span<const double> x, std::span<const double> y, int order) {
    if (x.size() != y.size() || x.empty() || order < 0)
        throw std::invalid_argument("polyfit needs x and y of one non-zero length and an order of 0 or more");
    const auto rows = static_cast<Eigen::Index>(x.size());
    const Eigen::Index cols = order + 1;
    Eigen::MatrixXd vandermonde(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r) {
        double power = 1.0;
        // Columns are filled from the last one: for order 2 and x = 3 the row is 9, 3, 1, matching
        // coefficients ordered highest power first.
        for (Eigen::Index c = cols - 1; c >= 0; --c) {
            vandermonde(r, c) = power;
            power *= x[static_cast<std::size_t>(r)];
        }
    }
    // Columns of x^8 and x^0 differ by many orders of magnitude over a range like 0 ... 100; scaling
    // each to unit length keeps the decomposition well conditioned.
    Eigen::VectorXd scale = vandermonde.colwise().norm().transpose();
    for (Eigen::Index c = 0; c < cols; ++c)
        if (scale(c) == 0.0) scale(c) = 1.0;
    vandermonde = vandermonde * scale.cwiseInverse().asDiagonal();
    const Eigen::Map<const Eigen::VectorXd> values(y.data(), rows);
    const Eigen::VectorXd solution = vandermonde.completeOrthogonalDecomposition().solve(values);
    std::vector<double> coefficients(static_cast<std::size_t>(cols));
    // After column division the solver returns scale times each coefficient, so dividing by scale
    // recovers the coefficients of the unscaled polynomial.
    for (Eigen::Index c = 0; c < cols; ++c) coefficients[static_cast<std::size_t>(c)] = solution(c) / scale(c);
    return coefficients;
}

double polyval(const std::vector<double>& coefficients, double x) {
    double value = 0.0;
    // Horner's scheme: for 2, -3, 1 at x = 4 the value goes 2, 5, 21. Empty coefficients give 0.
    for (double c : coefficients) value = value * x + c;
    return value;
}

double fit_rmse(std::span<const double> x, std::span<const double> y, const std::vector<double>& coefficients) {
    if (x.empty()) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double diff = y[i] - polyval(coefficients, x[i]);
        sum += diff * diff;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

namespace {

constexpr int MIN_SIGNIFICANT_DIGITS = 4;
// Enough for any double to read back as itself.
constexpr int MAX_SIGNIFICANT_DIGITS = 17;

QString coefficient_text(double c, int digits) { return QString::asprintf("%.*g", digits, c); }

bool printed_close_enough(const std::vector<double>& coefficients, int digits, std::span<const double> x_values,
                          double tolerance) {
    std::vector<double> printed;
    printed.reserve(coefficients.size());
    // Coefficients are printed and read back, so the test uses exactly the values the text will
    // carry.
    for (double c : coefficients) printed.push_back(coefficient_text(c, digits).toDouble());
    for (double x : x_values)
        if (!(std::abs(polyval(printed, x) - polyval(coefficients, x)) <= tolerance)) return false;
    return true;
}

}  // namespace

QString format_fit_result(const std::vector<double>& coefficients, std::span<const double> x_values,
                          double tolerance) {
    int digits = MIN_SIGNIFICANT_DIGITS;
    // With no x values every precision passes and 4 digits are used. At 17 the loop stops whether
    // or not the tolerance is met.
    while (digits < MAX_SIGNIFICANT_DIGITS && !printed_close_enough(coefficients, digits, x_values, tolerance))
        ++digits;
    QString text = "y = ";
    const std::size_t count = coefficients.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t power = count - 1 - i;
        if (i > 0) text += " + ";
        text += "(" + coefficient_text(coefficients[i], digits);
        if (power > 1) text += "x^" + QString::number(power);
        else if (power == 1) text += "x";
        text += ")";
    }
    return text;
}

double fit_print_tolerance(std::span<const double> y, double rmse) {
    double largest = 0.0;
    for (double v : y) largest = std::max(largest, std::abs(v));
    // Example: rmse 0.5 and largest |y| 200 give max(0.05, 0.0002) = 0.05.
    return std::max(rmse / 10.0, largest * 1e-6);
}

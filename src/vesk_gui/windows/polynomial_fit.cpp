#include "vesk_gui/windows/polynomial_fit.h"

#include <Eigen/Dense>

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
    for (Eigen::Index c = 0; c < cols; ++c) coefficients[static_cast<std::size_t>(c)] = solution(c) / scale(c);
    return coefficients;
}

double polyval(const std::vector<double>& coefficients, double x) {
    double value = 0.0;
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

QString format_fit_result(const std::vector<double>& coefficients) {
    QString text = "y = ";
    const std::size_t count = coefficients.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double c = std::abs(coefficients[i]) < 1e-9 ? 0.0 : coefficients[i];
        const std::size_t power = count - 1 - i;
        if (i > 0) text += " + ";
        text += "(" + QString::asprintf("%.4g", c);
        if (power > 1) text += "x^" + QString::number(power);
        else if (power == 1) text += "x";
        text += ")";
    }
    return text;
}

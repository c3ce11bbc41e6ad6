#pragma once
// Least-squares polynomial fits of an X-Y data set and the text that shows one.

#include <QString>

#include <span>
#include <vector>

// Coefficients of the polynomial of degree `order` that fits y over x best in the least-squares
// sense, highest power first (order + 1 values). Solved by an orthogonal decomposition of the
// column-scaled Vandermonde matrix, never by normal equations, so high orders over wide x ranges
// keep their precision; with fewer points than coefficients the smallest-norm solution is taken.
// x and y must have the same, non-zero length.
std::vector<double> polyfit(std::span<const double> x, std::span<const double> y, int order);

// The polynomial's value at x (coefficients highest power first).
double polyval(const std::vector<double>& coefficients, double x);

// Square root of the mean squared difference between y and the polynomial at x.
double fit_rmse(std::span<const double> x, std::span<const double> y, const std::vector<double>& coefficients);

// "y = (2x^2) + (-3x) + (1)": each coefficient in C's "%.4g" form, magnitudes below 1e-9 as 0.
QString format_fit_result(const std::vector<double>& coefficients);

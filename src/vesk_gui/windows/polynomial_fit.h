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

// "y = (2x^2) + (-3x) + (1)": each coefficient in C's "%g" form with the fewest significant digits
// (4 at least) for which the printed polynomial stays within `tolerance` of the fitted one at every
// x of `x_values`. High orders need many digits: over 0 ... 100, x^8 is 1e16, so a fixed precision
// or a cut-off of small coefficients prints a formula far from the drawn curve.
QString format_fit_result(const std::vector<double>& coefficients, std::span<const double> x_values = {},
                          double tolerance = 0.0);

// The tolerance the window prints its formula to: a tenth of the fit's rmse, or one millionth of
// the largest |y| for an exact fit, so the formula reads back the drawn curve well within its error.
double fit_print_tolerance(std::span<const double> y, double rmse);

#pragma once
// A battery charge model: the open-circuit voltage of one cell over its state of charge, read from
// a CSV file (a header line, then "SOC %, cell voltage V[, more numeric columns]" per line).

#include <QString>

#include <filesystem>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

struct BatteryModel {
    std::vector<double> soc;      // percent, strictly ascending
    std::vector<double> voltage;  // volts per cell, one per SOC value

    // Voltage at `soc` by linear interpolation; outside the model's span the nearest end's voltage.
    double voltage_at(double soc_percent) const;
    // The model at SOC 0, 0.1, ..., 100 (1001 points).
    BatteryModel resampled() const;
};

// A model file that cannot be used; `what()` and `message()` say which file, which line and why.
class BatteryModelError : public std::runtime_error {
public:
    explicit BatteryModelError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// Reads a model file. The first line is a header and is skipped; blank lines and text from "#" to
// the end of a line are ignored; every other line holds the same number (at least two) of
// comma-separated finite numbers. At least two data lines, SOC strictly ascending.
// Throws BatteryModelError.
BatteryModel read_battery_model(const std::filesystem::path& file);
// The same for a model already open as `in`; `name` stands for it in the error texts.
BatteryModel parse_battery_model(std::istream& in, const QString& name);

// The name a model is listed under: the file name without folder and extension.
QString battery_model_name(const std::filesystem::path& file);

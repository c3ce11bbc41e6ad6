/*
 * Reads a cell's voltage-over-SOC table from CSV text and evaluates it. parse_battery_model skips
 * the header line and drops comments and blank lines. It splits each remaining line with
 * parse_numbers and checks the column count and the ascending SOC, throwing BatteryModelError with
 * the file name and line number at the first problem. voltage_at interpolates linearly between the
 * stored points, and resampled uses it to build a fixed 0.1 % grid.
 */
#include "vesk_gui/main_window/battery_model.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(BatteryModel)
};

// Text made only of spaces, tabs or carriage returns gives an empty view. Otherwise the result is
// a view into the same buffer, for example "  3.7\r" gives "3.7".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Parses one data line into `values`; returns the error text, empty when the line is good.
QString parse_numbers(std::string_view line, std::vector<double>& values) {
    // Each field runs from `start` to the next comma or the end of the line. from_chars must
    // consume the whole trimmed field and give a finite value, so "3.7V", an empty field between
    // commas, a trailing comma and "inf" all fail the line.
    values.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        const std::string_view field =
            trimmed(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        double value = 0.0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
            return Text::tr("\"%1\" 不是数字").arg(QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())));
        values.push_back(value);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

}  // namespace

double BatteryModel::voltage_at(double soc_percent) const {
    // The end checks come first, so upper_bound below lands on an index i from 1 to size-1. For
    // example, with soc {0, 50, 100} and voltage {3.0, 3.6, 4.2}, the value 75 gives i = 2,
    // fraction 0.5 and result 3.9.
    if (soc_percent <= soc.front()) return voltage.front();
    if (soc_percent >= soc.back()) return voltage.back();
    const auto upper = std::upper_bound(soc.begin(), soc.end(), soc_percent);
    const auto i = static_cast<std::size_t>(upper - soc.begin());
    const double fraction = (soc_percent - soc[i - 1]) / (soc[i] - soc[i - 1]);
    return voltage[i - 1] + fraction * (voltage[i] - voltage[i - 1]);
}

BatteryModel BatteryModel::resampled() const {
    BatteryModel points;
    points.soc.reserve(1001);
    points.voltage.reserve(1001);
    for (int i = 0; i <= 1000; ++i) {
        // i / 10.0 rather than a running sum of 0.1, so 100 is reached exactly.
        const double at = i / 10.0;
        points.soc.push_back(at);
        points.voltage.push_back(voltage_at(at));
    }
    return points;
}

BatteryModel read_battery_model(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const QString name = QString::fromStdString(file.string());
    if (!in) throw BatteryModelError(Text::tr("无法读取文件 %1").arg(name));
    return parse_battery_model(in, name);
}

BatteryModel parse_battery_model(std::istream& in, const QString& name) {
    BatteryModel model;
    std::string line;
    std::vector<double> values;
    std::size_t columns = 0;
    int line_number = 0;
    std::getline(in, line);  // the header, whatever it holds
    ++line_number;
    const auto fail = [&](const QString& reason) {
        return BatteryModelError(Text::tr("%1 第 %2 行: %3").arg(name).arg(line_number).arg(reason));
    };
    while (std::getline(in, line)) {
        ++line_number;
        std::string_view text = line;
        // A "#" ends the data on its line, and the rest is trimmed. Lines left empty are skipped
        // but still counted.
        text = trimmed(text.substr(0, text.find('#')));
        if (text.empty()) continue;
        if (const QString error = parse_numbers(text, values); !error.isEmpty()) throw fail(error);
        if (values.size() < 2) throw fail(Text::tr("至少需要两列 (SOC, 电压)"));
        // The first data line fixes the column count. Columns after the second are checked for
        // count and for being numbers, but are not stored.
        if (columns == 0) columns = values.size();
        if (values.size() != columns) throw fail(Text::tr("有 %1 列, 前面的行有 %2 列").arg(values.size()).arg(columns));
        if (!model.soc.empty() && values[0] <= model.soc.back())
            throw fail(Text::tr("SOC %1 不大于上一行的 %2, SOC 必须递增").arg(values[0]).arg(model.soc.back()));
        model.soc.push_back(values[0]);
        model.voltage.push_back(values[1]);
    }
    // bad() is tested rather than fail(), because the loop always ends with failbit set at the end
    // of the file.
    if (in.bad()) throw BatteryModelError(Text::tr("无法读取文件 %1").arg(name));
    if (model.soc.size() < 2)
        throw BatteryModelError(Text::tr("%1: 至少需要两行数据, 文件中有 %2 行").arg(name).arg(model.soc.size()));
    return model;
}

QString battery_model_name(const std::filesystem::path& file) {
    return QString::fromStdString(file.stem().string());
}

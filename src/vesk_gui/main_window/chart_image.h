#pragma once
// The live chart as a picture for reports: PNG or SVG, as it is shown (traces, axes, markers and
// their read-out), on the window's background colour.

#include <QColor>
#include <QString>

#include <ctime>
#include <filesystem>
#include <string>

class QCustomPlot;

// Writes `plot` to `file`, PNG or SVG by the file's suffix (".svg", anything else PNG), through a
// temporary file renamed over it. Throws std::runtime_error naming the file and the reason.
void save_chart_image(QCustomPlot* plot, const std::filesystem::path& file, const QColor& background);

// `prefix` + local time as "%Y-%m-%d_%H-%M-%S", without suffix, like the record file's name
// ("chart_2025-03-07_14-05-09").
std::string time_stamped_name(const std::string& prefix, std::time_t now);

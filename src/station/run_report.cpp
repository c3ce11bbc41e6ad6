/*
 * Builds a run's report as one HTML text and writes it as HTML or PDF. In HTML the chart is a PNG
 * embedded as a base64 data URI. For PDF it is registered with a QTextDocument under the name the
 * HTML refers to, and Qt prints that document to an A4 PDF in memory. Either way the bytes are
 * complete before replace_file_contents swaps the file, and write failures come out as
 * ReportError.
 */
#include "station/run_report.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "storage/replace_file.h"

namespace {

// Qt's escaping turns <, > and & into entities, so a scanned label shows as text and cannot add
// markup.
std::string escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

// Lower-cased so that "REPORT.PDF" is taken as ".pdf".
std::string lower_extension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string figure(const std::optional<double>& value, const char* unit) {
    // Four significant digits: 12.3456 with "V" gives "12.35 V". With no value it gives "none".
    return value ? fmt::format("{:.4g} {}", *value, unit) : "none";
}

std::string quantity_row(const char* name, const QuantityStatistics& q, const RunStatistics& s, const char* unit) {
    // Without samples, min and max still hold ±infinity, so one spanning cell replaces the three
    // figures.
    if (s.samples() == 0) return fmt::format("<tr><td>{}</td><td colspan=\"3\">no samples</td></tr>", name);
    return fmt::format("<tr><td>{}</td><td>{:.4g} {}</td><td>{}</td><td>{:.4g} {}</td></tr>", name, q.min, unit,
                       figure(s.mean(q), unit), q.max, unit);
}

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

bool is_report_file(const std::filesystem::path& file) {
    const std::string ext = lower_extension(file);
    return ext == ".html" || ext == ".pdf";
}

std::string report_html(const RunReport& report, const std::string& chart_source) {
    const RunRecord& run = report.run;
    const RunStatistics& s = report.statistics;
    std::string html = R"(<html><head><meta charset="utf-8"><title>Test report</title><style>
body { font-family: sans-serif; }
table { border-collapse: collapse; }
td, th { border: 1px solid #999; padding: 3px 8px; text-align: left; }
.pass { color: #1a7f37; font-weight: bold; }
.fail { color: #cf222e; font-weight: bold; }
</style></head><body>
)";
    html += fmt::format("<h1>Test report: {}</h1>\n", escaped(run.dut));
    html += fmt::format("<h2>Verdict: <span class=\"{}\">{}</span></h2>\n", run.passed ? "pass" : "fail",
                        run.passed ? "PASS" : "FAIL");
    html += "<table>\n";
    for (const auto& [label, value] :
         {std::pair{"Unit", run.dut}, std::pair{"Plan", run.plan}, std::pair{"Operator", run.operator_name},
          std::pair{"Station", run.station}, std::pair{"Tester serial", run.tester_serial},
          std::pair{"Tester firmware", run.firmware}, std::pair{"Started (UTC)", run.started_at},
          std::pair{"Duration", fmt::format("{:.4g} s", run.duration_s)}})
        html += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", label, escaped(value));
    html += "</table>\n<h2>Rules</h2>\n<table>\n"
            "<tr><th>Rule</th><th>Limit</th><th>Measured</th><th>Result</th><th>First failure</th></tr>\n";
    for (const RuleResult& r : run.rules) {
        // A run stopped early leaves rules undecided.
        const char* result = r.state == RuleState::Passed ? "pass" : r.state == RuleState::Failed ? "fail" : "not decided";
        html += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td class=\"{}\">{}</td><td>{}</td></tr>\n",
                            escaped(r.name), escaped(r.limit_text), escaped(r.measured_text),
                            r.state == RuleState::Passed ? "pass" : "fail", result,
                            r.first_failure_s ? fmt::format("{:.3f} s", *r.first_failure_s) : std::string("-"));
    }
    html += "</table>\n<h2>Chart</h2>\n";
    // 500 px wide fits the text width of an A4 page, where the PDF lays the HTML out.
    html += fmt::format("<p><img src=\"{}\" width=\"500\" alt=\"voltage, current and packets over the run\"></p>\n",
                        chart_source);
    html += "<h2>Statistics</h2>\n<table>\n<tr><th></th><th>Minimum</th><th>Mean</th><th>Maximum</th></tr>\n";
    html += quantity_row("Voltage", s.voltage(), s, "V");
    html += quantity_row("Current", s.current(), s, "A");
    html += quantity_row("Power", s.power(), s, "W");
    html += "</table>\n<table>\n";
    html += fmt::format("<tr><th>Samples</th><td>{}</td></tr>\n", s.samples());
    // Watt-hours are joules over 3600: 7200 J shows as 2 Wh.
    html += fmt::format("<tr><th>Energy</th><td>{:.4f} J ({:.6f} Wh)</td></tr>\n", s.energy_j(), s.energy_j() / 3600.0);
    html += fmt::format("<tr><th>Receiver packets</th><td>{} ({} with checksum errors)</td></tr>\n", s.packets(),
                        s.bad_packets());
    html += "</table>\n</body></html>\n";
    return html;
}

void write_report(const RunReport& report, const std::filesystem::path& file) {
    const std::string ext = lower_extension(file);
    const QByteArray png = png_of(report.chart);
    QByteArray content;
    // The extension is checked here as well as by is_report_file, and an unknown one throws before
    // the file is touched.
    if (ext == ".html") {
        content = QByteArray::fromStdString(report_html(report, "data:image/png;base64," + png.toBase64().toStdString()));
    } else if (ext == ".pdf") {
        QTextDocument document;
        // The resource name must equal the img source passed to report_html, so the document finds
        // the chart without reading the disk.
        document.addResource(QTextDocument::ImageResource, QUrl("chart.png"), report.chart);
        document.setHtml(QString::fromStdString(report_html(report, "chart.png")));
        QBuffer buffer(&content);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // A4 with 15 mm margins is the page the 500 px chart width in the HTML is sized for.
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle(QString::fromStdString("Test report " + report.run.dut));
        pdf.setCreator("Quarn host");
        document.print(&pdf);
    } else {
        throw ReportError(fmt::format("report {}: the name must end in .html or .pdf", file.string()));
    }
    try {
        replace_file_contents(file, std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    } catch (const std::exception& e) {
        // Rethrown as ReportError so callers catch one type for every report failure.
        throw ReportError(e.what());
    }
}

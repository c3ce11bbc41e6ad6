#pragma once
// The report of a run, as HTML or PDF (chosen by the file's extension): unit, plan, operator,
// tester, start time, verdict, one row per rule, the chart with its packet lane and the run's
// figures. Both come from one HTML text; the PDF is laid out by Qt's own text engine and PDF
// writer. Needs a QGuiApplication (fonts).

#include <QImage>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "station/run_record.h"
#include "station/run_statistics.h"

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunReport {
    RunRecord run;
    RunStatistics statistics;
    QImage chart;
};

// The report's HTML with the chart referred to as `chart_source`.
std::string report_html(const RunReport& report, const std::string& chart_source);
// Writes the report (.html with the chart inside, or .pdf), replacing the file whole. Throws
// ReportError for another extension or a file that cannot be written.
void write_report(const RunReport& report, const std::filesystem::path& file);
// Whether write_report knows the file's extension.
bool is_report_file(const std::filesystem::path& file);

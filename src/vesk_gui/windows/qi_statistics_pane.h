#pragma once
// The analyzer's statistics beside its table: totals, rate, checksum errors and time-outs, the
// phase now, the control errors, the time in each phase and the count of each packet type, as a
// two-column tree redrawn from a QiStatistics.

#include <QTreeWidget>

#include <optional>

class QiStatistics;

class QiStatisticsPane : public QTreeWidget {
    Q_OBJECT
public:
    explicit QiStatisticsPane(QWidget* parent = nullptr);

    // `now`: the monotonic time for the rate; `overdue_s`: how long power transfer has gone
    // without a control error, when longer than the time-out.
    void show_statistics(QiStatistics& statistics, double now, std::optional<double> overdue_s);

    // The value shown for `name` (a first-column text), empty when there is none.
    QString value_of(const QString& name) const;
};

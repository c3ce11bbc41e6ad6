/*
 * Rebuilds the whole tree from a QiStatistics on each show_statistics call, with sub-rows under
 * control errors, phase times and type counts. The statistics are taken non-const because
 * packets_per_second trims its one-second window as it counts. Updates are switched off during the
 * rebuild and the scroll position is put back afterwards, so a repeated refresh neither flickers
 * nor jumps. value_of finds a row by its first-column text, searching nested rows too.
 */
#include "vesk_gui/windows/qi_statistics_pane.h"

#include <QHeaderView>
#include <QScrollBar>

#include "qi/qi_packet.h"
#include "vesk_gui/windows/qi_statistics.h"

namespace {

QString from_view(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString seconds(double s) { return QString::number(s, 'f', 2) + QStringLiteral(" s"); }

QTreeWidgetItem* add_row(QTreeWidgetItem* parent, const QString& name, const QString& value) {
    auto* item = new QTreeWidgetItem(parent, {name, value});
    // Column 1 holds the values; right alignment lines up numbers of different widths.
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

QiStatisticsPane::QiStatisticsPane(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({tr("统计"), tr("数值")});
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setRootIsDecorated(false);
    // The tree is display only: nothing can be selected or take keyboard focus.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void QiStatisticsPane::show_statistics(QiStatistics& s, double now, std::optional<double> overdue_s) {
    // clear() below drops every item and the scroll position with them, so the position is saved
    // first.
    const int scrolled = verticalScrollBar()->value();
    setUpdatesEnabled(false);
    clear();
    QTreeWidgetItem* root = invisibleRootItem();
    add_row(root, tr("数据包总数"), QString::number(s.total()));
    add_row(root, tr("数据包/秒"), QString::number(s.packets_per_second(now)));
    add_row(root, tr("校验错误"), QString::number(s.checksum_errors()));
    add_row(root, tr("控制错误超时"), QString::number(s.timeouts()));
    // An unknown phase shows a dash instead of a name.
    QString phase = s.phase() == qi::Phase::Unknown ? QStringLiteral("—") : from_view(qi::phase_name(s.phase()));
    if (overdue_s) phase += QStringLiteral(" ⚠ ") + tr("%1 秒无控制错误").arg(*overdue_s, 0, 'f', 2);
    add_row(root, tr("当前阶段"), phase);

    auto* ce = add_row(root, tr("控制错误"), QString::number(s.control_errors()));
    // Minimum, mean and maximum appear once one control error is counted; the two gap rows below
    // need two.
    if (const auto range = s.control_error()) {
        add_row(ce, tr("最小"), QString::number(range->min));
        add_row(ce, tr("平均"), QString::number(range->mean, 'f', 2));
        add_row(ce, tr("最大"), QString::number(range->max));
    }
    if (const auto gap = s.control_error_mean_gap_s()) add_row(ce, tr("平均间隔"), seconds(*gap));
    if (const auto gap = s.control_error_worst_gap_s()) add_row(ce, tr("最长间隔"), seconds(*gap));

    auto* phases = add_row(root, tr("各阶段时间"), {});
    // Starts at index 1, so phase value 0 gets no time row.
    for (int i = 1; i < qi::PHASE_COUNT; ++i) {
        const auto p = static_cast<qi::Phase>(i);
        add_row(phases, from_view(qi::phase_name(p)), seconds(s.time_in(p)));
    }
    auto* types = add_row(root, tr("各类型数量"), {});
    for (int i = 0; i < qi::PACKET_TYPE_COUNT; ++i) {
        const auto type = static_cast<qi::PacketType>(i);
        // Only types seen at least once get a row.
        if (s.count(type) == 0) continue;
        const QString name = type == qi::PacketType::Empty ? tr("(空)") : from_view(qi::type_name(type));
        add_row(types, name, QString::number(s.count(type)));
    }
    // The rebuilt items start collapsed, so they are expanded on every rebuild.
    expandAll();
    setUpdatesEnabled(true);
    // The scroll position is put back after updates resume, once the rebuilt tree has its full
    // height.
    verticalScrollBar()->setValue(scrolled);
}

QString QiStatisticsPane::value_of(const QString& name) const {
    // Matches the exact text in column 0 at any depth; if several rows match, the first one found
    // wins.
    const auto found = findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? QString() : found.first()->text(1);
}

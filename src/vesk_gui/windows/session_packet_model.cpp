/*
 * Serves a session's decoded Qi packets to a table view. set_session swaps in the session together
 * with its QiPacketStore, which holds the same packets row for row. Rows, display text and styles
 * come from the store through the QiPacketModel helpers, except the time column, which shows the
 * record's clock. packet() reads the raw RecordedPacket at that same row from the session.
 */
#include "vesk_gui/windows/session_packet_model.h"

SessionPacketModel::SessionPacketModel(QObject* parent) : QAbstractTableModel(parent) {}

void SessionPacketModel::set_session(std::shared_ptr<const OpenedSession> session, QiPacketStore decoded) {
    // The reset brackets the swap so attached views drop every old row before counting the new
    // ones.
    beginResetModel();
    _session = std::move(session);
    _decoded = std::move(decoded);
    endResetModel();
}

const RecordedPacket* SessionPacketModel::packet(int row) const {
    // Null when no session is set or the row is out of range, e.g. -1 from an invalid index.
    if (!_session || row < 0 || static_cast<std::size_t>(row) >= _session->packets.packets.size()) return nullptr;
    return &_session->packets.packets[static_cast<std::size_t>(row)];
}

int SessionPacketModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(_decoded.size());
}

int SessionPacketModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : QiPacketModel::COLUMN_COUNT;
}

QVariant SessionPacketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= _decoded.size()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    // Any role other than display is a style question for the shared helper.
    if (role != Qt::DisplayRole) return QiPacketModel::cell_style(_decoded.record(row), role);
    // The record's clock, which the chart's axis and the packet lane use too.
    if (index.column() == QiPacketModel::Time) return QString::number(_decoded.record(row).monotonic_s, 'f', 6);
    return QiPacketModel::cell_text(_decoded, row, index.column());
}

QVariant SessionPacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Only horizontal display headers get a title, and the time column's title is replaced to
    // match its own clock.
    return section == QiPacketModel::Time ? tr("时间/s") : QiPacketModel::column_title(section);
}

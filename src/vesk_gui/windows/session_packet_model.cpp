#include "vesk_gui/windows/session_packet_model.h"

SessionPacketModel::SessionPacketModel(QObject* parent) : QAbstractTableModel(parent) {}

void SessionPacketModel::set_session(std::shared_ptr<const OpenedSession> session) {
    beginResetModel();
    _session = std::move(session);
    endResetModel();
}

void SessionPacketModel::set_describer(PacketDescriber describe) {
    beginResetModel();
    _describe = std::move(describe);
    endResetModel();
}

const RecordedPacket* SessionPacketModel::packet(int row) const {
    if (!_session || row < 0 || static_cast<std::size_t>(row) >= _session->packets.packets.size()) return nullptr;
    return &_session->packets.packets[static_cast<std::size_t>(row)];
}

int SessionPacketModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !_session ? 0 : static_cast<int>(_session->packets.packets.size());
}

int SessionPacketModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SessionPacketModel::data(const QModelIndex& index, int role) const {
    const RecordedPacket* p = packet(index.row());
    if (!p || role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Time:
            return QString::number(p->time, 'f', 6);
        case Direction:
            return p->direction == PacketDirection::Ask ? QStringLiteral("ASK") : QStringLiteral("FSK");
        case Bytes: {
            QString hex;
            for (const auto byte : p->bytes) hex += QStringLiteral("%1 ").arg(byte, 2, 16, QChar('0')).toUpper();
            return hex.trimmed();
        }
        case Decoded:
            return _describe ? _describe(*p) : QString();
    }
    return {};
}

QVariant SessionPacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return tr("时间/s");
        case Direction:
            return tr("方向");
        case Bytes:
            return tr("数据");
        case Decoded:
            return tr("解码");
    }
    return {};
}

#pragma once
// The packet table of a session viewer: each captured Qi packet with its time on the record's
// clock, and the rest of its row as the live analyzer shows it (direction, name, fields in words,
// checksum, phase, bytes), from the packets as decode_session_packets() read them.

#include <QAbstractTableModel>

#include <memory>

#include "sessions/opened_session.h"
#include "vesk_gui/windows/qi_packet_model.h"
#include "vesk_gui/windows/qi_packet_store.h"

class SessionPacketModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Column = QiPacketModel::Column;

    explicit SessionPacketModel(QObject* parent = nullptr);

    // `decoded` holds the session's packets row for row.
    void set_session(std::shared_ptr<const OpenedSession> session, QiPacketStore decoded);
    const RecordedPacket* packet(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const OpenedSession> _session;
    QiPacketStore _decoded;  // row for row with the session's packets
};

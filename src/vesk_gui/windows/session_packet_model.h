#pragma once
// The packet table of a session viewer: time on the record's clock, direction and bytes of each
// captured Qi packet, and its decoded meaning. Decoding is not stored with the session; it is
// recomputed here through `PacketDescriber`, which the Qi decoder provides (none: the column stays
// empty).

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>

#include "sessions/opened_session.h"

using PacketDescriber = std::function<QString(const RecordedPacket&)>;

class SessionPacketModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Bytes, Decoded, ColumnCount };

    explicit SessionPacketModel(QObject* parent = nullptr);

    void set_session(std::shared_ptr<const OpenedSession> session);
    void set_describer(PacketDescriber describe);
    const RecordedPacket* packet(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const OpenedSession> _session;
    PacketDescriber _describe;
};

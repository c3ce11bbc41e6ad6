#pragma once
// The analyzer's decoded table: one row per stored packet that the filter lets through, with its
// time, direction, name, fields in words, checksum, phase and raw bytes. Rows with a bad or short
// checksum have a warning background, End Power Transfer rows red text.
//
// New packets are stored at once and reach the view in batches (flush()), so a packet stream of a
// thousand a second costs one row insertion per batch. The rows shown are a list of indices into
// the store; a row's texts are made only when the view asks for them.

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

#include "vesk_gui/windows/qi_packet_filter.h"
#include "vesk_gui/windows/qi_packet_store.h"

class QiPacketModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Packet, Fields, Checksum, Phase, Bytes, COLUMN_COUNT };

    explicit QiPacketModel(QObject* parent = nullptr);

    // Stores a decoded packet; it is shown at the next flush() if the filter lets it through.
    // `context`: what the decoder knew before this packet.
    void append(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded, const qi::DecodeContext& context);
    // Shows the packets stored since the last flush; returns how many rows were added.
    int flush();
    void clear();
    void set_filter(const QiPacketFilter& filter);

    const QiPacketStore& store() const { return _store; }
    // Store index of a row shown.
    std::size_t store_index(int row) const { return _shown[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Text of a checksum state as the table shows it.
    static QString checksum_text(qi::ChecksumState state);
    // A stored packet's cell as the table shows it: its text, and its colours for `role`; the
    // session viewer's packet table shows its packets the same way.
    static QString cell_text(const QiPacketStore& store, std::size_t store_index, int column);
    static QVariant cell_style(const QiPacketStore::Record& record, int role);
    static QString column_title(int column);

private:
    bool _accepts(std::size_t store_index) const;

    QiPacketStore _store;
    QiPacketFilter _filter;
    std::vector<std::uint32_t> _shown;
    std::size_t _flushed = 0;  // store entries already judged by the filter
};

/*
 * Keeps every appended packet in a QiPacketStore and shows a filtered view of it as a Qt table.
 * append only stores the packet. flush runs the filter over the entries not yet judged, counted by
 * _flushed, and inserts the accepted store indices into _shown in one batch. set_filter judges
 * again only the entries already flushed, so packets appended but not yet flushed wait for the
 * next flush. data maps a row to a store index through _shown and builds its text or colour on
 * demand with the static cell_text and cell_style, which another table can call with its own
 * store.
 */
#include "vesk_gui/windows/qi_packet_model.h"

#include <QBrush>
#include <QColor>

#include "qi/qi_text.h"

namespace {

const QColor WARNING_BACKGROUND(255, 170, 0, 110);  // readable under light and dark themes
const QColor END_OF_POWER_TEXT(0xe5, 0x39, 0x35);

// The byte length is passed explicitly, so the whole std::string is converted, embedded NUL bytes
// included.
QString from_utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString from_view(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QiPacketModel::QiPacketModel(QObject* parent) : QAbstractTableModel(parent) {}

void QiPacketModel::append(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded,
                           const qi::DecodeContext& context) {
    _store.append(captured, decoded, context);
}

bool QiPacketModel::_accepts(std::size_t i) const {
    const auto& r = _store.record(i);
    // The filter gets the first byte, or 0 for an empty packet, because a zero-size record has no
    // byte to read at index 0.
    return _filter.accepts(r.dir(), r.type, r.size ? _store.bytes(r)[0] : 0);
}

int QiPacketModel::flush() {
    // New rows go after the existing ones, so first is the row number the first accepted packet
    // gets.
    const std::size_t first = _shown.size();
    std::vector<std::uint32_t> added;
    // Each store entry is judged here once: _flushed also moves past rejected entries, so they are
    // not looked at again until set_filter rebuilds the list.
    for (; _flushed < _store.size(); ++_flushed)
        if (_accepts(_flushed)) added.push_back(static_cast<std::uint32_t>(_flushed));
    // With nothing accepted there is no row range to announce, since last would be first - 1.
    if (added.empty()) return 0;
    // The range is inclusive: with 10 rows shown and 3 accepted, rows 10 to 12 are inserted.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + added.size() - 1));
    _shown.insert(_shown.end(), added.begin(), added.end());
    endInsertRows();
    return static_cast<int>(added.size());
}

void QiPacketModel::clear() {
    beginResetModel();
    _store.clear();
    _shown = {};
    // _flushed goes back to 0 together with the store; otherwise the next flush would skip that
    // many new entries.
    _flushed = 0;
    endResetModel();
}

void QiPacketModel::set_filter(const QiPacketFilter& filter) {
    // The model is reset rather than rows removed, because under the new filter any row may appear
    // or go.
    beginResetModel();
    _filter = filter;
    _shown.clear();
    // Only entries up to _flushed are judged here; later ones wait for flush, so no entry is added
    // twice.
    for (std::size_t i = 0; i < _flushed; ++i)
        if (_accepts(i)) _shown.push_back(static_cast<std::uint32_t>(i));
    endResetModel();
}

int QiPacketModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(_shown.size());
}

int QiPacketModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QString QiPacketModel::checksum_text(qi::ChecksumState state) {
    switch (state) {
        case qi::ChecksumState::Good: return tr("正确");
        case qi::ChecksumState::Bad: return tr("错误");
        case qi::ChecksumState::Short: return tr("过短");
        case qi::ChecksumState::None: return QStringLiteral("—");
    }
    // Reached only for a value outside the four named states.
    return {};
}

// i is a store index, not a row number; data() converts the row through store_index first.
QString QiPacketModel::cell_text(const QiPacketStore& store, std::size_t i, int column) {
    const auto& r = store.record(i);
    switch (column) {
        case Time: return from_utf8(qi::time_of_day(r.wall_ms));
        case Direction: return from_view(qi::direction_name(r.dir()));
        case Packet: return r.type == qi::PacketType::Empty ? tr("(空)") : from_view(qi::type_name(r.type));
        // The fields are decoded again from the stored bytes each time this cell is asked for.
        case Fields: return from_utf8(qi::summary(store.decoded(i)));
        case Checksum: return checksum_text(static_cast<qi::ChecksumState>(r.checksum));
        case Phase: {
            QString phase = from_view(qi::phase_name(static_cast<qi::Phase>(r.phase)));
            // A gap of 0 means no time-out, so only a positive gap adds the warning, printed with
            // two decimals (1.5 becomes 1.50).
            if (r.timeout_gap_s > 0)
                phase += QStringLiteral(" ⚠ ") + tr("%1 秒无控制错误").arg(static_cast<double>(r.timeout_gap_s), 0, 'f', 2);
            return phase;
        }
        case Bytes: return from_utf8(qi::hex_bytes(store.bytes(r)));
        default: return {};
    }
}

// Roles it does not colour get an empty QVariant, so the view falls back to its defaults.
QVariant QiPacketModel::cell_style(const QiPacketStore::Record& r, int role) {
    switch (role) {
        case Qt::ForegroundRole:
            if (r.type == qi::PacketType::EndPowerTransfer) return QBrush(END_OF_POWER_TEXT);
            return {};
        case Qt::BackgroundRole: {
            const auto checksum = static_cast<qi::ChecksumState>(r.checksum);
            if (checksum == qi::ChecksumState::Bad || checksum == qi::ChecksumState::Short)
                return QBrush(WARNING_BACKGROUND);
            return {};
        }
        default: return {};
    }
}

QVariant QiPacketModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the shown list because store_index indexes _shown without a
    // bounds check.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::size_t i = store_index(index.row());
    if (role == Qt::DisplayRole) return cell_text(_store, i, index.column());
    // Every role other than display goes to cell_style, which answers only the foreground and
    // background roles.
    return cell_style(_store.record(i), role);
}

QVariant QiPacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and roles other than display fall back to the view's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return column_title(section);
}

QString QiPacketModel::column_title(int column) {
    switch (column) {
        case Time: return tr("时间");
        case Direction: return tr("方向");
        case Packet: return tr("数据包");
        case Fields: return tr("解码字段");
        case Checksum: return tr("校验");
        case Phase: return tr("阶段");
        case Bytes: return tr("原始字节");
        default: return {};
    }
}

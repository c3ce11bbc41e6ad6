/*
 * Turns the filter text into lookup tables once and then answers each packet from them. from_text
 * compiles the trimmed text and tries it against the direction, abbreviation, name and header of
 * every header byte in both directions and of each one-byte FSK response, storing the answers as
 * bits; accepts then reads a single bit.
 */
#include "vesk_gui/windows/qi_packet_filter.h"

#include <QRegularExpression>

namespace {

// The packet types judged by _by_type rather than by their header.
bool is_response(qi::PacketType type) {
    return type == qi::PacketType::Ack || type == qi::PacketType::Nak || type == qi::PacketType::Nd ||
           type == qi::PacketType::Atn || type == qi::PacketType::Empty;
}

QString text_of(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

bool matches(const QRegularExpression& expression, qi::Direction direction, qi::PacketType type,
             std::optional<std::uint8_t> header) {
    // One matching text is enough; an empty text, such as the header of a packet without one, is
    // skipped.
    for (const QString& text : {text_of(qi::direction_name(direction)), text_of(qi::type_abbreviation(type)),
                                text_of(qi::type_name(type)),
                                header ? QString::asprintf("0x%02X", *header) : QString()})
        if (!text.isEmpty() && expression.match(text).hasMatch()) return true;
    return false;
}

}  // namespace

QiPacketFilter::QiPacketFilter() = default;

std::optional<QiPacketFilter> QiPacketFilter::from_text(const QString& text, QString* error) {
    QiPacketFilter filter;
    const QString pattern = text.trimmed();
    if (pattern.isEmpty()) return filter;
    // Upper case turns case sensitivity on: "EPT|CE" differs from its lower case and is matched
    // exactly, while "control" equals its lower case and is matched ignoring case.
    const bool case_matters = pattern != pattern.toLower();
    QRegularExpression expression(pattern, case_matters ? QRegularExpression::NoPatternOption
                                                        : QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        if (error) *error = expression.errorString();
        return std::nullopt;
    }
    filter._all = false;
    // 2 × 256 = 512 trials, one for each direction and header byte.
    for (const qi::Direction direction : {qi::Direction::Ask, qi::Direction::Fsk}) {
        for (int h = 0; h < 256; ++h) {
            // Two bytes: a packet with a header, never a one-byte response.
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(h), 0};
            const qi::PacketType type = qi::packet_type(direction, bytes);
            filter._by_header[static_cast<std::size_t>(direction)][static_cast<std::size_t>(h)] =
                matches(expression, direction, type, static_cast<std::uint8_t>(h));
        }
    }
    // Each one-byte FSK response is classified by packet_type and its answer stored under the
    // resulting type.
    for (const std::uint8_t response : {0xFF, 0x00, 0x55, 0x33}) {
        const qi::PacketType type = qi::packet_type(qi::Direction::Fsk, std::span(&response, 1));
        filter._by_type[static_cast<std::size_t>(type)] = matches(expression, qi::Direction::Fsk, type, response);
    }
    // Empty packets are never shown once a filter is set.
    filter._by_type[static_cast<std::size_t>(qi::PacketType::Empty)] = false;
    return filter;
}

bool QiPacketFilter::accepts(qi::Direction direction, qi::PacketType type, std::uint8_t header) const {
    if (_all) return true;
    // Responses are judged by type alone, so the header argument does not matter for them.
    if (is_response(type)) return _by_type[static_cast<std::size_t>(type)];
    return _by_header[static_cast<std::size_t>(direction)][header];
}

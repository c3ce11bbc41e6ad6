#pragma once
// Which packets the analyzer's table shows. The filter text is a regular expression searched in a
// packet's direction ("ASK", "FSK"), header ("0x03"), abbreviation ("CE", "EPT") and name
// ("Control Error"); empty text shows every packet. Case counts only when the text has an upper-
// case letter ("EPT|CE" finds those two abbreviations and not "Received Power"; "control" finds
// "Control Error" and "Power Control Hold-off").
//
// All of that is a property of a packet's kind, so the expression is tried once per direction,
// header and response when the filter is made, and a stored packet is then judged by a table
// look-up: filtering a million packets takes milliseconds.

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "qi/qi_packet.h"

class QiPacketFilter {
public:
    // Shows every packet.
    QiPacketFilter();

    // The filter of `text`, or none when it is not a valid expression (`error` then says why).
    static std::optional<QiPacketFilter> from_text(const QString& text, QString* error = nullptr);

    bool shows_all() const { return _all; }
    bool accepts(qi::Direction direction, qi::PacketType type, std::uint8_t header) const;

private:
    bool _all = true;
    std::array<std::bitset<256>, 2> _by_header;  // [direction][header], packets with a checksum
    std::bitset<qi::PACKET_TYPE_COUNT> _by_type;  // the transmitter's one-byte responses, empty packets
};

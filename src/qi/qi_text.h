#pragma once
// Decoded packets as text: the fields in words for people ("CE -9", "EPT Charge Complete (0x01)"),
// and one JSON object or CSV row per packet for programs. The same texts serve the analyzer's
// table, its export and quarn-cli.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qi/qi_packet.h"

namespace qi {

// "03 F7 F4": upper-case hexadecimal, single blanks, as the codec shows packets.
std::string hex_bytes(std::span<const std::uint8_t> bytes);
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes);

// The packet's fields in words, led by its abbreviation: "CFG 5.0 W, window 8 × 4 ms".
std::string summary(const DecodedPacket& packet);

// Local wall-clock time of day, "HH:MM:SS.mmm", from milliseconds since the Unix epoch.
std::string time_of_day(std::int64_t wall_ms);

// Where a packet sits: seconds since the first packet of the run, and its wall-clock time.
struct PacketTime {
    double t = 0.0;
    std::int64_t wall_ms = 0;
};

// One JSON object on one line (no line end): "t", "time", "dir", "bytes", "header", "name",
// "abbreviation", "checksum_ok", "checksum", "phase", "fields", and "extra_bytes" and
// "timeout_gap_s" when they apply. An unknown phase, an empty packet's header and name are null.
std::string json_line(const DecodedPacket& packet, std::span<const std::uint8_t> bytes, PacketTime time);

// CSV with the columns of CSV_HEADER (no line end).
inline constexpr std::string_view CSV_HEADER = "t,time,dir,header,name,fields,checksum,phase,bytes";
std::string csv_line(const DecodedPacket& packet, std::span<const std::uint8_t> bytes, PacketTime time);

}  // namespace qi

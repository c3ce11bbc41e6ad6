/*
 * Stores captured packets as one JSON object per line (time, direction and hex bytes) and reads
 * them back. PacketLogWriter only buffers lines on add and hands them to the append file on save.
 * read_packet_log parses each line on its own, keeping the good ones and recording the line
 * numbers of the rest as malformed.
 */
#include "sessions/packet_log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>

#include "storage/append_file.h"

namespace {

// Expects the compact form packet_log_line writes, two digits per byte with no blanks. An odd
// length or any pair that is not two hex digits fails.
bool parse_hex(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    out.resize(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, out[i], 16);
        if (error != std::errc() || end != first + 2) return false;
    }
    return true;
}

bool parse_packet(const std::string& line, RecordedPacket& out) {
    // Parsing with exceptions off yields a discarded value for bad JSON, which is_object rejects.
    const auto object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) return false;
    const auto t = object.find("t"), dir = object.find("dir"), bytes = object.find("bytes");
    if (t == object.end() || !t->is_number() || dir == object.end() || !dir->is_string() || bytes == object.end() ||
        !bytes->is_string())
        return false;
    const auto& direction = dir->get_ref<const std::string&>();
    if (direction != "ask" && direction != "fsk") return false;
    out.time = t->get<double>();
    out.direction = direction == "ask" ? PacketDirection::Ask : PacketDirection::Fsk;
    // out is assigned before the hex check, but the caller keeps it only on success. The resize in
    // parse_hex resets the byte count of the reused packet.
    return parse_hex(bytes->get_ref<const std::string&>(), out.bytes);
}

}  // namespace

std::string packet_log_line(const RecordedPacket& packet) {
    // The {:02X} spec applies to each joined byte, so the bytes run together: {0x03, 0xF7} becomes
    // "03F7".
    return fmt::format("{{\"t\":{:.6f},\"dir\":\"{}\",\"bytes\":\"{:02X}\"}}\n", packet.time,
                       packet.direction == PacketDirection::Ask ? "ask" : "fsk", fmt::join(packet.bytes, ""));
}

PacketLogWriter::PacketLogWriter(const std::filesystem::path& file) : _out(std::make_unique<AppendFile>(file)) {}

PacketLogWriter::~PacketLogWriter() = default;

// Nothing reaches the file until save is called.
void PacketLogWriter::add(const RecordedPacket& packet) { _pending += packet_log_line(packet); }

void PacketLogWriter::save() {
    if (_pending.empty()) return;
    _out->append(_pending);
    _pending.clear();
}

void PacketLogWriter::close() { _out->close(); }

PacketLogReading read_packet_log(const std::filesystem::path& file, ReadControl* control) {
    PacketLogReading reading;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    RecordedPacket packet;
    for (std::uint64_t number = 1; std::getline(in, line); ++number) {
        // Cancellation is checked once every 4096 lines.
        if (control && number % 4096 == 0 && control->cancel) throw ReadCancelled();
        // A line cut short by a crash has no line end and is reported like any other damage.
        const bool whole = !in.eof();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are skipped, but number still advances, so malformed line numbers match the
        // file.
        if (line.empty() && whole) continue;
        if (whole && parse_packet(line, packet)) reading.packets.push_back(packet);
        else reading.malformed.add(number);
    }
    return reading;
}

#pragma once
// The Qi packets of a recording, one JSON object a line: {"t": seconds on the record's clock,
// "dir": "ask" (receiver to transmitter) or "fsk" (transmitter to receiver), "bytes": hexadecimal}.
// Only what the tester captured is stored; the decoded fields are recomputed when the session opens,
// so a better decoder improves old sessions too. Written like the record file: appended in whole
// lines and flushed at each save, so a crash loses at most the packets since the last save.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sessions/session_csv.h"

class AppendFile;

enum class PacketDirection { Ask, Fsk };

struct RecordedPacket {
    double time = 0;
    PacketDirection direction = PacketDirection::Ask;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RecordedPacket&) const = default;
};

// One line of the file, with its line end.
std::string packet_log_line(const RecordedPacket& packet);

class PacketLogWriter {
public:
    // Creates `file` empty (replacing one of that name). Throws std::runtime_error when it cannot.
    explicit PacketLogWriter(const std::filesystem::path& file);
    ~PacketLogWriter();

    void add(const RecordedPacket& packet);
    // Appends the packets added since the last save and flushes them. Throws std::runtime_error
    // with the file and the pending packets unchanged.
    void save();
    void close();

private:
    std::unique_ptr<AppendFile> _out;
    std::string _pending;
};

struct PacketLogReading {
    std::vector<RecordedPacket> packets;
    MalformedRows malformed;  // lines that are not a packet
};
// Reads `file`; a missing file gives no packets. Throws ReadCancelled when control's cancel is set.
PacketLogReading read_packet_log(const std::filesystem::path& file, ReadControl* control = nullptr);

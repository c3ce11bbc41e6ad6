#pragma once
// What a test plan is judged on: one run's samples, Qi packets and output switching, each timed in
// seconds from the start of the run. Plain values, filled by the live panel, the command line or a
// recorded session through the adapters at the end of this file.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct RunSample {
    double time = 0.0;
    double voltage = 0.0;  // V
    double current = 0.0;  // A
};

struct RunPacket {
    double time = 0.0;
    std::uint8_t header = 0;
    bool checksum_ok = true;
    std::optional<int> control_error;  // header 0x03: the signed control error value
    std::optional<int> ept_code;       // header 0x02: the end-power-transfer reason code
};

struct OutputChange {
    double time = 0.0;
    bool on = true;
};

struct RunInputs {
    std::vector<RunSample> samples;
    std::vector<RunPacket> packets;          // receiver-to-transmitter packets, in time order
    std::vector<OutputChange> output_changes;  // the output is on at the start of a run
};

// Adapters from the tester's packet bytes. They read only the facts the rules need; the Qi
// decoder's packets replace them once the station is fed from it.

// One receiver packet: header, message bytes, checksum (the XOR of header and message). Empty for
// fewer than two bytes.
std::optional<RunPacket> packet_from_bytes(double time, std::span<const std::uint8_t> bytes);
struct CapturedPacket {
    bool receiver = true;  // receiver to transmitter (ASK); false: transmitter to receiver (FSK)
    std::vector<std::uint8_t> bytes;
};
// The packet of one of the codec's analyzer lines ("HH:MM:SS.mmm-> 03 05 06 " for the receiver's,
// "<- " for the transmitter's); empty for a line without packet bytes.
std::optional<CapturedPacket> packet_from_analyzer_line(std::string_view line);

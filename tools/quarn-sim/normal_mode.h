#pragma once
// The tester in normal mode on one plugged port: answers commands and streams measurements
// (and, when asked, captured Qi packets) until it is told to enter the bootloader, is unplugged
// by a failure switch, or the simulator stops.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "command_log.h"
#include "host_parser.h"
#include "plugged_port.h"
#include "sim_options.h"
#include "tester_frames.h"
#include "value_profiles.h"

namespace sim {

struct NormalOutcome {
    enum class Kind { Stopped, EnterBootloader, Unplugged };
    Kind kind = Kind::Stopped;
    std::uint16_t command = 0;  // EnterBootloader: 3 or 4
};

class NormalMode {
public:
    NormalMode(const SimOptions& options, PortRegistry& registry, CommandLog& log);
    NormalOutcome run();

private:
    using Clock = std::chrono::steady_clock;

    std::optional<NormalOutcome> handle(const HostMessage& message, Clock::time_point now);
    std::optional<NormalOutcome> handle_frame(const HostMessage& message, Clock::time_point now);
    void handle_text(const HostMessage& message, Clock::time_point now);
    void send_measurements(Clock::time_point now);
    void send_qi_packet(Clock::time_point now);
    // False when the bytes did not go out (the host is not reading, or the port failed).
    bool send(const Bytes& bytes);
    bool streaming() const { return _protocol_started && _interval_ms > 0; }
    double seconds_since_start(Clock::time_point now) const;
    static Clock::duration seconds(double s);

    const SimOptions& _options;
    CommandLog& _log;
    PluggedPort _port;
    FrameBuilder _frames;
    HostParser _parser;
    ValueProfile _profile;
    std::mt19937 _rng;
    Clock::time_point _start;
    Clock::time_point _last_input;
    bool _protocol_started = false;
    bool _output_on = true;
    int _interval_ms = 20;
    Clock::time_point _next_frame;
    std::optional<Clock::time_point> _next_qi;
    std::size_t _script_index = 0;  // next packet of the scripted Qi session
    long _dropped = 0;
    long _measurements_sent = 0;
};

}  // namespace sim

/*
 * Runs the tester's normal mode on its own plugged port. One ppoll loop waits on the pty and the
 * stop descriptor. Its timeout is the earliest of the unplug time, the next measurement frame, the
 * next Qi packet and the end of the text quiet period. Bytes pass through HostParser to handle,
 * which dispatches frames and text; only a frame can end the loop with an outcome. Streaming needs
 * the start-protocol frame and a nonzero interval. Both send timers advance from their previous
 * due time rather than from now, so the average rate holds.
 */
#include "normal_mode.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "hex_text.h"
#include "logging/log.h"
#include "qi_packets.h"
#include "stop_signal.h"
#include "stream_stop_signal.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

const PortEntry NORMAL_IDENTITY{"", "Quarn Tester (simulated)", 0x0906, 0x5A3E};

// Text without a line end ("MEAS:VOLT?") counts as complete after this much quiet.
constexpr auto TEXT_QUIET = 50ms;
// A stream this far behind (a stalled process) starts afresh instead of catching up in a burst.
constexpr int MAX_LAG_INTERVALS = 5;
// With --burst, about one due frame in this many goes out together with the next one.
constexpr int BURST_ONE_IN = 8;

// A negative remaining time clamps to zero, so an overdue deadline makes ppoll return without
// waiting.
timespec to_timespec(std::chrono::nanoseconds d) {
    if (d.count() < 0) d = 0ns;
    return {static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
}

// Accepts a plain decimal with optional surrounding spaces: "  250 " gives 250, while "-1",
// "65536", "12a" and an empty string give nullopt.
std::optional<int> parse_interval(const std::string& text) {
    int v = -1;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || begin == end || v < 0 || v > 65535) return std::nullopt;
    return v;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Seconds between the end of a scripted Qi session and the start of the next.
constexpr double SESSION_PAUSE_S = 2.0;

}  // namespace

// _last_input starts at _start so the quiet timer has a base. The generator is seeded from the
// profile seed, so a given seed repeats the same burst and Qi choices.
NormalMode::NormalMode(const SimOptions& options, PortRegistry& registry, CommandLog& log)
    : _options(options),
      _log(log),
      _port(registry, log, NORMAL_IDENTITY, "normal", options.link_dir),
      _profile(options.profile),
      _rng(options.profile.seed + 7919),
      _start(Clock::now()),
      _last_input(_start) {}

NormalMode::Clock::duration NormalMode::seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double NormalMode::seconds_since_start(Clock::time_point now) const {
    return std::chrono::duration<double>(now - _start).count();
}

NormalOutcome NormalMode::run() {
    // The unplug time is fixed once, relative to construction, and does not move with later
    // activity.
    const std::optional<Clock::time_point> unplug_at =
        _options.unplug_after_s ? std::optional(_start + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(*_options.unplug_after_s)))
                                : std::nullopt;
    for (;;) {
        auto now = Clock::now();
        // With no deadline at all, the null timeout makes ppoll block until bytes arrive or a stop
        // is requested.
        std::optional<Clock::time_point> deadline = unplug_at;
        auto earliest = [&](Clock::time_point t) { deadline = deadline ? std::min(*deadline, t) : t; };
        if (streaming()) earliest(_next_frame);
        if (_next_qi) earliest(*_next_qi);
        // Pending text gets a deadline TEXT_QUIET after the last input, so a query without a line
        // end is flushed about 50 ms after the host goes quiet.
        if (_parser.has_pending()) earliest(_last_input + TEXT_QUIET);

        pollfd fds[2] = {{_port.device().fd(), POLLIN, 0}, {StopSignal::fd(), POLLIN, 0}};
        const timespec ts = deadline ? to_timespec(*deadline - now) : timespec{};
        const int ready = ::ppoll(fds, 2, deadline ? &ts : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        // Checked before reading, so bytes that arrived together with the stop are not handled.
        if (StopSignal::requested()) {
            // What a host should have received: the soak bench compares it with the rows recorded.
            LOG_INFO("Stopped: {} measurement frames sent, {} frames dropped (host not reading)", _measurements_sent,
                     _dropped);
            return {NormalOutcome::Kind::Stopped};
        }

        // take() runs first in the && expression, so the request is taken even when not streaming.
        if (StreamStopSignal::take() && streaming()) {
            _interval_ms = 0;
            LOG_INFO("Stream stopped (SIGUSR1, as by getmsg 0)");
        }

        // Refreshed because the wait may have been long.
        now = Clock::now();
        std::vector<HostMessage> messages;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const auto bytes = _port.device().read_available();
            if (!bytes.empty()) {
                // Only non-empty reads restart the quiet timer.
                _last_input = now;
                messages = _parser.feed(bytes);
            }
        }
        if (_parser.has_pending() && now - _last_input >= TEXT_QUIET) {
            auto rest = _parser.flush();
            messages.insert(messages.end(), rest.begin(), rest.end());
        }
        // Messages are handled in order; the first one that yields an outcome returns, and any
        // later ones in the batch are dropped.
        for (const auto& m : messages)
            if (auto outcome = handle(m, now)) return *outcome;

        // Checked after the messages, so everything received in this pass is logged before
        // unplugging.
        if (unplug_at && now >= *unplug_at) {
            LOG_WARNING("Unplugging after {} s as asked", *_options.unplug_after_s);
            return {NormalOutcome::Kind::Unplugged};
        }
        // At most one measurement send per pass; a late schedule catches up over the following
        // passes, each with a zero timeout.
        if (streaming() && now >= _next_frame) send_measurements(now);
        if (_next_qi && now >= *_next_qi) send_qi_packet(now);
    }
}

std::optional<NormalOutcome> NormalMode::handle(const HostMessage& message, Clock::time_point now) {
    switch (message.kind) {
        case HostMessage::Kind::Frame: return handle_frame(message, now);
        case HostMessage::Kind::Text: handle_text(message, now); return std::nullopt;
        case HostMessage::Kind::Garbage:
            LOG_WARNING("Ignoring {} stray bytes from the host", message.raw.size());
            _log.append({{"mode", "normal"}, {"kind", "garbage"}, {"raw", hex_text(message.raw)}});
            return std::nullopt;
    }
    return std::nullopt;
}

// Every frame is logged first, including ignored and unknown ones.
std::optional<NormalOutcome> NormalMode::handle_frame(const HostMessage& message, Clock::time_point now) {
    _log.append({{"mode", "normal"}, {"kind", "frame"}, {"cmd", message.cmd}, {"seq", message.seq},
                 {"payload", hex_text(message.payload)}, {"raw", hex_text(message.raw)}});
    switch (message.cmd) {
        case CMD_START_PROTOCOL:
            LOG_INFO("Start protocol: streaming every {} ms", _interval_ms);
            // A repeated start only logs; the schedules already running are kept.
            if (!_protocol_started) {
                _protocol_started = true;
                _next_frame = now + std::chrono::milliseconds(_interval_ms);
                // The scripted session waits for its first entry's delay. Otherwise the first
                // random packet comes after one mean interval, for example 0.1 s at 10 Hz. With
                // neither option, _next_qi stays empty and no Qi packets are sent.
                if (_options.qi_session) _next_qi = now + seconds(scripted_qi_session().front().delay_s);
                else if (_options.qi_rate_hz > 0) _next_qi = now + seconds(1.0 / _options.qi_rate_hz);
            }
            return std::nullopt;
        case CMD_ENTER_BOOTLOADER:
        case CMD_ENTER_BOOTLOADER_RX:
            if (_options.bootloader_never) {
                LOG_WARNING("Bootloader command {} ignored (--bootloader-never)", message.cmd);
                return std::nullopt;
            }
            LOG_INFO("Bootloader command {}: leaving normal mode", message.cmd);
            // The command number travels out so main can pass it to the bootloader's report.
            return NormalOutcome{NormalOutcome::Kind::EnterBootloader, message.cmd};
        case CMD_CHECK_SN:
            LOG_INFO("Serial number query: answering {}", _options.serial_number);
            send(_frames.serial_number(_options.serial_number));
            return std::nullopt;
        case CMD_CHECK_VERSION:
            LOG_INFO("Version query: answering {} / {}", _options.software_version, _options.hardware_version);
            send(_frames.version(_options.software_version, _options.hardware_version));
            return std::nullopt;
        case CMD_FACTORY_RESET:
            LOG_INFO("Factory reset asked for (nothing to reset in a simulation)");
            return std::nullopt;
        default:
            LOG_WARNING("Unknown command {:04X} from the host", message.cmd);
            return std::nullopt;
    }
}

void NormalMode::handle_text(const HostMessage& message, Clock::time_point now) {
    _log.append({{"mode", "normal"}, {"kind", "text"}, {"text", message.text}, {"eol", message.terminated}});
    const std::string& t = message.text;
    if (starts_with(t, "getmsg ")) {
        // The seven characters of "getmsg " are removed before parsing.
        const auto interval = parse_interval(t.substr(7));
        if (!interval) {
            LOG_WARNING("Bad interval in \"{}\"", t);
            return;
        }
        const bool was_streaming = streaming();
        _interval_ms = *interval;
        // Before start-protocol, a new interval is only stored; streaming() stays false until the
        // start frame.
        if (_interval_ms == 0) LOG_INFO("Stream stopped (getmsg 0)");
        else LOG_INFO("Stream interval {} ms{}", _interval_ms, _protocol_started ? "" : " (stream not started yet)");
        // The next frame is moved earlier when the stream has just started, or when it is due
        // later than one new interval. For example, at 1000 ms with the next frame 800 ms away,
        // "getmsg 20" brings it to 20 ms. A sooner due time is kept.
        if (streaming() && (!was_streaming || _next_frame > now + std::chrono::milliseconds(_interval_ms)))
            _next_frame = now + std::chrono::milliseconds(_interval_ms);
    } else if (t == "OUTP ON" || t == "OUTP OFF") {
        _output_on = t == "OUTP ON";
        LOG_INFO("Output {}", _output_on ? "on" : "off");
    } else if (starts_with(t, "VOLT ") || starts_with(t, "CURR ") || starts_with(t, "setpower ") ||
               starts_with(t, "setSFB ") || starts_with(t, "lockkey ") || starts_with(t, "calibus ") ||
               t == "get vset" || t == "get iset" || t == "MEAS:VOLT?" || t == "MEAS:CURR?") {
        // Accepted; the host reads no reply to these.
        LOG_INFO("Text command \"{}\"", t);
    } else {
        LOG_WARNING("Unknown text command \"{}\"", t);
    }
}

bool NormalMode::send(const Bytes& bytes) {
    switch (_port.device().write(bytes)) {
        case PtyDevice::WriteResult::Written: return true;
        // Logs on the 1st, 501st, 1001st and later drops; the test uses the count before the
        // increment, while the message shows it after.
        case PtyDevice::WriteResult::Dropped:
            // The host is not reading (port closed or acquisition paused): the data is lost, as
            // it would be on the device.
            if (_dropped++ % 500 == 0) LOG_WARNING("Host is not reading; {} frames dropped so far", _dropped);
            return false;
        case PtyDevice::WriteResult::Failed:
            // errno here is whatever the failed write left behind.
            LOG_ERROR("Writing to {} failed: {}", _port.port_name(), std::strerror(errno));
            return false;
    }
    return false;
}

void NormalMode::send_measurements(Clock::time_point now) {
    const auto interval = std::chrono::milliseconds(_interval_ms);
    // Values come from the profile at the elapsed time, shaped by the current output state.
    Bytes out = _frames.measurement(_profile.at(seconds_since_start(now), _output_on));
    long frames = 1;
    // Advanced from the previous due time, not from now, so small delays do not stretch the
    // interval.
    _next_frame += interval;
    // On about one in eight frames the next frame, with the value one interval later, is appended
    // and its slot skipped.
    if (_options.burst && std::uniform_int_distribution<int>(1, BURST_ONE_IN)(_rng) == 1) {
        // The next frame goes out early, glued to this one: the host must cope with two frames
        // in one read.
        const Bytes next = _frames.measurement(_profile.at(seconds_since_start(now + interval), _output_on));
        out.insert(out.end(), next.begin(), next.end());
        _next_frame += interval;
        ++frames;
    }
    // Frames count as sent only when the write went out; a burst counts as two.
    if (send(out)) _measurements_sent += frames;
    // With a 20 ms interval, falling more than 100 ms behind restarts the schedule at now + 20 ms
    // and skips the missed frames.
    if (now - _next_frame > MAX_LAG_INTERVALS * interval) _next_frame = now + interval;
}

// The capture time wraps at 16 bits, so 70000 ms becomes 4464.
void NormalMode::send_qi_packet(Clock::time_point now) {
    const auto capture_ms = static_cast<std::uint16_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - _start).count() & 0xFFFF);
    auto send_packet = [&](const QiPacket& packet) {
        send(_frames.qi_packet(packet.ask ? CMD_QI_ASK : CMD_QI_FSK, packet.bytes, capture_ms));
    };
    if (_options.qi_session) {
        const auto& session = scripted_qi_session();
        // After the last packet the index wraps to 0, and the wait is SESSION_PAUSE_S instead of
        // the first entry's own delay.
        send_packet(session[_script_index].packet);
        _script_index = (_script_index + 1) % session.size();
        // A pause between sessions, as between two phones laid on the pad.
        *_next_qi += seconds(_script_index == 0 ? SESSION_PAUSE_S : session[_script_index].delay_s);
    } else {
        const Measurement m = _profile.at(seconds_since_start(now), _output_on);
        // The random packet depends on the profile's current cep value.
        send_packet(random_qi_packet(_rng, m.cep));
        // Irregular spacing around the asked rate, as real packet traffic is.
        const double mean = 1.0 / _options.qi_rate_hz;
        *_next_qi += seconds(mean * std::uniform_real_distribution<double>(0.5, 1.5)(_rng));
    }
    // A schedule that fell behind is pulled up to now, so it sends once on the next pass instead
    // of building a backlog.
    if (*_next_qi < now) *_next_qi = now;
}

}  // namespace sim

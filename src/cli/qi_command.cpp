#include <fmt/format.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/standard_output.h"
#include "cli/stop_request.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"
#include "qi/qi_decoder.h"
#include "qi/qi_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pause between polls of the port when nothing has arrived.
constexpr auto POLL_PAUSE = std::chrono::milliseconds(2);

// Detaches the packet callback (it refers to the run's locals), then stops the tester's stream
// however the run ends, unless the tester is gone.
class CaptureGuard {
public:
    explicit CaptureGuard(Pimlo& tester) : _tester(tester), _stream(tester) {}
    ~CaptureGuard() {
        _tester.quarn_set_updating(false);
        _tester.quarn_set_packet_callback({});
    }
    void tester_gone() { _stream.tester_gone(); }

private:
    Pimlo& _tester;
    StreamGuard _stream;  // destroyed after the body above: the stream stops last
};

// "12.345\tASK\tControl Error\tCE -9", with the checksum and a time-out noted when they apply.
std::string text_line(const qi::DecodedPacket& packet, double t) {
    std::string line = fmt::format("{:.3f}\t{}\t{}\t{}", t, qi::direction_name(packet.direction),
                                   packet.type == qi::PacketType::Empty ? "(empty)" : packet.name(), qi::summary(packet));
    if (packet.checksum == qi::ChecksumState::Bad) line += " [bad checksum]";
    if (packet.timeout_gap_s)
        line += fmt::format(" [time-out: no control error for {:.2f} s]", *packet.timeout_gap_s);
    return line;
}

}  // namespace

int run_qi(const CommandLine& line, const Setting& settings) {
    const auto duration_s = line.number("--duration", 0, 1e9);
    const bool json = line.has_flag("--json");
    const auto tester = open_tester(choose_tester_port(line.value("--port"), settings), settings);

    // Packets are collected inside the codec's read and printed after it.
    std::vector<qi::CapturedPacket> captured;
    CaptureGuard guard(*tester);
    tester->quarn_set_packet_callback([&](const qi::CapturedPacket& p) { captured.push_back(p); });
    tester->quarn_set_updating(true);
    try {
        tester->quarn_start_protocol();
    } catch (const SerialPortError& e) {
        guard.tester_gone();
        throw CliError(Exit::TesterLost, fmt::format("the tester was lost: {}", e.what()));
    }

    const auto end = duration_s ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(*duration_s))
                                : Clock::time_point::max();
    qi::Decoder decoder;
    std::optional<double> origin;
    std::string out;
    while (!StopRequest::raised() && Clock::now() < end) {
        std::optional<std::string> lost;
        try {
            tester->read();
        } catch (const SerialDeviceGone& e) {
            lost = e.what();
        }
        for (const qi::CapturedPacket& p : captured) {
            if (!origin) origin = p.monotonic_s;
            const qi::DecodedPacket packet = decoder.read(p);
            const double t = p.monotonic_s - *origin;
            out += json ? qi::json_line(packet, p.bytes, {t, p.wall_ms}) : text_line(packet, t);
            out += '\n';
        }
        captured.clear();
        if (!out.empty()) {
            if (!write_standard_output(out)) return 0;  // the reader went away
            out.clear();
        }
        if (lost) {
            guard.tester_gone();
            throw CliError(Exit::TesterLost, fmt::format("the tester was lost: {}", *lost));
        }
        std::this_thread::sleep_for(POLL_PAUSE);
    }
    return 0;
}

/*
 * Runs the simulated bootloader on its own plugged port until one image has been received and
 * stored, or the simulator is stopped. A single ppoll loop waits on the pty, on the stop signal's
 * descriptor and on the receiver's next deadline. Incoming bytes go to YmodemReceiver::on_bytes,
 * and every pass also calls on_time. The receiver writes its replies back through the pty and its
 * records into the command log. Once the receiver reports it is finished, the image is stored with
 * the command that entered the bootloader, and the outcome carries the report path.
 */
#include "bootloader_mode.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "logging/log.h"
#include "plugged_port.h"
#include "received_image.h"
#include "stop_signal.h"
#include "ymodem_receiver.h"

namespace sim {
namespace {

// Identity the bootloader port registers with; its values differ from the normal-mode identity, so
// the host sees a different entry after the switch.
const PortEntry BOOTLOADER_IDENTITY{"", "Quarn Bootloader (simulated)", 0x07E7, 0x5A42};

}  // namespace

BootloaderOutcome run_bootloader(const SimOptions& options, PortRegistry& registry, CommandLog& log,
                                 std::uint16_t entered_by) {
    using Clock = YmodemReceiver::Clock;
    PluggedPort port(registry, log, BOOTLOADER_IDENTITY, "bootloader", options.link_dir);
    PtyDevice& device = port.device();
    // A reply that cannot be written is only logged at debug level, and the receiver carries on.
    YmodemReceiver receiver(
        options.stall_after_blocks,
        [&](std::span<const std::uint8_t> bytes) {
            if (device.write(bytes) != PtyDevice::WriteResult::Written) LOG_DEBUG("Bootloader reply not delivered");
        },
        [&](const nlohmann::ordered_json& record) { log.append(record); });
    // The receiver never reads the clock itself: every call here passes Clock::now(), so its
    // deadlines are on the same steady clock as this loop.
    receiver.start(Clock::now());

    while (!receiver.finished()) {
        const auto deadline = receiver.next_deadline();
        pollfd fds[2] = {{device.fd(), POLLIN, 0}, {StopSignal::fd(), POLLIN, 0}};
        timespec ts{};
        if (deadline) {
            // A deadline already passed clamps to zero, so ppoll returns at once. Without a
            // deadline the timeout pointer is null and ppoll blocks until bytes arrive or the stop
            // descriptor fires.
            const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // Splits nanoseconds into the timespec fields, for example 1,250,000,000 ns becomes
            // {1, 250000000}.
            ts = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        const int ready = ::ppoll(fds, 2, deadline ? &ts : nullptr, nullptr);
        // EINTR, such as from a signal arriving mid-wait, is not an error; the stop flag is
        // checked just below.
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        // Stop wins over pending data: nothing is stored and no report is written.
        if (StopSignal::requested()) return {BootloaderOutcome::Kind::Stopped, {}};
        const auto now = Clock::now();
        if (ready > 0 && (fds[0].revents & POLLIN)) receiver.on_bytes(device.read_available(), now);
        // Called on every pass, including after bytes arrived, so receiver timeouts are checked
        // however busy the line is.
        receiver.on_time(now);
    }

    // Let the sender read the last ACK before the restart takes the port away.
    device.wait_drained(std::chrono::milliseconds(500));
    const auto& result = receiver.result();
    const auto report = store_received_image(options.received_dir, result, entered_by);
    // A short image is still stored and reported; the shortfall only produces a warning.
    if (result.announced_size && result.received_bytes < *result.announced_size)
        LOG_WARNING("Image {} is short: {} of {} bytes", result.name, result.received_bytes, *result.announced_size);
    LOG_SUCCESS("Received {} ({} bytes, {} blocks, {} bad); report {}", result.name, result.data.size(), result.blocks,
                result.bad_blocks, report.string());
    log.append({{"mode", "bootloader"}, {"kind", "event"}, {"event", "received"}, {"name", result.name},
                {"size", result.data.size()}, {"report", report.string()}});
    return {BootloaderOutcome::Kind::Received, report};
}

}  // namespace sim

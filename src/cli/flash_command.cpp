#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/flash_progress.h"
#include "cli/stop_request.h"
#include "cli/tester_link.h"
#include "controller/bootloader_api.h"
#include "controller/device_event.h"
#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "controller/tester_identity.h"
#include "firmware/auto_firmware_flasher.h"
#include "firmware/flash_job.h"
#include "vesk_gui/core/setting.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a flashed tester may take to restart and show up in normal mode again.
constexpr auto RETURN_TIMEOUT = std::chrono::seconds(45);
constexpr auto RETURN_POLL = std::chrono::milliseconds(500);
// The texts with which every run ends.
const std::set<std::string> FINAL_TEXTS{source_text(EventCode::FlashSucceeded), source_text(EventCode::FlashFailed)};

// The port the tester is on: --port, else the first tester in normal mode, else the first in
// bootloader mode (a tester left there by an earlier update, flashed without a command).
struct FlashTarget {
    std::string port;
    bool in_bootloader = false;
};

FlashTarget choose_target(const CommandLine& line, const Setting& settings) {
    const auto bootloaders = find_bootloader_devices();
    const auto is_bootloader = [&](const std::string& port) {
        return std::any_of(bootloaders.begin(), bootloaders.end(), [&](const auto& d) { return d.first == port; });
    };
    if (const auto port = line.value("--port")) return {*port, is_bootloader(*port)};
    if (!find_all_devices().empty() || bootloaders.empty()) return {choose_tester_port(std::nullopt, settings), false};
    return {bootloaders.front().first, true};
}

// Waits for the flashed tester to come back in normal mode: by its serial number, asking each
// tester port that is not known to hold another tester; without a number, the one such port.
std::optional<std::string> wait_for_return(TesterIdentity tester, int baudrate) {
    const auto end = Clock::now() + RETURN_TIMEOUT;
    while (Clock::now() < end && !StopRequest::raised()) {
        std::vector<std::string> candidates;
        for (const auto& [port, description] : find_all_devices())
            if (!tester.other_ports.contains(port)) candidates.push_back(port);
        if (tester.serial_number.empty() && candidates.size() == 1) return candidates.front();
        for (const auto& port : tester.serial_number.empty() ? std::vector<std::string>{} : candidates) {
            const auto serial = read_serial_number(port, baudrate);
            if (serial == tester.serial_number) return port;
            if (serial) tester.other_ports.insert(port);  // another tester: never asked again
        }
        std::this_thread::sleep_for(RETURN_POLL);
    }
    return std::nullopt;
}

}  // namespace

int run_flash(const CommandLine& line, const Setting& settings) {
    const std::filesystem::path image = line.arguments.front();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec))
        throw CliError(Exit::Failed, fmt::format("firmware image not found: {}", image.string()));
    if (std::filesystem::file_size(image, ec) == 0 || ec)
        throw CliError(Exit::Failed, fmt::format("firmware image is empty: {}", image.string()));

    const FlashTarget target = choose_target(line, settings);

    std::shared_ptr<Pimlo> tester;
    std::shared_ptr<BootloaderAPI> bootloader;
    std::unique_ptr<Pimlo::FlashLease> lease;
    std::shared_ptr<SerialPort> port;
    std::shared_ptr<QuarnProtocol> codec;
    std::string serial_number;
    if (target.in_bootloader) {
        try {
            bootloader = std::make_shared<BootloaderAPI>(target.port);
        } catch (const std::exception& e) {
            throw CliError(Exit::NoTester, fmt::format("cannot open the tester on {}: {}", target.port, e.what()));
        }
        port = bootloader->serial_port;
    } else {
        tester = open_tester(target.port, settings);
        serial_number = ask_serial_number(*tester).value_or("");
        lease = tester->lend_for_flash();
        port = lease->port();
        codec = lease->codec();
    }
    const TesterIdentity identity = TesterIdentity::of(target.port, serial_number);

    FlashProgress progress(stdout, ::isatty(STDOUT_FILENO) == 1, FINAL_TEXTS);
    bool flashed = false;
    {
        FlashJob job(line.has_flag("--kernel") ? FlashJob::Kind::Kernel : FlashJob::Kind::System, port, codec);
        std::atomic<int> result{-1};
        // No event loop here: the job's signals reach these functors directly on its threads.
        QObject::connect(&job, &FlashJob::progress, [&](int percent) { progress.progress(percent); });
        QObject::connect(&job, &FlashJob::status, [&](const DeviceEvent& status) { progress.status(source_text(status)); });
        QObject::connect(&job, &FlashJob::finished, [&](bool success) { result = success ? 1 : 0; });
        job.start_file_run(image.string());
        // Ctrl-C stops the update the way the application's stop does: the flasher's port closes.
        while (result < 0 && !StopRequest::raised()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (result < 0) job.stop();
        job.wait();
        job.flasher().stop_ui_daemon();  // delivers the texts still queued
        flashed = result == 1;
    }
    progress.finish();

    if (!flashed) {
        std::string message = StopRequest::raised() ? "firmware update stopped"
                                                    : fmt::format("firmware update failed: {}", progress.reason());
        if (const auto bootloaders = find_bootloader_devices(); !bootloaders.empty())
            message += fmt::format("; the tester waits in bootloader mode on {}: run the update again",
                                   bootloaders.front().first);
        throw CliError(Exit::FlashFailed, message);
    }
    progress.status("waiting for the tester to restart in normal mode...");
    lease.reset();
    if (tester) tester->close();
    const auto back = wait_for_return(identity, settings.baudrate);
    if (!back) {
        const auto bootloaders = find_bootloader_devices();
        throw CliError(Exit::FlashFailed, bootloaders.empty()
                                              ? "the image was sent, but the tester did not come back"
                                              : "the image was sent, but the tester stayed in bootloader mode");
    }
    progress.status(fmt::format("the tester is back in normal mode on {}", *back));
    return 0;
}

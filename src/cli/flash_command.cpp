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
#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "firmware/auto_firmware_flasher.h"
#include "firmware/auto_kernel_flasher.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a flashed tester may take to restart and show up in normal mode again.
constexpr auto RETURN_TIMEOUT = std::chrono::seconds(45);
constexpr auto RETURN_POLL = std::chrono::milliseconds(500);
// The texts with which every run ends.
const std::set<std::string> FINAL_TEXTS{"固件烧录成功完成", "固件烧录失败"};

std::set<std::string> normal_ports() {
    std::set<std::string> ports;
    for (const auto& [port, description] : find_all_devices()) ports.insert(port);
    return ports;
}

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

// Waits for a tester in normal mode on a port that did not hold another tester before the update.
std::optional<std::string> wait_for_return(const std::set<std::string>& other_testers) {
    const auto end = Clock::now() + RETURN_TIMEOUT;
    while (Clock::now() < end && !StopRequest::raised()) {
        for (const auto& port : normal_ports())
            if (!other_testers.contains(port)) return port;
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
    std::set<std::string> other_testers = normal_ports();
    other_testers.erase(target.port);

    std::shared_ptr<Pimlo> tester;
    std::shared_ptr<SerialPort> port;
    std::shared_ptr<QuarnProtocol> codec;
    if (target.in_bootloader) {
        try {
            port = std::make_shared<SerialPort>(target.port, AutoFirmwareFlasher::BOOTLOADER_BAUDRATE);
        } catch (const std::exception& e) {
            throw CliError(Exit::NoTester, fmt::format("cannot open the tester on {}: {}", target.port, e.what()));
        }
    } else {
        tester = open_tester(target.port, settings);
        port = tester->_ser;
        codec = tester->quarn_protocol;
        codec->_ser = port;  // the bootloader entry resets and retries through the codec's port
    }

    FlashProgress progress(stdout, ::isatty(STDOUT_FILENO) == 1, FINAL_TEXTS);
    bool flashed = false;
    {
        std::unique_ptr<AutoFirmwareFlasher> flasher;
        if (line.has_flag("--kernel")) flasher = std::make_unique<AutoKernelFlasher>(port, codec);
        else flasher = std::make_unique<AutoFirmwareFlasher>(port, codec);
        flasher->set_progress_callback([&](int percent) { progress.progress(percent); });
        flasher->set_status_callback([&](const std::string& text) { progress.status(text); });

        // Ctrl-C stops the update the way the application's stop does: the flasher's port closes.
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done && !StopRequest::raised()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done) flasher->stop_flash();
        });
        flashed = flasher->_flash_firmware_direct(image.string());
        done = true;
        stopper.join();
        flasher->stop_ui_daemon();  // delivers the texts still queued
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
    const auto back = wait_for_return(other_testers);
    if (!back) {
        const auto bootloaders = find_bootloader_devices();
        throw CliError(Exit::FlashFailed, bootloaders.empty()
                                              ? "the image was sent, but the tester did not come back"
                                              : "the image was sent, but the tester stayed in bootloader mode");
    }
    progress.status(fmt::format("the tester is back in normal mode on {}", *back));
    return 0;
}

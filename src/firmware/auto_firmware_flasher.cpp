/*
 * Runs firmware updates. start_auto_flash hands a five-step run (download, check, bootloader
 * entry, YMODEM transfer, done) to its own thread, and _flash_firmware_direct runs four steps from
 * a local file on the caller's thread. Both claim the run in _begin_run through atomic flags and
 * release it in _complete_flash, which fires the one completion; failures reach it through _fail.
 * Texts and percentages go through the shared FlashReporter, and step state sits under _step_mutex
 * for get_flash_status. The transfer runs on a detached thread that holds shared copies of the
 * image, port and reporter, while the run waits for its outcome under a time-out.
 */
#include "firmware/auto_firmware_flasher.h"

#include <fmt/format.h>

#include <filesystem>
#include <utility>

#include "logging/log.h"
#include "ymodem_update/bin_file.h"
#include "ymodem_update/ymodem.h"

namespace {

// Passed to each pop of the outcome queue; the time-out is checked again between pops.
constexpr double RESULT_POLL_S = 0.02;

// Transfer percentages mapped onto the run's overall range: the automatic run fills 60-95 (only
// rising by at least 1), the direct run 25-100 (never falling).
FlashReporter::ProgressCallback automatic_progress(std::shared_ptr<FlashReporter> reporter) {
    // last starts at -1, so the first valid value is always posted; e.g. p = 50 gives 60 +
    // 50*35/100 = 77, and p = 100 gives 95.
    return [reporter, last = -1](int p) mutable {
        // Out-of-range values are logged and dropped before mapping, so overall stays within
        // 60-95.
        if (p < 0 || p > 100) {
            LOG_WARNING("Ignoring transfer progress {}", p);
            return;
        }
        const int overall = 60 + p * 35 / 100;
        if (overall >= last && overall - last >= 1) {
            reporter->post_progress(overall);
            last = overall;
        }
    };
}

FlashReporter::ProgressCallback direct_progress(std::shared_ptr<FlashReporter> reporter) {
    // Starts at 25, the base that step 2 of the four-step run posts; e.g. p = 50 gives 25 +
    // 50*75/100 = 62.
    return [reporter, last = 25](int p) mutable {
        const int overall = 25 + p * 75 / 100;
        if (overall >= last) {
            reporter->post_progress(overall);
            last = overall;
        }
    };
}

// One outcome of the transfer thread: ("success", result) or ("error", text).
struct TransferOutcome {
    // Set when the transfer threw anything other than the end-of-transfer texts; text then holds
    // the message.
    bool error = false;
    bool result = false;
    std::string text;
};

}  // namespace

AutoFirmwareFlasher::AutoFirmwareFlasher(std::shared_ptr<SerialPort> serial_port,
                                         std::shared_ptr<QuarnProtocol> quarn_protocol, WaitClock clock)
    : serial_port(std::move(serial_port)), quarn_protocol(std::move(quarn_protocol)), _clock(std::move(clock)) {
    // Default opener with 5 s timeouts, in the argument positions that _reopen_port fills with
    // timeout() and write_timeout().
    open_port = [](SerialPort& port, const std::string& name, int baudrate) { port.open(name, baudrate, 5.0, 5.0); };
    // The reporter's queues are thread-safe: the download texts go there on the flash thread, in
    // order with the run's own texts.
    downloader.deliver_on_gui_thread = false;
    downloader.clock = _clock;
    // Download percentages are divided by 5, so 0-100 fills 0-20, the span of step 1 of the
    // five-step run.
    downloader.set_progress_callback([reporter = _reporter](int p) { reporter->post_progress(p / 5); });
    downloader.set_status_callback(
        [reporter = _reporter](const DeviceEvent& status) { reporter->post_status({EventCode::Step, {1, 5, status}}); });
    LOG_INFO("Firmware flasher created in {} mode", this->quarn_protocol ? "normal" : "bootloader");
}

AutoFirmwareFlasher::~AutoFirmwareFlasher() {
    // Detaching first drops every callback, so nothing reaches the owner during teardown.
    _reporter->detach();
    if (_run_active) {
        // Setting _stop and closing the port ends the run's waits, so the join below can finish.
        _stop = true;
        if (_port_open()) serial_port->close();
    }
    if (_flash_thread.joinable()) {
        // Joining from the flash thread itself (the flasher destroyed in its complete callback)
        // would throw std::system_error, so that thread is detached instead.
        if (std::this_thread::get_id() == _flash_thread.get_id()) _flash_thread.detach();
        else _flash_thread.join();
    }
    _reporter->stop_ui_daemon();
}

void AutoFirmwareFlasher::set_progress_callback(ProgressCallback callback) {
    _reporter->set_progress_callback(std::move(callback));
}

void AutoFirmwareFlasher::set_status_callback(StatusCallback callback) {
    _reporter->set_status_callback(std::move(callback));
}

void AutoFirmwareFlasher::set_complete_callback(CompleteCallback callback) {
    _reporter->set_complete_callback(std::move(callback));
}


void AutoFirmwareFlasher::set_debug_callback(DebugCallback callback) { _reporter->set_debug_callback(std::move(callback)); }

void AutoFirmwareFlasher::stop_ui_daemon() { _reporter->stop_ui_daemon(); }

// One lock, so the step name, number and total come from the same update.
FlashStatus AutoFirmwareFlasher::get_flash_status() const {
    std::lock_guard lock(_step_mutex);
    return {_is_flashing.load(), _current_step, _current_step_num, _total_steps};
}

bool AutoFirmwareFlasher::_port_open() const { return serial_port && serial_port->is_open(); }

bool AutoFirmwareFlasher::_begin_run(int total_steps) {
    // stop_flash clears _is_flashing but _run_active stays set, so a new run is refused until the
    // stopped one completes.
    if (_is_flashing || _run_active) {
        _update_status(EventCode::FlashAlreadyRunning);
        return false;
    }
    if (!_port_open()) {
        _update_status(EventCode::PortNotConnected);
        return false;
    }
    // The refusals above post a text but change no flag and fire no completion.
    _is_flashing = true;
    _run_active = true;
    _completed = false;
    _stop = false;
    _reporter->reset_progress();
    // Only a normal-mode run records its port; the empty name makes _reconnect_device_before_retry
    // give up in bootloader mode.
    _normal_port_name = quarn_protocol ? serial_port->port() : std::string();
    std::lock_guard lock(_step_mutex);
    _total_steps = total_steps;
    return true;
}

bool AutoFirmwareFlasher::start_auto_flash(bool force_download) {
    if (!_begin_run(5)) return false;
    // The previous run's thread, already past its completion (or this very thread, when a new run
    // is started from the previous one's complete callback).
    if (_flash_thread.joinable()) {
        // Assigning over a joinable std::thread calls std::terminate, so the old thread is joined,
        // or detached when it is the caller.
        if (std::this_thread::get_id() == _flash_thread.get_id()) _flash_thread.detach();
        else _flash_thread.join();
    }
    _flash_thread = std::thread([this, force_download] { _run_flash_process(force_download); });
    return true;
}

void AutoFirmwareFlasher::_update_step(int number, EventCode name) {
    int total;
    {
        std::lock_guard lock(_step_mutex);
        _current_step_num = number;
        _current_step = source_text(name);
        total = _total_steps;
    }
    // These steps wait for their own sub-progress instead of a base value.
    const bool skip = total == 5 ? (number == 1 || number == 4) : (number == 3 || number == 4);
    // E.g. with five steps, step 3 posts (3-1)*100/5 = 40; with four steps, step 2 posts 25.
    if (!skip) _update_progress((number - 1) * 100 / total);
    _update_status({EventCode::Step, {number, total, DeviceEvent(name)}});
}

// Returns false so that callers can write return _fail(...).
bool AutoFirmwareFlasher::_fail(const DeviceEvent& status) {
    _update_status(status);
    _complete_flash(false);
    return false;
}

void AutoFirmwareFlasher::_run_flash_process(bool force_download) {
    // A stop between steps completes with false and posts no reason of its own.
    try {
        _update_step(1, EventCode::StepDownload);
        if (!downloader.download_firmware(force_download)) return (void)_fail(EventCode::DownloadFailedStep);
        if (_stop_requested()) return _complete_flash(false);

        _update_step(2, EventCode::StepCheck);
        FirmwareInfo info;
        try {
            info = downloader.get_firmware_info();
        } catch (const std::exception& e) {
            LOG_ERROR("Firmware info failed: {}", e.what());
            return (void)_fail(EventCode::CheckFailed);
        }
        if (!info.exists) return (void)_fail(EventCode::ImageMissing);
        _update_status({EventCode::ImageSizeHeld,
                        {fmt::format("{:.2f}", info.size_mb),
                         DeviceEvent(info.memory_mode ? EventCode::HeldInMemory : EventCode::HeldInFile)}});
        // An empty image would leave the tester in its bootloader for nothing.
        if (info.size == 0) return (void)_fail(EventCode::ImageEmpty);
        if (_stop_requested()) return _complete_flash(false);

        _update_step(3, EventCode::StepEnterBootloader);
        if (!_enter_bootloader()) return (void)_fail(EventCode::EnterBootloaderFailed);
        if (_stop_requested()) return _complete_flash(false);

        _update_step(4, EventCode::StepFlash);
        if (!_flash_firmware()) return (void)_fail(EventCode::FlashFailed);

        _update_step(5, EventCode::StepDone);
        // Step 5 already posted 80; this sets the final 100.
        _update_progress(100);
        _update_status(EventCode::FlashSucceeded);
        _complete_flash(true);
    } catch (const std::exception& e) {
        // _complete_flash ignores a second completion if an exception follows one that already
        // happened.
        _fail({EventCode::FlashError, {e.what()}});
    }
}

bool AutoFirmwareFlasher::_flash_firmware_direct(const std::string& firmware_path) {
    // The error_code overloads report failures through ec instead of throwing.
    std::error_code ec;
    if (_is_flashing || _run_active) {
        _update_status(EventCode::FlashAlreadyRunning);
        return false;
    }
    // Every check here comes before _begin_run, so a refusal gives no completion.
    if (firmware_path.empty() || !std::filesystem::is_regular_file(firmware_path, ec)) {
        _update_status(EventCode::ImageMissing);
        return false;
    }
    const auto size = std::filesystem::file_size(firmware_path, ec);
    if (size == 0 || ec) {
        _update_status(EventCode::ImageUnreadable);
        return false;
    }
    // Refused before the tester leaves for its bootloader, where it would be left waiting.
    const std::string name = std::filesystem::path(firmware_path).filename().string();
    // The header packet is built with the file's own name and size; an empty result is refused as
    // HeaderNameUnfit.
    if (_build_initial_packet(name, size).empty()) {
        _update_status({EventCode::HeaderNameUnfit, {name}});
        return false;
    }
    if (!_begin_run(4)) return false;
    try {
        // Runs on the caller's thread; an exception completes the run with false.
        return _run_steps_direct(firmware_path);
    } catch (const std::exception& e) {
        return _fail({EventCode::FlashError, {e.what()}});
    }
}

bool AutoFirmwareFlasher::_run_steps_direct(const std::string& firmware_path) {
    _update_step(1, EventCode::StepCheck);
    // A failed read shows as 0; e.g. 3145728 bytes shows as "3.00".
    const auto size = GetFileSize(firmware_path).value_or(0);
    _update_status({EventCode::ImageSize, {fmt::format("{:.2f}", static_cast<double>(size) / 1048576.0)}});
    if (_stop_requested()) return _complete_flash(false), false;

    _update_step(2, EventCode::StepEnterBootloader);
    if (!_enter_bootloader()) return _fail(EventCode::EnterBootloaderFailed);
    if (_stop_requested()) return _complete_flash(false), false;

    _update_step(3, EventCode::StepFlash);
    if (!_flash_firmware_with_path(firmware_path)) return _fail(EventCode::FlashFailed);

    _update_step(4, EventCode::StepDone);
    _update_status(EventCode::FlashSucceeded);
    _complete_flash(true);
    return true;
}

bool AutoFirmwareFlasher::_flash_firmware() {
    const auto image = downloader.get_firmware_data();
    // The comma operator posts the text and yields false; the caller then fails the run with
    // FlashFailed.
    if (!image) return _update_status(EventCode::ImageUnavailable), false;
    if (image->empty()) return _update_status(EventCode::ImageEmpty), false;
    if (!_port_open()) return _update_status(EventCode::PortClosed), false;
    // Size in KiB with one decimal; e.g. 2048 bytes gives "2.0".
    _update_status({EventCode::FlashStartSize, {fmt::format("{:.1f}", static_cast<double>(image->size()) / 1024.0)}});
    return _transfer(image, HEADER_NAME, automatic_progress(_reporter), flash_timeout_s);
}

bool AutoFirmwareFlasher::_flash_firmware_with_path(const std::string& firmware_path) {
    std::shared_ptr<const Bytes> image;
    std::string name;
    std::error_code ec;
    // A file on disk wins and goes under its own name; otherwise the downloader's memory image
    // goes under HEADER_NAME.
    if (std::filesystem::is_regular_file(firmware_path, ec)) {
        auto data = GetFileDataAll(firmware_path);
        if (data) image = std::make_shared<const Bytes>(std::move(*data));
        name = std::filesystem::path(firmware_path).filename().string();
        _update_status({EventCode::LoadingFile, {name}});
    } else if ((image = downloader.get_firmware_data())) {
        name = HEADER_NAME;
        _update_status(EventCode::UsingMemoryImage);
    } else {
        return _update_status(EventCode::NoImageAnywhere), false;
    }
    if (!image || image->empty()) return _update_status(EventCode::ImageUnreadable), false;
    if (!_port_open()) return _update_status(EventCode::PortClosed), false;
    _update_status({EventCode::FlashStartNamed, {name, fmt::format("{:.1f}", static_cast<double>(image->size()) / 1024.0)}});
    return _transfer(image, name, direct_progress(_reporter), direct_flash_timeout_s);
}

bool AutoFirmwareFlasher::_transfer(std::shared_ptr<const Bytes> image, const std::string& name,
                                    ProgressCallback progress, double timeout) {
    _update_status(EventCode::TransferInit);
    _update_status(EventCode::TransferStart);
    bool ok = false;
    try {
        ok = _ymodem_memory_with_timeout(std::move(image), name, std::move(progress), timeout);
    } catch (const std::system_error& e) {
        return _update_status({EventCode::TransferException, {e.what()}}), false;
    } catch (const std::exception& e) {
        return _update_status({EventCode::FlashError, {e.what()}}), false;
    }
    _update_status(ok ? EventCode::TransferSucceeded : EventCode::TransferFailed);
    return ok;
}

bool AutoFirmwareFlasher::_ymodem_memory_with_timeout(std::shared_ptr<const Bytes> image, const std::string& name,
                                                      ProgressCallback progress, double timeout) {
    // The transfer thread owns what it uses: it may outlive this wait, and even this flasher.
    auto outcome = std::make_shared<BlockingQueue<TransferOutcome>>();
    // Captures by value; the shared pointers keep the image, port and reporter alive after a
    // time-out returns.
    std::thread([outcome, image, name, progress, port = serial_port, reporter = _reporter, clock = _clock] {
        FlashTextView view(reporter);
        try {
            outcome->push({false, YmodemFromMemoryStable(*image, name, *port, view, progress, clock), {}});
        } catch (const std::exception& e) {
            const std::string text = e.what();
            // The tester leaving the bus at the very end of a transfer.
            if (text.find("PermissionError") != std::string::npos || text.find("设备不识别此命令") != std::string::npos)
                outcome->push({false, true, {}});
            else outcome->push({true, false, text});
        }
    }).detach();

    const double start = _clock.now();
    while (_clock.now() - start < timeout) {
        if (auto result = outcome->pop(RESULT_POLL_S)) {
            if (result->error) LOG_ERROR("YMODEM transfer failed: {}", result->text);
            return !result->error && result->result;
        }
    }
    LOG_WARNING("YMODEM transfer still running after its time-out of {} s", timeout);
    try {
        // After the time-out, an open port is closed and the run fails; a port that is already
        // closed counts as a finished transfer.
        if (_port_open()) {
            _update_status({EventCode::TransferTimedOut, {fmt::format("{}", timeout)}});
            serial_port->close();  // makes the running transfer fail
            return false;
        }
        _update_status(EventCode::TransferPortGone);
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Port check after the time-out failed: {}", e.what());
        // Reached only when the port check throws; the automatic run's default of 600 s gives
        // true, the direct run's 300 s gives false.
        if (timeout >= 600) {
            _update_status(EventCode::TransferLongTimeout);
            return true;
        }
        return false;
    }
}

void AutoFirmwareFlasher::_complete_flash(bool success) {
    // exchange returns the old value, so a second call in the same run does nothing.
    if (_completed.exchange(true)) return;  // one completion per run
    // The flags are cleared before the callback so that the callback can start a new run.
    _is_flashing = false;
    _run_active = false;
    // The complete callback may destroy this flasher: keep what the last text needs.
    const auto reporter = _reporter;
    reporter->call_complete(success);
    reporter->call_status_directly(success ? EventCode::FlashSucceeded : EventCode::FlashFailed);
}

void AutoFirmwareFlasher::stop_flash() {
    // Only the first stop of a running flash acts; with nothing flashing it returns at once.
    if (!_is_flashing.exchange(false)) return;
    _stop = true;
    _update_status(EventCode::Stopping);
    try {
        if (_port_open()) serial_port->close();
    } catch (const std::exception& e) {
        LOG_ERROR("Closing the port to stop the flash failed: {}", e.what());
    }
    _update_status(EventCode::Stopped);
}

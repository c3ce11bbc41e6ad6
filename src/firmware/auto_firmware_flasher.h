#pragma once
// One firmware update of the tester, away from the GUI thread: download the image into memory,
// bring the tester into its bootloader and switch the shared port object over to the
// bootloader's port, send the image by YMODEM under a time-out, and report status texts, an
// overall percentage that never decreases, and exactly one completion per run.
//
// Two runs:
//   start_auto_flash()            download, check, bootloader, flash, done (5 steps) on a thread of
//                                 its own; returns at once
//   _flash_firmware_direct(path)  a local image file, no download (4 steps), blocking the caller
//
// Callbacks are never called on the GUI thread: progress and status come from the UI daemon
// thread, the completion (then the final status text, directly) from the thread that ran the
// run. A flasher serves one run; a stop (stop_flash) closes the port, is honoured between
// steps, and the run completes once with false. Destroying a flasher stops a run that is still
// going, waits for its thread, and drops every callback; threads that outlive a time-out keep
// only shared ownership of the port, the image and the reporter.
//
// All waits go through the WaitClock (unit tests run them fast); the port object is the device
// handle's own, so after a run it points at whatever port the flasher left it on.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controller/discovery.h"
#include "controller/quarn_protocol.h"
#include "controller/serial_port.h"
#include "controller/wait_clock.h"
#include "firmware/firmware_downloader.h"
#include "firmware/flash_reporter.h"

struct FlashStatus {
    bool is_flashing = false;
    std::string current_step;
    int current_step_num = 0;
    int total_steps = 5;
};

class AutoFirmwareFlasher {
public:
    using ProgressCallback = FlashReporter::ProgressCallback;
    using StatusCallback = FlashReporter::StatusCallback;
    using CompleteCallback = FlashReporter::CompleteCallback;
    using DebugCallback = FlashReporter::DebugCallback;

    static constexpr int BOOTLOADER_BAUDRATE = 115200;
    static constexpr int NORMAL_BAUDRATE = 921600;
    static constexpr const char* HEADER_NAME = "Quarn_MPP_V2.bin";

    // `quarn_protocol` null: the tester is already in its bootloader (no command is sent).
    AutoFirmwareFlasher(std::shared_ptr<SerialPort> serial_port, std::shared_ptr<QuarnProtocol> quarn_protocol,
                        WaitClock clock = system_wait_clock());
    virtual ~AutoFirmwareFlasher();
    AutoFirmwareFlasher(const AutoFirmwareFlasher&) = delete;
    AutoFirmwareFlasher& operator=(const AutoFirmwareFlasher&) = delete;

    void set_progress_callback(ProgressCallback callback);
    void set_status_callback(StatusCallback callback);
    void set_complete_callback(CompleteCallback callback);
    void set_debug_callback(DebugCallback callback);

    // True when the automatic run started on its own thread; false (with a status text, and no
    // completion) when a run is going or the port is missing or closed.
    bool start_auto_flash(bool force_download = false);
    // The direct run on the calling thread; true on success. Refusals (run going, no such file,
    // an empty file, port closed) give false with a status text and no completion.
    bool _flash_firmware_direct(const std::string& firmware_path);
    void stop_flash();
    FlashStatus get_flash_status() const;
    void stop_ui_daemon();

    // Bootloader entry and port switching.
    virtual bool _enter_bootloader(int max_retries = 3);
    bool _enter_bootloader_attempt();
    bool _reconnect_device_before_retry();
    bool _safe_serial_connect(const std::string& port, int baudrate, EventCode device_type, int max_retries = 3);
    bool _verify_bootloader_stability();

    std::shared_ptr<SerialPort> serial_port;
    std::shared_ptr<QuarnProtocol> quarn_protocol;
    FirmwareDownloader downloader{true};
    // Time-outs of the transfer (automatic and direct runs).
    double flash_timeout_s = 600.0;
    double direct_flash_timeout_s = 300.0;
    // How the port object is opened; replaceable so tests can make an open fail as a busy or
    // timed-out port does on other systems.
    std::function<void(SerialPort&, const std::string& port, int baudrate)> open_port;

protected:
    void _update_status(const DeviceEvent& status) { _reporter->post_status(status); }
    void _update_progress(int percent) { _reporter->post_progress(percent); }
    void _update_step(int number, EventCode name);
    void _sleep(double seconds) const { _clock.sleep(seconds); }
    bool _stop_requested() const { return _stop.load(); }
    bool _port_open() const;

    // Bootloader ports are told apart by when they appeared: those listed when the entry began
    // belong to other testers.
    void _note_bootloader_ports();
    std::vector<std::string> _new_bootloader_ports() const;
    // This tester's bootloader port before any command is sent: the held port in bootloader
    // mode, else the one new bootloader port (several: ambiguous, none taken).
    std::optional<std::string> _own_existing_bootloader();
    // Waits (at most 8 s, polling every 0.3 s) for the one bootloader port that appeared since the
    // entry began; no value on time-out, or when several appeared (then ambiguous).
    std::optional<std::string> _detect_bootloader_port();
    void _report_ambiguous_bootloader();
    bool _ambiguous_bootloader = false;
    // Re-opens on a bootloader port that appeared and drains it.
    bool _switch_to_new_bootloader(const std::string& port);

private:
    bool _begin_run(int total_steps);
    void _run_flash_process(bool force_download);
    bool _run_steps_direct(const std::string& firmware_path);
    bool _flash_firmware();
    bool _flash_firmware_with_path(const std::string& firmware_path);
    bool _transfer(std::shared_ptr<const Bytes> image, const std::string& name, ProgressCallback progress,
                   double timeout);
    bool _ymodem_memory_with_timeout(std::shared_ptr<const Bytes> image, const std::string& name,
                                     ProgressCallback progress, double timeout);
    bool _fail(const DeviceEvent& status);
    void _complete_flash(bool success);

    std::shared_ptr<FlashReporter> _reporter = std::make_shared<FlashReporter>();
    WaitClock _clock;
    std::atomic<bool> _is_flashing{false};
    std::atomic<bool> _run_active{false};
    std::atomic<bool> _completed{false};
    std::atomic<bool> _stop{false};
    mutable std::mutex _step_mutex;
    std::string _current_step;
    int _current_step_num = 0;
    int _total_steps = 5;
    std::thread _flash_thread;
    // The normal-mode port the run began on (empty in bootloader mode): a retry re-opens it.
    std::string _normal_port_name;
    std::set<std::string> _bootloader_ports_before;
};

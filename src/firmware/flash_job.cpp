#include "firmware/flash_job.h"

#include "firmware/auto_firmware_flasher.h"
#include "firmware/auto_kernel_flasher.h"
#include "logging/log.h"

namespace {

std::unique_ptr<AutoFirmwareFlasher> make_flasher(FlashJob::Kind kind, std::shared_ptr<SerialPort> port,
                                                  std::shared_ptr<QuarnProtocol> codec, WaitClock clock) {
    if (kind == FlashJob::Kind::Kernel)
        return std::make_unique<AutoKernelFlasher>(std::move(port), std::move(codec), std::move(clock));
    return std::make_unique<AutoFirmwareFlasher>(std::move(port), std::move(codec), std::move(clock));
}

}  // namespace

FlashJob::FlashJob(Kind kind, std::shared_ptr<SerialPort> port, std::shared_ptr<QuarnProtocol> codec, QObject* parent,
                   WaitClock clock)
    : QObject(parent), _flasher(make_flasher(kind, std::move(port), std::move(codec), std::move(clock))) {
    // These run on the flasher's threads, all of which end before the flasher (and the job) does.
    _flasher->set_progress_callback([this](int percent) { emit progress(percent); });
    _flasher->set_status_callback([this](const DeviceEvent& event) { emit status(event); });
    _flasher->set_complete_callback([this](bool success) { emit finished(success); });
    _flasher->set_debug_callback([this] { emit diagnostics_wanted(); });
}

FlashJob::~FlashJob() {
    stop();
    wait();
    // The flasher's destructor joins its run and delivery threads.
    _flasher.reset();
}

bool FlashJob::start_download_run() { return _flasher->start_auto_flash(false); }

void FlashJob::start_file_run(const std::string& path) {
    if (running() || _file_run.joinable()) {
        LOG_WARNING("A flash is already running; {} not started", path);
        return;
    }
    _file_run = std::thread([this, path] {
        // A refusal gives no completion of the flasher's own: the job still ends once.
        if (!_flasher->_flash_firmware_direct(path) && !_flasher->get_flash_status().is_flashing &&
            _flasher->get_flash_status().current_step_num == 0)
            emit finished(false);
    });
}

void FlashJob::stop() { _flasher->stop_flash(); }

bool FlashJob::running() const { return _flasher->get_flash_status().is_flashing; }

void FlashJob::wait() {
    if (_file_run.joinable()) _file_run.join();
}

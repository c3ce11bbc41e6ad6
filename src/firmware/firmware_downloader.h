#pragma once
// Fetches a firmware image from the update server over HTTP(S), keeps it in memory and, unless
// memory-only, saves it as a local file (through a temporary file and a rename). Retries a failed
// download, classifies failures into short texts for the user, and reports progress percentages
// and status events through two optional callbacks.
//
// download_firmware() blocks the calling thread (its own local event loop drives Qt Network), so
// it works on the GUI thread and on any worker thread alike. A body shorter or longer than its
// Content-Length is a failed attempt: a cut connection never yields an image.
//
// Callback delivery: on the GUI thread they are called directly; from another thread they are
// posted to the GUI thread's event loop, unless `deliver_on_gui_thread` is false (callers whose
// callbacks are thread-safe, like the flashers' queues, take them on the downloading thread, in
// order with their own texts). A posted call whose downloader is gone is dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/device_event.h"
#include "controller/serial_port.h"
#include "controller/wait_clock.h"

struct FirmwareInfo {
    bool exists = false;
    std::uint64_t size = 0;
    std::string path;  // the local path, or "内存中" for an image held in memory
    double size_mb = 0.0;
    bool memory_mode = false;
};

class FirmwareDownloader {
public:
    using ProgressCallback = std::function<void(int percent)>;
    using StatusCallback = std::function<void(const DeviceEvent& status)>;

    static constexpr std::size_t CHUNK_SIZE = 8192;
    static constexpr int MAX_READ_TIMEOUTS = 5;
    // The tester's images are well under a megabyte: a body beyond this is not an image, and is
    // refused from its Content-Length before reading and again while reading one without it.
    static constexpr std::uint64_t MAX_IMAGE_SIZE = 32ULL * 1024 * 1024;

    explicit FirmwareDownloader(bool memory_only = false);
    ~FirmwareDownloader();
    FirmwareDownloader(const FirmwareDownloader&) = delete;
    FirmwareDownloader& operator=(const FirmwareDownloader&) = delete;

    void set_progress_callback(ProgressCallback callback);
    void set_status_callback(StatusCallback callback);

    // True when an image is available afterwards. Never throws.
    bool download_firmware(bool force_download = false, int max_retries = 3);

    std::string get_firmware_path() const { return local_firmware_path; }
    // The last image downloaded, shared (a transfer may keep it after the downloader is gone).
    std::shared_ptr<const Bytes> get_firmware_data() const { return firmware_data; }
    bool is_firmware_available() const;
    FirmwareInfo get_firmware_info() const;

    std::string firmware_url;
    std::string local_firmware_path = "./Quarn_MPP_V2.bin";
    bool memory_only;
    std::shared_ptr<const Bytes> firmware_data;
    bool deliver_on_gui_thread = true;

    // Time-outs and the pause between attempts (the product's values; tests shorten them).
    double connect_timeout_s = 15.0;
    double read_timeout_s = 8.0;
    double retry_pause_s = 3.0;
    // One attempt's whole body must arrive within this, however slowly a server keeps it trickling.
    double attempt_deadline_s = 300.0;
    std::uint64_t max_image_size = MAX_IMAGE_SIZE;
    WaitClock clock = system_wait_clock();

private:
    class Attempt;

    // true: an image is there; false: try again at once; throws DownloadFailure: pause, then retry.
    bool _attempt(bool force_download);
    void _post_status(const DeviceEvent& status);
    void _post_progress(int percent);
    void _deliver(std::function<void()> call);

    ProgressCallback _progress_callback;
    StatusCallback _status_callback;
    std::optional<int> _last_reported_percent;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

/*
 * Downloads a firmware image over HTTP with Qt Network, blocking the caller while a local event
 * loop drives the transfer, then keeps the image in memory or also writes it to a file.
 * download_firmware runs up to max_retries attempts. Each attempt goes through _attempt, which may
 * return early with an image already present, or else lets an Attempt object perform one GET: it
 * waits for headers, checks the status and Content-Length, then reads the body under a size cap,
 * an overall deadline and a limit on quiet waits. Failures travel as DownloadFailure and are
 * turned into a user-facing DeviceEvent only in the retry loop. Every status and progress report
 * passes through _deliver, which calls the callback directly or queues it to the application
 * thread, guarded by the shared _alive flag.
 */
#include "firmware/firmware_downloader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "firmware/update_server.h"
#include "logging/log.h"
#include "storage/replace_file.h"

namespace {

// With a known length, a text status is posted every 204800 bytes, which is every 25 chunks of
// 8192; percentages are posted separately whenever they change.
constexpr std::uint64_t PROGRESS_TEXT_STEP = 204800;
// Checks happen only at 8192-byte boundaries and on the final size, and 512000 is not a multiple
// of 8192, so away from a final size the first match is at 1,024,000 bytes and every 1,024,000
// after that.
constexpr std::uint64_t UNKNOWN_SIZE_TEXT_STEP = 512000;
// A Content-Length above this is not believed enough to reserve memory for it up front.
constexpr std::uint64_t MAX_RESERVE = 512ULL * 1024 * 1024;
// Caps Qt's internal read buffer at 1 MiB, applied to the reply in fetch.
constexpr qint64 READ_BUFFER_SIZE = 1024 * 1024;

// Casting to unsigned char keeps tolower defined for bytes above 127; the result is used for
// case-insensitive searches of error text.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// A failed attempt; `status()` is the classified status the user sees.
class DownloadFailure : public std::runtime_error {
public:
    // Selects how status() classifies the failure: Http by status code, Network by the reason
    // text, Other by the what() message.
    enum class Kind { Http, Network, Other };
    DownloadFailure(Kind kind, const std::string& what, int code = 0, std::string reason = {})
        : std::runtime_error(what), _kind(kind), _code(code), _reason(std::move(reason)) {}

    DeviceEvent status() const {
        switch (_kind) {
            case Kind::Http: {
                EventCode code = EventCode::HttpError;
                // Example: 404 and 403 both map to not-found, 503 maps to server, and 400 falls
                // back to the generic HttpError.
                if (_code == 404 || _code == 403) code = EventCode::HttpErrorNotFound;
                else if (_code >= 500) code = EventCode::HttpErrorServer;
                return {code, {_code, _reason}};
            }
            case Kind::Network: {
                const std::string r = lower(_reason);
                EventCode code = EventCode::NetworkError;
                // Timeout wording is checked before the DNS words, so a reason that contains both
                // classifies as a timeout.
                if (contains(r, "timeout") || contains(r, "timed out")) code = EventCode::NetworkErrorTimeout;
                else if (contains(r, "name resolution") || contains(r, "nodename") || contains(r, "not found"))
                    code = EventCode::NetworkErrorDns;
                else if (contains(r, "connection refused")) code = EventCode::NetworkErrorRefused;
                return {code, {_reason}};
            }
            case Kind::Other:
                break;
        }
        // Example: "download timeout: not complete after 300 s" and "Too many socket timeouts: 5"
        // both contain "timeout" and map to DownloadFailedTimeout, while "firmware image too
        // large…" maps to plain DownloadFailed.
        const std::string e = lower(what());
        EventCode code = EventCode::DownloadFailed;
        if (contains(e, "memory")) code = EventCode::DownloadFailedMemory;
        else if (contains(e, "timeout")) code = EventCode::DownloadFailedTimeout;
        return {code, {what()}};
    }

private:
    Kind _kind;
    int _code;
    std::string _reason;
};

// Qt's error string is both the message and the reason, so status() classifies the failure from
// the same text the log shows.
DownloadFailure network_failure(QNetworkReply* reply) {
    const std::string reason = reply->errorString().toStdString();
    return {DownloadFailure::Kind::Network, reason, 0, reason};
}

// Gives the lowercase hex digest of the whole body, used only in the log line written after a
// successful fetch.
std::string sha256_hex(const Bytes& data) {
    return QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Runs a local event loop until the reply has news (headers, data, its end) or `seconds` pass.
class ReplyWaiter {
public:
    // The timer and all three reply signals quit the same loop, so wait() returns on whichever
    // comes first.
    explicit ReplyWaiter(QNetworkReply* reply) {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, &_loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &_loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::readyRead, &_loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &_loop, &QEventLoop::quit);
    }
    // False when the time ran out first.
    bool wait(double seconds) {
        // Truncates to whole milliseconds, e.g. 8.0 s becomes 8000 ms. Each call restarts the
        // single-shot timer.
        _timer.start(static_cast<int>(seconds * 1000));
        _loop.exec(QEventLoop::ExcludeUserInputEvents);
        // If the timer is still running, a reply signal ended the loop; if the timer fired, it has
        // already stopped.
        const bool news = _timer.isActive();
        _timer.stop();
        return news;
    }

private:
    QEventLoop _loop;
    QTimer _timer;
};

}  // namespace

// One GET of the image into memory.
class FirmwareDownloader::Attempt {
public:
    explicit Attempt(FirmwareDownloader& owner) : _owner(owner) {}

    // The body, or no value when memory ran out; throws DownloadFailure.
    std::optional<Bytes> fetch() {
        // Qt Network and the local event loop need the application object of the process.
        if (!QCoreApplication::instance())
            throw DownloadFailure(DownloadFailure::Kind::Other, "no QCoreApplication: Qt Network cannot run");
        // The manager lives on this stack frame. The reply is declared after it, so the reply is
        // destroyed first when fetch returns or throws.
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(QString::fromStdString(_owner.firmware_url))};
        request.setHeader(QNetworkRequest::UserAgentHeader, FIRMWARE_USER_AGENT);
        // Byte counts must be those of the image itself.
        request.setRawHeader("Accept-Encoding", "identity");
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // Qt would otherwise buffer the whole body beside our own copy of it.
        reply->setReadBufferSize(READ_BUFFER_SIZE);
        ReplyWaiter waiter(reply.get());
        try {
            // Failures in the connect phase post DownloadConnectFailed here and are then rethrown,
            // so the retry loop still posts its classified status as well.
            await_headers(reply.get(), waiter);
        } catch (const DownloadFailure& failure) {
            _owner._post_status({EventCode::DownloadConnectFailed, {failure.what()}});
            throw;
        }

        // Zero covers both a missing header and a stated zero; both take the unknown-size path.
        const auto length = content_length(reply.get());
        // An announced size over the cap is refused before any body byte is read.
        if (length > _owner.max_image_size) {
            reply->abort();
            throw too_large(length);
        }
        if (length == 0) _owner._post_status(EventCode::DownloadStartUnknownSize);
        else _owner._post_status({EventCode::ImageSize, {fmt::format("{:.2f}", static_cast<double>(length) / 1024 / 1024)}});
        _owner._post_status(EventCode::DownloadToMemory);
        return read_body(reply.get(), waiter, length);
    }

private:
    // Every wake restarts the timer, so connect_timeout_s limits each quiet gap rather than the
    // whole wait for headers. The loop ends when the reply finishes, when a status code appears,
    // or after one full gap with no news.
    void await_headers(QNetworkReply* reply, ReplyWaiter& waiter) {
        bool in_time = true;
        while (in_time && !reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            in_time = waiter.wait(_owner.connect_timeout_s);
        if (!in_time) {
            reply->abort();
            throw DownloadFailure(DownloadFailure::Kind::Network,
                                  fmt::format("Connection to {} timed out", _owner.firmware_url), 0,
                                  fmt::format("connect timeout after {} s", _owner.connect_timeout_s));
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Codes of 400 and above become Http failures; lower codes go on to the body.
        if (status.isValid() && status.toInt() >= 400) {
            const int code = status.toInt();
            const std::string reason =
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
            throw DownloadFailure(DownloadFailure::Kind::Http,
                                  fmt::format("{} Error: {} for url: {}", code, reason, _owner.firmware_url), code,
                                  reason);
        }
        // Once headers came, a broken connection is a body failure (told by read_body).
        if (!status.isValid() && reply->error() != QNetworkReply::NoError) throw network_failure(reply);
    }

    static std::uint64_t content_length(QNetworkReply* reply) {
        const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
        return header.isValid() ? header.toULongLong() : 0;
    }

    DownloadFailure too_large(std::uint64_t size) const {
        return {DownloadFailure::Kind::Other,
                fmt::format("firmware image too large: {} bytes, at most {} accepted", size, _owner.max_image_size)};
    }

    std::optional<Bytes> read_body(QNetworkReply* reply, ReplyWaiter& waiter, std::uint64_t length) {
        Bytes body;
        // Counts consecutive full-length quiet waits; it resets to 0 whenever bytes arrive.
        int timeouts = 0;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<long long>(_owner.attempt_deadline_s * 1000));
        try {
            // The reservation is capped at MAX_RESERVE; a bad_alloc from it is caught below like
            // one from reading.
            if (length > 0) body.reserve(std::min(length, MAX_RESERVE));
            for (;;) {
                while (reply->bytesAvailable() > 0) {
                    append_available(reply, body, length);
                    timeouts = 0;
                }
                if (reply->isFinished()) {
                    // append_available reports only whole 8192-byte boundaries, so a final partial
                    // chunk is reported once here. Example: for a 20000-byte body, 8192 and 16384
                    // were reported while reading and 20000 is reported here.
                    if (body.size() % CHUNK_SIZE != 0) report_received(body.size(), length);
                    break;
                }
                const double left =
                    std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0) {
                    reply->abort();
                    throw DownloadFailure(DownloadFailure::Kind::Other,
                                          fmt::format("download timeout: not complete after {} s", _owner.attempt_deadline_s));
                }
                // Example: with 3 s left before the deadline and read_timeout_s at 8, this waits
                // only 3 s.
                const double slice = std::min(_owner.read_timeout_s, left);
                if (waiter.wait(slice)) continue;
                // A wait cut short by the deadline is not the server stalling: the deadline ends it.
                if (slice < _owner.read_timeout_s) continue;
                // Example: with read_timeout_s 8 and MAX_READ_TIMEOUTS 5, five quiet 8 s waits in
                // a row (40 s) end the attempt.
                ++timeouts;
                _owner._post_status({EventCode::DownloadReadTimeout, {timeouts}});
                if (timeouts >= MAX_READ_TIMEOUTS) {
                    _owner._post_status(EventCode::DownloadTooManyTimeouts);
                    reply->abort();
                    throw DownloadFailure(DownloadFailure::Kind::Other,
                                          fmt::format("Too many socket timeouts: {}", timeouts));
                }
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory returns no value instead of throwing. download_firmware then
            // starts its next attempt at once, with no failure status and no pause.
            reply->abort();
            _owner._post_status(EventCode::DownloadOutOfMemory);
            return std::nullopt;
        }
        // Applies only when a length was announced. With an unknown size, a cut connection is
        // caught by the error check below.
        if (length > 0 && body.size() != length) {
            // A cut connection (or a server that sends more than it announced) never yields an image.
            throw DownloadFailure(DownloadFailure::Kind::Other,
                                  fmt::format("incomplete download: received {} of {} bytes", body.size(), length));
        }
        if (reply->error() != QNetworkReply::NoError) {
            const DownloadFailure failure = network_failure(reply);
            _owner._post_status({EventCode::DownloadReadError, {failure.what()}});
            throw failure;
        }
        return body;
    }

    // Takes all that Qt holds: with a bounded read buffer, Qt may hold back the rest of the body until
    // everything delivered so far is read, so waiting for a full chunk can stall for good. Progress is
    // still reported at every 8192-byte boundary, as if the body were read chunk by chunk.
    void append_available(QNetworkReply* reply, Bytes& body, std::uint64_t length) {
        // The buffer grows by everything Qt holds, the read fills that tail, and the buffer then
        // shrinks to the bytes actually read; a negative read result counts as 0.
        const std::size_t before = body.size();
        // Measured before the abort, which discards what Qt holds.
        const std::uint64_t offered = before + static_cast<std::uint64_t>(reply->bytesAvailable());
        // Example: with the cap at 32 MiB, 32 MiB − 100 bytes already held and 1000 bytes offered,
        // the total exceeds the cap and the reply is aborted.
        if (offered > _owner.max_image_size) {
            reply->abort();
            throw too_large(offered);
        }
        body.resize(before + static_cast<std::size_t>(reply->bytesAvailable()));
        const qint64 got = reply->read(body.data() + before, static_cast<qint64>(body.size() - before));
        body.resize(before + static_cast<std::size_t>(std::max<qint64>(got, 0)));
        // Reports each chunk boundary crossed by this read. Example: with before=5000 and a new
        // size of 20000, it reports 8192 and 16384. With before=8192, the first boundary checked
        // is 16384, so no boundary is reported twice.
        for (std::size_t end = (before / CHUNK_SIZE + 1) * CHUNK_SIZE; end <= body.size(); end += CHUNK_SIZE)
            report_received(end, length);
    }

    void report_received(std::uint64_t received, std::uint64_t length) {
        if (length > 0) {
            // Example: 16384 of 20000 bytes gives 81. The optional starts empty, so the first
            // percentage is always posted.
            const int percent = static_cast<int>(received * 100 / length);
            if (_owner._last_reported_percent != percent) {
                _owner._last_reported_percent = percent;
                _owner._post_progress(percent);
            }
            if (received % PROGRESS_TEXT_STEP == 0) _owner._post_status({EventCode::DownloadProgress, {percent}});
        } else if (received % UNKNOWN_SIZE_TEXT_STEP == 0) {
            _owner._post_status({EventCode::DownloadedKib, {received / 1024}});
        }
    }

    FirmwareDownloader& _owner;
};

FirmwareDownloader::FirmwareDownloader(bool memory_only) : firmware_url(system_image_url()), memory_only(memory_only) {}

// Queued deliveries hold their own copy of this shared flag, so they see false and do nothing
// after the downloader is gone.
FirmwareDownloader::~FirmwareDownloader() { *_alive = false; }

void FirmwareDownloader::set_progress_callback(ProgressCallback callback) { _progress_callback = std::move(callback); }

void FirmwareDownloader::set_status_callback(StatusCallback callback) { _status_callback = std::move(callback); }

bool FirmwareDownloader::download_firmware(bool force_download, int max_retries) {
    // A max_retries of 0 or less returns false without trying.
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        if (attempt > 1) _post_status({EventCode::DownloadAttempt, {attempt}});
        // The failure is copied out of the handler so that posting it and the pause run after the
        // catch block has ended.
        std::optional<DownloadFailure> failure;
        try {
            if (_attempt(force_download)) return true;
            // A false result comes only from running out of memory. It skips the pause, and on the
            // last attempt the loop ends and returns false without posting DownloadGaveUp.
            continue;
        } catch (const DownloadFailure& f) {
            failure = f;
        } catch (const std::exception& e) {
            // Any other exception becomes an Other failure, so status() classifies it by its
            // message.
            failure = DownloadFailure(DownloadFailure::Kind::Other, e.what());
        }
        _post_status(failure->status());
        if (attempt == max_retries) {
            _post_status(EventCode::DownloadGaveUp);
            return false;
        }
        _post_status(EventCode::DownloadRetrySoon);
        // The wait goes through the injectable clock, so it can be replaced without changing this
        // loop.
        clock.sleep(retry_pause_s);
    }
    return false;
}

bool FirmwareDownloader::_attempt(bool force_download) {
    std::error_code ec;
    // The error_code overload makes a failed existence check count as "no file" instead of
    // throwing.
    if (!memory_only && !force_download && std::filesystem::exists(local_firmware_path, ec)) {
        _post_status(EventCode::DownloadLocalFileExists);
        return true;
    }
    if (memory_only && firmware_data && !force_download) {
        _post_status(EventCode::DownloadAlreadyInMemory);
        return true;
    }
    _post_status(EventCode::DownloadStart);
    auto body = Attempt(*this).fetch();
    if (!body) return false;
    LOG_INFO("Firmware image {}: {} bytes, SHA-256 {}", firmware_url, body->size(), sha256_hex(*body));
    // Replaces the shared pointer; holders of the previous image keep their own copy alive.
    firmware_data = std::make_shared<const Bytes>(std::move(*body));
    if (memory_only) {
        _post_status(EventCode::DownloadDoneInMemory);
        return true;
    }
    _post_status(EventCode::DownloadSaving);
    try {
        replace_file_contents(local_firmware_path, *firmware_data);
    } catch (const std::exception& e) {
        // A failed write becomes a DownloadFailure, so it is classified, paused after and retried
        // like a network failure.
        throw DownloadFailure(DownloadFailure::Kind::Other, e.what());
    }
    _post_status(EventCode::DownloadDone);
    return true;
}

bool FirmwareDownloader::is_firmware_available() const {
    // In file mode, either an image held in memory or an existing file counts as available.
    if (memory_only) return firmware_data != nullptr;
    std::error_code ec;
    return firmware_data != nullptr || std::filesystem::exists(local_firmware_path, ec);
}

FirmwareInfo FirmwareDownloader::get_firmware_info() const {
    FirmwareInfo info;
    if (memory_only && firmware_data) {
        info.exists = true;
        info.size = firmware_data->size();
        info.path = "内存中";
        info.memory_mode = true;
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(local_firmware_path, ec);
        // Any error reading the file size returns a default FirmwareInfo with exists false. This
        // includes file mode with an image held only in memory.
        if (ec) return {};
        info.exists = true;
        info.size = size;
        info.path = local_firmware_path;
    }
    // Example: 1,048,576 bytes gives 1.0.
    info.size_mb = static_cast<double>(info.size) / 1024 / 1024;
    return info;
}

void FirmwareDownloader::_post_status(const DeviceEvent& status) {
    LOG_INFO("{}", source_text(status));
    // The callback is copied into the call, so a later set_status_callback does not change calls
    // already queued.
    if (_status_callback) _deliver([callback = _status_callback, status] { callback(status); });
}

void FirmwareDownloader::_post_progress(int percent) {
    LOG_DEBUG("Firmware download progress: {}%", percent);
    if (!_progress_callback) {
        LOG_WARNING("Firmware download progress {}% has no receiver", percent);
        return;
    }
    _deliver([callback = _progress_callback, percent] { callback(percent); });
}

void FirmwareDownloader::_deliver(std::function<void()> call) {
    // An exception thrown by a callback is logged and stops there, so it never reaches the
    // download loop.
    auto guarded = [call = std::move(call)] {
        try {
            call();
        } catch (const std::exception& e) {
            LOG_ERROR("Firmware download callback failed: {}", e.what());
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    // The call runs directly when delivery to the GUI thread is off, when there is no application
    // object, or when the caller is already on the application's thread; otherwise it is queued to
    // that thread.
    if (!deliver_on_gui_thread || !app || QThread::currentThread() == app->thread()) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, [alive = _alive, guarded = std::move(guarded)] {
        if (*alive) guarded();
    }, Qt::QueuedConnection);
}

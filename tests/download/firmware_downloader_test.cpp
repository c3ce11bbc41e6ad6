// The firmware downloader against a real HTTP server on loopback: progress and status texts, skip
// rules, retries with their pauses, failure classification, truncated bodies, stalls, and the
// delivery of callbacks to the GUI thread.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "firmware/firmware_downloader.h"
#include "firmware/update_server.h"
#include "support/event_loop.h"
#include "support/fast_clock.h"
#include "support/http_test_server.h"
#include "support/loopback_http_server.h"
#include "support/log_capture.h"

namespace {

// Builds a deterministic image whose bytes vary with position: i=1 gives 7, and i=251 gives (1757
// + 1) % 256 = 222. The received copy is compared with it byte for byte.
std::string image_of(std::size_t size) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return image;
}

// Reads the whole file in binary. A missing file gives an empty string, which then fails the
// comparison with the image.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the texts that start with `prefix`, in their original order. `rfind(prefix, 0)` only tests
// position 0, so it acts as a starts-with check.
std::vector<std::string> with_prefix(const std::vector<std::string>& texts, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& t : texts)
        if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
}

// Why a single failed attempt failed (its last text but one), once the final text and the lack
// of an image are checked.
std::string failure_reason(const std::vector<std::string>& statuses, const FirmwareDownloader& d) {
    EXPECT_FALSE(d.get_firmware_data()) << "no image from a failed attempt";
    // The empty string is returned after the recorded failure, so the caller's comparison also
    // fails rather than reading out of range.
    if (statuses.size() < 2) {
        ADD_FAILURE() << "fewer than two texts";
        return {};
    }
    EXPECT_EQ(statuses.back(), "固件下载失败：网络连接异常，请检查网络连接");
    // The last text is the fixed final failure text, so the attempt's own reason is the one before
    // it.
    return statuses[statuses.size() - 2];
}

class Download : public testing::Test {
protected:
    void SetUp() override {
        // The directory name includes the process id, so test binaries running at the same time do
        // not share it. Anything left there by an earlier run with the same id is removed first.
        dir = std::filesystem::temp_directory_path() / ("quarn-download-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A downloader of `path` on the test server that records what it reports.
    std::unique_ptr<FirmwareDownloader> downloader(const std::string& path, bool memory_only = true) {
        auto d = std::make_unique<FirmwareDownloader>(memory_only);
        d->firmware_url = server.url(path);
        d->local_firmware_path = (dir / "Quarn_MPP_V2.bin").string();
        // The downloader's pauses go through the test clock, whose `sleeps()` the retry test
        // compares exactly.
        d->clock = clock.clock();
        // Every status event is stored as its text, so the tests compare whole sequences.
        d->set_status_callback([this](const DeviceEvent& status) { statuses.push_back(source_text(status)); });
        d->set_progress_callback([this](int p) { percents.push_back(p); });
        return d;
    }

    HttpTestServer server;
    FastClock clock{1000.0};
    std::filesystem::path dir;
    // Texts and percentages accumulate over every call of the fixture. Tests that download more
    // than once clear them in between.
    std::vector<std::string> statuses;
    std::vector<int> percents;
};

}  // namespace

TEST_F(Download, KnownLengthReportsEveryPercentOnceAndTextsAtTheirByteCounts) {
    const std::string image = image_of(1048576);
    server.route("/fw.bin", {.body = image});
    auto d = downloader("/fw.bin");
    LogCapture log;

    // The expected texts are consistent with one progress text every 204800 bytes, with a
    // truncated percentage. For example, 204800 / 1048576 = 19.5% shows as 19, and 1024000 gives
    // 97.
    ASSERT_TRUE(d->download_firmware());
    ASSERT_TRUE(d->get_firmware_data());
    EXPECT_EQ(*d->get_firmware_data(), image);
    std::vector<int> all(101);
    for (int i = 0; i <= 100; ++i) all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(percents, all);
    // The size text turns 1048576 bytes into "1.00 MB".
    EXPECT_EQ(statuses, (std::vector<std::string>{"开始下载固件...", "固件文件大小: 1.00 MB", "正在下载到内存缓存...",
                                                  "下载进度: 19%", "下载进度: 39%", "下载进度: 58%", "下载进度: 78%",
                                                  "下载进度: 97%", "固件下载完成（保存在内存中）"}));
    // The whole body arrives through a single request, which is also where the user agent is
    // checked.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].user_agent, "Pimlo-Controller/1.0");
    // Size and digest are logged so that the user can check the image.
    const std::string sha = QCryptographicHash::hash(QByteArray::fromStdString(image), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_TRUE(log.contains("1048576 bytes, SHA-256 " + sha));
}

TEST_F(Download, UnknownLengthReportsKilobytesOnly) {
    // Without a Content-Length header no percentage can be computed, so none is reported. The
    // single kilobyte text fits the same spacing: 1024000 bytes is 1000 KB, and the next step,
    // 2048000, is past 1100000.
    server.route("/fw.bin", {.body = image_of(1100000), .content_length = false});
    auto d = downloader("/fw.bin");
    ASSERT_TRUE(d->download_firmware());
    EXPECT_EQ(d->get_firmware_data()->size(), 1100000u);
    EXPECT_TRUE(percents.empty());
    EXPECT_EQ(statuses, (std::vector<std::string>{"开始下载固件...", "开始下载固件（未知大小）...", "正在下载到内存缓存...",
                                                  "已下载: 1000 KB", "固件下载完成（保存在内存中）"}));
}

// The default call makes three attempts. The pause comes only between attempts, so there are two
// pauses and none after the last one.
TEST_F(Download, NotFoundThreeTimesPausesTwiceAndFails) {
    auto d = downloader("/missing.bin");
    EXPECT_FALSE(d->download_firmware());
    const std::string connect_failed = "连接失败: 404 Error: Not Found for url: " + server.url("/missing.bin");
    const std::string http = "HTTP错误: 404 - Not Found (固件文件不存在或无权访问)";
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "开始下载固件...", connect_failed, http, "下载失败，3秒后重试...",
                            "第2次尝试下载固件...", "开始下载固件...", connect_failed, http, "下载失败，3秒后重试...",
                            "第3次尝试下载固件...", "开始下载固件...", connect_failed, http,
                            "固件下载失败：网络连接异常，请检查网络连接"}));
    // The pauses are recorded by the test clock rather than waited out, so both are checked at
    // exactly 3.0 s.
    EXPECT_EQ(clock.sleeps(), (std::vector<double>{3.0, 3.0}));
    EXPECT_EQ(server.count("/missing.bin"), 3);
    EXPECT_FALSE(d->get_firmware_data());
}

TEST_F(Download, FailuresAreClassifiedForTheUser) {
    server.route("/403", {.status = 403, .reason = "Forbidden"});
    server.route("/503", {.status = 503, .reason = "Service Unavailable"});
    server.route("/418", {.status = 418, .reason = "I'm a teapot"});
    server.route("/cut", {.body = image_of(100000), .cut_after = 40000});
    server.route("/stall", {.body = image_of(100000), .stall_after = 16384});
    struct Case {
        std::string url;
        std::string text;
    };
    // The refused case uses a port that is not on the test server. That is why each case sets
    // `firmware_url` after building the downloader.
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::closed_port()) + "/fw.bin";
    const std::vector<Case> cases{
        {server.url("/403"), "HTTP错误: 403 - Forbidden (固件文件不存在或无权访问)"},
        {server.url("/503"), "HTTP错误: 503 - Service Unavailable (服务器错误)"},
        {server.url("/418"), "HTTP错误: 418 - I'm a teapot"},
        {refused, "网络连接错误: Connection refused (连接被拒绝)"},
        {server.url("/cut"), "下载失败: incomplete download: received 40000 of 100000 bytes"},
        {server.url("/stall"), "下载失败: Too many socket timeouts: 5 (超时)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        statuses.clear();
        auto d = downloader("/");
        d->firmware_url = c.url;
        // With a 0.05 s read time-out, five consecutive time-outs in the stall case take about
        // 0.25 s.
        d->read_timeout_s = 0.05;
        // Passing 1 as the second argument gives a single attempt, so `failure_reason` can take
        // the second-last text.
        EXPECT_FALSE(d->download_firmware(false, 1));
        EXPECT_EQ(failure_reason(statuses, *d), c.text);
    }
}

// A server that sends too much, or keeps a body trickling, ends the attempt with a clear text and
// no image: the size cap holds with and without a Content-Length, the deadline however slowly
// bytes keep coming (each byte well within the read time-out).
TEST_F(Download, SizeCapAndDeadlineEndAnAttemptThatWouldNotEnd) {
    constexpr std::uint64_t CAP = 65536;
    LoopbackHttpServer slow;
    // At 5 ms per byte, 4096 bytes would take about 20 s. That is far past the 0.5 s deadline,
    // while each gap stays well inside the 0.4 s read time-out.
    slow.route("/trickle", {.body = QByteArray(4096, 'x'), .trickle_ms = 5});
    slow.route("/endless", {.body = QByteArray(4096, 'x'), .endless = true});
    // With Content-Length announced, the text gives both exact numbers. Without it the received
    // count varies, so only the prefix is checked.
    server.route("/announced", {.body = image_of(CAP + 1)});
    server.route("/unannounced", {.body = image_of(CAP + 1), .content_length = false});
    // An image of exactly CAP bytes is accepted: the cap is inclusive.
    server.route("/at-cap", {.body = image_of(CAP), .content_length = false});
    const struct {
        std::string url;
        std::string text;  // the attempt's failure text, up to its variable end; empty: success
    } cases[] = {
        {slow.base_url() + "/trickle", "下载失败: download timeout: not complete after 0.5 s (超时)"},
        {slow.base_url() + "/endless", "下载失败: firmware image too large: "},
        {server.url("/announced"), "下载失败: firmware image too large: 65537 bytes, at most 65536 accepted"},
        {server.url("/unannounced"), "下载失败: firmware image too large: "},
        {server.url("/at-cap"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        statuses.clear();
        auto d = downloader("/");
        d->firmware_url = c.url;
        d->max_image_size = CAP;
        d->attempt_deadline_s = 0.5;
        d->read_timeout_s = 0.4;
        const bool ok = d->download_firmware(false, 1);
        EXPECT_EQ(ok, c.text.empty());
        if (ok) {
            ASSERT_TRUE(d->get_firmware_data());
            EXPECT_EQ(d->get_firmware_data()->size(), CAP);
            continue;
        }
        const std::string reason = failure_reason(statuses, *d);
        // Compares only the prefix, since the text for the endless and unannounced cases ends with
        // a count that varies.
        EXPECT_EQ(reason.rfind(c.text, 0), 0u) << reason;
        EXPECT_TRUE(with_prefix(statuses, "网络超时").empty()) << "ended by the cap or the deadline, not by stalls";
    }
}

TEST_F(Download, StallCountsFiveConsecutiveReadTimeouts) {
    // The server sends 16384 bytes and then stops. Each following read times out, giving five
    // numbered time-out texts and then a final one.
    server.route("/stall", {.body = image_of(100000), .stall_after = 16384});
    auto d = downloader("/stall");
    d->read_timeout_s = 0.05;
    EXPECT_FALSE(d->download_firmware(false, 1));
    EXPECT_EQ(with_prefix(statuses, "网络超时"),
              (std::vector<std::string>{"网络超时（第1次），继续下载...", "网络超时（第2次），继续下载...",
                                        "网络超时（第3次），继续下载...", "网络超时（第4次），继续下载...",
                                        "网络超时（第5次），继续下载...", "网络超时次数过多，将重新尝试下载"}));
}

TEST_F(Download, ConnectTimeoutWhenTheServerNeverAnswers) {
    // A listening socket that is never accepted: the connection opens, no answer ever comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zero-initialized address has port 0, so the system picks a free port, and `getsockname`
    // reads it back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    auto d = downloader("/");
    d->firmware_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/fw.bin";
    // The 0.2 s connect time-out reappears in the expected text as "0.2 s".
    d->connect_timeout_s = 0.2;
    EXPECT_FALSE(d->download_firmware(false, 1));
    ::close(fd);
    EXPECT_EQ(statuses, (std::vector<std::string>{"开始下载固件...", "连接失败: Connection to " + d->firmware_url + " timed out",
                                                  "网络连接错误: connect timeout after 0.2 s (连接超时)",
                                                  "固件下载失败：网络连接异常，请检查网络连接"}));
}

TEST_F(Download, TruncatedBodyIsRetriedAndNeverSaved) {
    server.route("/fw.bin", {.body = image_of(300000), .cut_after = 100000});
    auto d = downloader("/fw.bin", false);
    EXPECT_FALSE(d->download_firmware());
    // Three attempts (Qt itself may resend a request whose connection closed early).
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "开始下载固件..."), 3);
    // File mode must not create the target from a partial body, so the file, availability and info
    // all stay empty.
    EXPECT_FALSE(std::filesystem::exists(d->local_firmware_path));
    EXPECT_FALSE(d->is_firmware_available());
    EXPECT_FALSE(d->get_firmware_info().exists);
    // Nothing but the target file may appear: no temporary file left behind either.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(Download, MemoryOnlySkipsWhenHeldUnlessForced) {
    const std::string image = image_of(65536);
    server.route("/fw.bin", {.body = image});
    auto d = downloader("/fw.bin");
    ASSERT_TRUE(d->download_firmware());
    statuses.clear();
    ASSERT_TRUE(d->download_firmware());
    // The second call only reports the skip and sends no request, since the image is already held
    // in memory.
    EXPECT_EQ(statuses, std::vector<std::string>{"固件已在内存中，跳过下载"});
    EXPECT_EQ(server.count("/fw.bin"), 1);
    EXPECT_FALSE(std::filesystem::exists(d->local_firmware_path)) << "memory-only never writes the file";

    const FirmwareInfo info = d->get_firmware_info();
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.size, 65536u);
    EXPECT_EQ(info.path, "内存中");
    // 65536 / 1048576 gives 0.0625 MB.
    EXPECT_DOUBLE_EQ(info.size_mb, 0.0625);
    EXPECT_TRUE(info.memory_mode);

    // `true` forces a new download even though the image is held, so the server sees a second
    // request.
    ASSERT_TRUE(d->download_firmware(true));
    EXPECT_EQ(server.count("/fw.bin"), 2);
}

TEST_F(Download, FileModeSkipsAnExistingFileAndOverwritesWhenForced) {
    const std::string image = image_of(5000);
    server.route("/fw.bin", {.body = image});
    auto d = downloader("/fw.bin", false);
    { std::ofstream(d->local_firmware_path) << "old image"; }

    // The existing file is skipped on its existence alone. Its content ("old image") is never
    // checked, and no request is sent.
    ASSERT_TRUE(d->download_firmware());
    EXPECT_EQ(statuses, std::vector<std::string>{"本地固件文件已存在，跳过下载"});
    EXPECT_EQ(server.count("/fw.bin"), 0);
    EXPECT_TRUE(d->is_firmware_available());

    statuses.clear();
    // A forced download replaces the old file's content with the served image.
    ASSERT_TRUE(d->download_firmware(true));
    EXPECT_EQ(read_file(d->local_firmware_path), image);
    EXPECT_EQ(statuses.back(), "固件下载完成");
    EXPECT_EQ(statuses[statuses.size() - 2], "下载完成，正在保存到本地...");
    const FirmwareInfo info = d->get_firmware_info();
    EXPECT_EQ(info.size, 5000u);
    EXPECT_EQ(info.path, d->local_firmware_path);
    EXPECT_FALSE(info.memory_mode);
}

TEST_F(Download, CallbacksFromAWorkerThreadRunOnTheGuiThread) {
    server.route("/fw.bin", {.body = image_of(300000)});
    auto d = downloader("/fw.bin");
    std::vector<bool> on_gui;
    d->set_status_callback([&](const DeviceEvent&) { on_gui.push_back(QThread::currentThread() == qApp->thread()); });
    bool ok = false;
    std::thread worker([&] { ok = d->download_firmware(); });
    // Once the worker has joined, the GUI thread has not yet run its event loop. Any callback that
    // ran directly on the worker would already be recorded.
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(on_gui.empty()) << "posted, not called on the worker";
    // Five texts fit a 300000-byte image: start, size, memory cache, a single progress text at
    // 204800 bytes (68%), and done.
    ASSERT_TRUE(wait_until([&] { return on_gui.size() == 5; }, 3000));
    EXPECT_EQ(on_gui, std::vector<bool>(5, true));
}

TEST_F(Download, PostedCallbacksOfADestroyedDownloaderAreDropped) {
    server.route("/fw.bin", {.body = image_of(1000)});
    int calls = 0;
    {
        auto d = downloader("/fw.bin");
        d->set_status_callback([&](const DeviceEvent&) { ++calls; });
        std::thread worker([&] { d->download_firmware(); });
        worker.join();
    }
    // Delivers whatever the destroyed downloader posted. None of it may reach the callback.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

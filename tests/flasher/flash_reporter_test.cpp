// The hand-over from a flasher's threads to its callbacks: what was queued before the stop is
// delivered, in order, whichever queue's end marker the daemon meets first.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "firmware/flash_reporter.h"

namespace {

TEST(FlashReporter, StoppingDeliversEveryQueuedTextAndPercentageInOrder) {
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<int> percents;
    FlashReporter reporter;
    // A slow receiver, so that texts are still queued when the stop comes.
    reporter.set_status_callback([&](const DeviceEvent& status) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(mutex);
        texts.push_back(source_text(status));
    });
    reporter.set_progress_callback([&](int percent) {
        std::lock_guard lock(mutex);
        percents.push_back(percent);
    });

    std::vector<std::string> posted;
    for (int percent : {10, 20}) reporter.post_progress(percent);
    for (int i = 0; i < 40; ++i) {
        const DeviceEvent status(EventCode::DownloadProgress, {i});
        posted.push_back(source_text(status));
        reporter.post_status(status);
    }
    reporter.stop_ui_daemon();

    std::lock_guard lock(mutex);
    EXPECT_EQ(texts, posted);
    EXPECT_EQ(percents, (std::vector<int>{10, 20}));
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "logging/log.h"
#include "support/log_capture.h"

TEST(Logging, LevelsAreNamedAndDisabledLevelsAreNotFormatted) {
    EXPECT_EQ(vlog::level_name(vlog::Level::Success), "SUCCESS");
    EXPECT_EQ(vlog::level_name(vlog::Level::Critical), "CRITICAL");

    vlog::configure(false, ".");
    int formatted = 0;
    auto touch = [&formatted] { return ++formatted; };
    LOG_DEBUG("{}", touch());  // console at INFO, no listener: the argument is never evaluated
    EXPECT_EQ(formatted, 0);
    LOG_INFO("{}", touch());
    EXPECT_EQ(formatted, 1);

    LogCapture capture(vlog::Level::Debug);
    LOG_DEBUG("value {}", 7);
    EXPECT_EQ(capture.count(vlog::Level::Debug, "value 7"), 1);
}

TEST(Logging, AListenerMayLogFromItsOwnCallback) {
    std::atomic<int> heard{0};
    vlog::Listener echo(vlog::Level::Info, [&](vlog::Level, const std::string& text) {
        ++heard;
        if (text == "first") LOG_INFO("echo of {}", text);  // used to deadlock on the logger's lock
    });
    auto logged = std::async(std::launch::async, [] { LOG_INFO("first"); });
    ASSERT_EQ(logged.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(heard.load(), 2);
}

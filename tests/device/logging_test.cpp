/*
 * Tests the logging layer. Levels have names, and arguments for disabled levels are never
 * evaluated. A listener may log from inside its own callback. Debug configuration writes pimlo.log
 * with the source file and line of each entry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <unistd.h>

#include "logging/log.h"
#include "support/file_contents.h"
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

    // While a Debug capture is alive, debug entries have a reader, so the same macro now formats
    // its arguments.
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
    // Logging runs on another thread with a bounded wait, so a lock-up fails the test instead of
    // hanging it. Two calls are expected: the original and its echo.
    auto logged = std::async(std::launch::async, [] { LOG_INFO("first"); });
    ASSERT_EQ(logged.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(heard.load(), 2);
}

TEST(Logging, DebugLoggingWritesPimloLogFromTraceUpWithTheSourcePlace) {
    const auto dir = std::filesystem::temp_directory_path() / ("quarn-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    vlog::configure(true, dir);
    LOG_TRACE("trace entry {}", 1);
    // The trace's own line number is taken from the code itself, so the check below does not
    // depend on a hard-coded value.
    const int line = __LINE__ - 1;
    LOG_INFO("info entry");
    vlog::configure(false, dir);  // closes the file; without debug logging nothing more is written
    LOG_WARNING("after the debug session");

    const std::string text = read_file(dir / "pimlo.log");
    // Level names are padded to a fixed width, followed by the source file name.
    EXPECT_NE(text.find(" | TRACE    | logging_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(":" + std::to_string(line) + " - trace entry 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" | INFO     | "), std::string::npos);
    EXPECT_EQ(text.find("after the debug session"), std::string::npos);
    std::filesystem::remove_all(dir);
}

#include <gtest/gtest.h>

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

#pragma once
// Records what a firmware flasher reports (status texts as the log shows them, percentages, completions) from whatever
// thread it reports on, and waits for the completion.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/blocking_queue.h"
#include "firmware/auto_firmware_flasher.h"

class FlashRecorder {
public:
    explicit FlashRecorder(AutoFirmwareFlasher& flasher) {
        flasher.set_status_callback([this](const DeviceEvent& status) {
            std::lock_guard lock(_mutex);
            _statuses.push_back(source_text(status));
        });
        flasher.set_progress_callback([this](int p) {
            std::lock_guard lock(_mutex);
            _progress.push_back(p);
        });
        flasher.set_complete_callback([this](bool ok) {
            {
                std::lock_guard lock(_mutex);
                ++_completions;
            }
            _done.push(ok);
        });
    }

    // The first completion's flag, or none when `timeout` passed first.
    std::optional<bool> wait_complete(std::chrono::milliseconds timeout) { return _done.pop(timeout); }

    std::vector<std::string> statuses() const {
        std::lock_guard lock(_mutex);
        return _statuses;
    }
    std::vector<int> progress() const {
        std::lock_guard lock(_mutex);
        return _progress;
    }
    int completions() const {
        std::lock_guard lock(_mutex);
        return _completions;
    }
    int count(const std::string& text) const {
        const auto s = statuses();
        return static_cast<int>(std::count(s.begin(), s.end(), text));
    }
    bool has(const std::string& text) const { return count(text) > 0; }
    // Polls until `text` has been delivered `times` times (the daemon delivers after the fact).
    bool wait_for(const std::string& text, int times = 1,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (count(text) < times) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Success when `expected` appear in this order (other texts may lie between them); the
    // failure names the first text missing and lists what was reported.
    testing::AssertionResult in_order(const std::vector<std::string>& expected) const {
        const auto s = statuses();
        auto at = s.begin();
        for (const auto& e : expected) {
            at = std::find(at, s.end(), e);
            if (at == s.end()) {
                std::string all;
                for (const auto& line : s) all += "\n  " + line;
                return testing::AssertionFailure() << "missing (in order): " << e << "\nreported:" << all;
            }
            ++at;
        }
        return testing::AssertionSuccess();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _statuses;
    std::vector<int> _progress;
    int _completions = 0;
    BlockingQueue<bool> _done;
};

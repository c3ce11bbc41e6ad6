/*
 * Registers a vlog::Listener for as long as the capture lives. Its callback appends each level and
 * text to a mutex-guarded list, so entries logged from any thread can be read, counted or cleared
 * by the test.
 */
#pragma once
// Collects log entries while it lives, for assertions on the exact texts the application logs.

#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"

class LogCapture {
public:
    struct Entry {
        vlog::Level level;
        std::string text;
    };

    explicit LogCapture(vlog::Level threshold = vlog::Level::Trace)
        : _listener(threshold, [this](vlog::Level level, const std::string& text) {
              std::lock_guard lock(_mutex);
              _entries.push_back({level, text});
          }) {}

    // Returns a copy, so the caller can iterate without holding the lock while logging goes on.
    std::vector<Entry> entries() const {
        std::lock_guard lock(_mutex);
        return _entries;
    }

    // Number of entries at `level` whose text contains `needle`.
    int count(vlog::Level level, const std::string& needle) const {
        std::lock_guard lock(_mutex);
        int n = 0;
        for (const auto& e : _entries)
            if (e.level == level && e.text.find(needle) != std::string::npos) ++n;
        return n;
    }

    // Matches entries at any level, unlike count.
    bool contains(const std::string& needle) const {
        std::lock_guard lock(_mutex);
        for (const auto& e : _entries)
            if (e.text.find(needle) != std::string::npos) return true;
        return false;
    }

    void clear() {
        std::lock_guard lock(_mutex);
        _entries.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    // Declared last, so the listener is built after the mutex and list its callback uses, and
    // destroyed before them.
    vlog::Listener _listener;
};

/*
 * Implements the logger. One process-wide State, guarded by its mutex, holds the console and file
 * levels, the open log file and the registered listeners. Every change to them recomputes
 * g_threshold, which enabled() reads without the lock. write() prints to the sinks under the lock,
 * then calls each matching listener after releasing it.
 */
#include "logging/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vlog {
namespace {

// A listener's callback runs outside the logger's lock, so that it may log itself; its own
// (recursive) lock lets the listener's destructor wait for a call in flight on another thread.
struct ListenerEntry {
    Level threshold;
    Listener::Callback callback;
    // Recursive because a callback that logs re-enters write on the same thread and locks this
    // entry again.
    std::recursive_mutex calling;
};

struct State {
    std::mutex mutex;
    Level console_level = Level::Info;
    Level file_level = Level::Off;
    std::FILE* file = nullptr;
    // Held by shared_ptr so write() can keep an entry alive and call it after ~Listener has erased
    // it from the map.
    std::map<int, std::shared_ptr<ListenerEntry>> listeners;
    int next_listener_id = 0;
};

State& state() {
    static State instance;
    return instance;
}

// The lowest level any sink accepts; read without the lock on every log call.
std::atomic<int> g_threshold{static_cast<int>(Level::Info)};

void recompute_threshold(State& s) {
    // Off is the highest level, so a disabled sink never lowers the result. Example: console Info,
    // file Off and one Debug listener give Debug.
    Level lowest = std::min(s.console_level, s.file_level);
    for (const auto& [id, entry] : s.listeners) lowest = std::min(lowest, entry->threshold);
    // write_sinks and write compare against each sink's own level under the lock, so g_threshold
    // only decides whether a message is formatted at all.
    g_threshold.store(static_cast<int>(lowest), std::memory_order_relaxed);
}

std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

std::string_view colour_of(Level level) {
    switch (level) {
        case Level::Trace: return "\x1b[36m";
        case Level::Debug: return "\x1b[34m";
        case Level::Success: return "\x1b[32m";
        case Level::Warning: return "\x1b[33m";
        case Level::Error: return "\x1b[31m";
        case Level::Critical: return "\x1b[1;41m";
        default: return "";
    }
}

// The console and the file; called under the logger's lock.
void write_sinks(State& s, Level level, std::string_view message, const std::source_location& where) {
    const std::string time = timestamp();
    if (level >= s.console_level) {
        // Checked once, on the first console write, and kept for the life of the process.
        static const bool colour = isatty(STDERR_FILENO);
        const std::string_view name = level_name(level);
        if (colour) {
            fmt::print(stderr, "{} | {}{:<8}\x1b[0m | {}\n", time, colour_of(level), name, message);
        } else {
            fmt::print(stderr, "{} | {:<8} | {}\n", time, name, message);
        }
    }
    if (s.file && level >= s.file_level) {
        const std::string_view file = where.file_name();
        // Only the part after the last '/' is written, or the whole name when there is none.
        const auto slash = file.rfind('/');
        fmt::print(s.file, "{} | {:<8} | {}:{}:{} - {}\n", time, level_name(level),
                   slash == std::string_view::npos ? file : file.substr(slash + 1), where.function_name(),
                   where.line(), message);
        // Flushed after each entry, so the file holds everything logged up to an abrupt exit.
        std::fflush(s.file);
    }
}

}  // namespace

std::string_view level_name(Level level) {
    static constexpr std::string_view names[] = {"TRACE", "DEBUG", "INFO", "SUCCESS", "WARNING", "ERROR", "CRITICAL", "OFF"};
    // The names follow the enumerators' order, Trace = 0 through Off, so the level's value is the
    // index.
    return names[static_cast<int>(level)];
}

void configure(bool debug, const std::filesystem::path& log_dir) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // An earlier file is closed first, so calling configure again replaces the set-up instead of
    // leaking the handle.
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    s.console_level = debug ? Level::Debug : Level::Info;
    s.file_level = Level::Off;
    if (debug) {
        const auto path = log_dir / "pimlo.log";
        // Opened for appending, so entries from earlier runs stay.
        s.file = std::fopen(path.c_str(), "a");
        if (s.file) {
            s.file_level = Level::Trace;
        } else {
            std::fprintf(stderr, "Cannot open log file %s; logging to the console only\n", path.c_str());
        }
    }
    recompute_threshold(s);
}

void set_console_level(Level level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.console_level = level;
    recompute_threshold(s);
}

bool enabled(Level level) {
    return static_cast<int>(level) >= g_threshold.load(std::memory_order_relaxed);
}

void write(Level level, std::string_view message, const std::source_location& where) {
    State& s = state();
    std::vector<std::shared_ptr<ListenerEntry>> receivers;
    {
        std::lock_guard lock(s.mutex);
        write_sinks(s, level, message, where);
        // Listeners are only collected here; calling them under s.mutex would deadlock any
        // callback that logs.
        for (const auto& [id, entry] : s.listeners)
            if (level >= entry->threshold) receivers.push_back(entry);
    }
    if (receivers.empty()) return;
    const std::string text(message);
    for (const auto& entry : receivers) {
        // Holding the entry's lock lets ~Listener wait for this call. The null check skips an
        // entry whose listener was destroyed after it was collected.
        std::lock_guard call(entry->calling);
        if (entry->callback) entry->callback(level, text);
    }
}


Listener::Listener(Level threshold, Callback callback) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Registering also lowers the global threshold when the listener wants more than the sinks do.
    _id = s.next_listener_id++;
    auto entry = std::make_shared<ListenerEntry>();
    entry->threshold = threshold;
    entry->callback = std::move(callback);
    s.listeners.emplace(_id, std::move(entry));
    recompute_threshold(s);
}

Listener::~Listener() {
    State& s = state();
    std::shared_ptr<ListenerEntry> entry;
    {
        std::lock_guard lock(s.mutex);
        const auto found = s.listeners.find(_id);
        if (found == s.listeners.end()) return;
        entry = found->second;
        s.listeners.erase(found);
        recompute_threshold(s);
    }
    // A call already under way on another thread ends before what the callback uses goes away.
    std::lock_guard call(entry->calling);
    // Cleared after waiting, so a write that collected this entry before the erase finds no
    // callback and calls nothing.
    entry->callback = nullptr;
}

}  // namespace vlog

#pragma once
// The application-wide logger: seven levels, a console sink and, with debug logging, the file
// "pimlo.log". A message whose level no sink wants is never formatted (the macros check first),
// so routine entries on polling paths cost one atomic load when they are off.

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace vlog {

enum class Level { Trace = 0, Debug, Info, Success, Warning, Error, Critical, Off };

std::string_view level_name(Level level);

// Console at INFO, or at DEBUG plus "pimlo.log" at TRACE in `log_dir` when `debug` is set.
// Safe to call again (tests and a restart of logging replace the earlier set-up).
void configure(bool debug, const std::filesystem::path& log_dir);

// Lowest level the console sink shows (configure() sets INFO or DEBUG); a command-line tool keeps its
// standard error for its own messages and raises it.
void set_console_level(Level level);

// Lowest level any sink currently accepts.
bool enabled(Level level);

void write(Level level, std::string_view message, const std::source_location& where);

// An extra receiver of every entry at or above `threshold` while the returned handle lives;
// tests use it to assert on log texts.
class Listener {
public:
    using Callback = std::function<void(Level, const std::string&)>;
    Listener(Level threshold, Callback callback);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    int _id;
};

}  // namespace vlog

#define VLOG_AT(level, ...)                                                                     \
    do {                                                                                        \
        if (::vlog::enabled(level))                                                             \
            ::vlog::write(level, ::fmt::format(__VA_ARGS__), std::source_location::current());  \
    } while (0)

#define LOG_TRACE(...) VLOG_AT(::vlog::Level::Trace, __VA_ARGS__)
#define LOG_DEBUG(...) VLOG_AT(::vlog::Level::Debug, __VA_ARGS__)
#define LOG_INFO(...) VLOG_AT(::vlog::Level::Info, __VA_ARGS__)
#define LOG_SUCCESS(...) VLOG_AT(::vlog::Level::Success, __VA_ARGS__)
#define LOG_WARNING(...) VLOG_AT(::vlog::Level::Warning, __VA_ARGS__)
#define LOG_ERROR(...) VLOG_AT(::vlog::Level::Error, __VA_ARGS__)
#define LOG_CRITICAL(...) VLOG_AT(::vlog::Level::Critical, __VA_ARGS__)

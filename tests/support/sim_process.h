#pragma once
// Runs quarn-sim (the simulated tester) as a child process for a test: a private temporary
// folder holds its port registry, its JSON-lines command log, its received images and its
// stderr. The test process gets VESK_VIRTUAL_PORTS pointed at that registry for as long as the
// fixture lives, so the application code under test finds the simulator like a USB tester.
//
//     SimProcess sim({"--profile", "constant", "--isense-ma", "1200"});
//     SerialPort port(sim.port(), 921600);   // the normal-mode port, ready at construction
//     ...
//     EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "OUTP OFF"); }));
//
// The child gets SIGTERM if the thread that started it ends (so create the fixture on the test's
// own thread), and so no simulator outlives a crashed test. When the test failed, the
// simulator's stderr is printed on destruction.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class SimProcess {
public:
    static constexpr std::uint16_t NORMAL_VID = 0x0906, NORMAL_PID = 0x5A3E;
    static constexpr std::uint16_t BOOTLOADER_VID = 0x07E7, BOOTLOADER_PID = 0x5A42;

    enum class WaitFor { Normal, Bootloader, Nothing };
    struct Options {
        WaitFor wait_for = WaitFor::Normal;
        std::chrono::milliseconds start_timeout{10000};
        // Shares a registry with other simulators; empty: a registry of its own.
        std::filesystem::path registry;
    };

    // Starts quarn-sim with --registry, --log and --received-dir in the fixture's folder plus
    // `args` (which must not set those three: the fixture reads them), and waits for its entry (Options::wait_for). Throws std::runtime_error, with the
    // simulator's stderr, when it does not come up.
    explicit SimProcess(std::vector<std::string> args = {});
    SimProcess(std::vector<std::string> args, Options options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The port found at start (normal or bootloader port, per Options::wait_for).
    const std::string& port() const { return _port; }
    pid_t pid() const { return _pid; }

    const std::filesystem::path& dir() const { return _dir; }
    const std::filesystem::path& registry_path() const { return _registry; }
    const std::filesystem::path& log_path() const { return _log; }
    const std::filesystem::path& received_dir() const { return _received; }

    // Registry entries as the simulator wrote them ({"port", "description", "vid", "pid"}).
    std::vector<nlohmann::json> registry_entries() const;
    // Port of this simulator's registered entry with these identifiers, if there is one now.
    std::optional<std::string> find_port(std::uint16_t vid, std::uint16_t pid) const;
    // Polls until this simulator has such an entry registered; empty text on time-out.
    std::string wait_for_port(std::uint16_t vid, std::uint16_t pid,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // Polls until this simulator has no such entry any more; false on time-out.
    bool wait_for_port_gone(std::uint16_t vid, std::uint16_t pid,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;

    // Every line of the command log so far: {"t", "time", "mode", "kind", ...}. kind "frame"
    // has "cmd", "seq", "payload" and "raw" (hex); kind "text" has "text" and "eol"; kind
    // "ymodem" has "event"; kind "event" marks plug and unplug.
    std::vector<nlohmann::json> commands() const;
    // The text commands received, in order.
    std::vector<std::string> texts() const;
    // Polls the log until a line satisfies `match`; returns it, or none on time-out.
    std::optional<nlohmann::json> wait_for_command(const std::function<bool(const nlohmann::json&)>& match,
                                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
    static bool is_text(const nlohmann::json& line, const std::string& text);
    static bool is_frame(const nlohmann::json& line, int cmd);

    // Report of a received image (NAME.json under received_dir()), once it exists.
    std::optional<nlohmann::json> wait_for_report(const std::string& name,
                                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;

    bool running();
    // SIGTERM, then SIGKILL if it has not ended after `timeout`. Returns the exit code, or
    // -signal when a signal ended it. Stopping a stopped simulator returns the same again.
    int stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Sends a signal without waiting (e.g. SIGINT, to test the Ctrl-C path).
    void signal(int sig);
    // Waits for the process to end by itself; the exit code as for stop(), or none on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    std::string stderr_text() const;

private:
    void start(const std::vector<std::string>& args);

    std::filesystem::path _dir, _registry, _log, _received, _stderr;
    std::string _port;
    pid_t _pid = -1;
    std::optional<int> _exit_code;
    std::optional<std::string> _previous_env;
};

/*
 * Runs the simulator as a forked child inside a private temporary folder and reads back what it
 * writes there: the port registry, the JSON-lines command log, received reports and stderr. The
 * constructor sets the ports variable, starts the child and, unless told otherwise, polls log and
 * registry until the child's port appears. The queries reread the files on every call. The waits
 * poll with poll_until every 10 ms. Process state is tracked through running(), which reaps the
 * child once and caches its exit code for stop() and wait_exit().
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto POLL_STEP = 10ms;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <typename Check>
bool poll_until(std::chrono::milliseconds timeout, Check check) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        if (check()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// A child killed by SIGKILL gives -9; a normal exit gives its code; anything else gives -1.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> args) : SimProcess(std::move(args), Options{}) {}

SimProcess::SimProcess(std::vector<std::string> args, Options options) {
    char tmpl[] = "/tmp/quarn-sim-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder");
    _dir = tmpl;
    // The default registry sits in the private folder, so only this simulator writes to it.
    _registry = options.registry.empty() ? _dir / "ports.json" : options.registry;
    _log = _dir / "commands.jsonl";
    _received = _dir / "received";
    _stderr = _dir / "sim-stderr.txt";
    // The old value is kept so the destructor can restore it or unset it.
    if (const char* old = std::getenv("VESK_VIRTUAL_PORTS")) _previous_env = old;
    ::setenv("VESK_VIRTUAL_PORTS", _registry.c_str(), 1);

    start(args);
    // With Nothing, no port is looked up and port() stays empty.
    if (options.wait_for == WaitFor::Nothing) return;
    const bool normal = options.wait_for == WaitFor::Normal;
    _port = wait_for_port(normal ? NORMAL_VID : BOOTLOADER_VID, normal ? NORMAL_PID : BOOTLOADER_PID,
                          options.start_timeout);
    if (_port.empty()) {
        const std::string log = stderr_text();
        // The destructor does not run when the constructor throws, so the child is stopped here.
        stop();
        throw std::runtime_error("quarn-sim did not register its port; its stderr:\n" + log);
    }
}

void SimProcess::start(const std::vector<std::string>& args) {
    // Ports under names of their own: a window of another test that keeps reopening the name of a
    // tester it lost must not reach this one when the kernel hands it the same pseudo-terminal.
    std::vector<std::string> argv_text{QUARN_SIM_PATH,   "--registry",     _registry.string(), "--log",
                                       _log.string(),    "--received-dir", _received.string(),
                                       "--link-dir",     _dir.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argv_text and are built before fork, so the child allocates nothing.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_path = _stderr.string();
    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = ::getpid();

    _pid = ::fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child quits.
        if (::getppid() != parent) ::_exit(126);
        // The signal mask survives exec; clearing it keeps SIGTERM and the rest deliverable to the
        // simulator.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // If the file cannot be opened, output goes to the inherited streams.
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

// Stopping first lets the child finish its stderr before it is printed.
SimProcess::~SimProcess() {
    stop();
    if (testing::Test::HasFailure()) std::cerr << "--- quarn-sim stderr (" << _dir << ") ---\n" << stderr_text() << "---\n";
    if (_previous_env) ::setenv("VESK_VIRTUAL_PORTS", _previous_env->c_str(), 1);
    else ::unsetenv("VESK_VIRTUAL_PORTS");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(_dir, ec);
}

std::vector<nlohmann::json> SimProcess::registry_entries() const {
    // Parsing without exceptions: a missing or half-written file gives no array, hence no entries.
    const auto doc = nlohmann::json::parse(read_file(_registry), nullptr, false);
    if (!doc.is_array()) return {};
    return std::vector<nlohmann::json>(doc.begin(), doc.end());
}

std::optional<std::string> SimProcess::find_port(std::uint16_t vid, std::uint16_t pid) const {
    // Our own entry, told apart from those of other simulators sharing the registry by the
    // plug and unplug events in our command log (logged after the registry changed).
    std::optional<std::string> port;
    // Log order decides: plugged on A, unplugged A, plugged on B yields B; an unplug of another
    // port changes nothing.
    for (const auto& c : commands()) {
        if (c.value("kind", "") != "event") continue;
        if (c.value("event", "") == "plugged" && c.value("vid", -1) == vid && c.value("pid", -1) == pid)
            port = c.value("port", "");
        else if (c.value("event", "") == "unplugged" && port && c.value("port", "") == *port)
            port.reset();
    }
    if (!port) return std::nullopt;
    // The port also has to be in the registry now, with the same identifiers.
    for (const auto& e : registry_entries())
        if (e.value("port", "") == *port && e.value("vid", -1) == vid && e.value("pid", -1) == pid) return port;
    return std::nullopt;
}

std::string SimProcess::wait_for_port(std::uint16_t vid, std::uint16_t pid, std::chrono::milliseconds timeout) const {
    std::string found;
    poll_until(timeout, [&] {
        if (auto p = find_port(vid, pid)) found = *p;
        return !found.empty();
    });
    return found;
}

bool SimProcess::wait_for_port_gone(std::uint16_t vid, std::uint16_t pid, std::chrono::milliseconds timeout) const {
    return poll_until(timeout, [&] { return !find_port(vid, pid); });
}

// Lines that do not parse, such as a last line still being written, are skipped.
std::vector<nlohmann::json> SimProcess::commands() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(_log));
    std::string line;
    while (std::getline(lines, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

std::vector<std::string> SimProcess::texts() const {
    std::vector<std::string> out;
    for (const auto& c : commands())
        if (c.value("kind", "") == "text") out.push_back(c.value("text", ""));
    return out;
}

std::optional<nlohmann::json> SimProcess::wait_for_command(const std::function<bool(const nlohmann::json&)>& match,
                                                           std::chrono::milliseconds timeout) const {
    std::optional<nlohmann::json> hit;
    poll_until(timeout, [&] {
        // The whole log is reread at each poll, and the first matching line in log order wins.
        for (const auto& c : commands())
            if (match(c)) {
                hit = c;
                return true;
            }
        return false;
    });
    return hit;
}

bool SimProcess::is_text(const nlohmann::json& line, const std::string& text) {
    return line.value("kind", "") == "text" && line.value("text", "") == text;
}

bool SimProcess::is_frame(const nlohmann::json& line, int cmd) {
    return line.value("kind", "") == "frame" && line.value("cmd", -1) == cmd;
}

std::optional<nlohmann::json> SimProcess::wait_for_report(const std::string& name, std::chrono::milliseconds timeout) const {
    const auto path = _received / (name + ".json");
    std::optional<nlohmann::json> report;
    poll_until(timeout, [&] {
        if (!std::filesystem::exists(path)) return false;
        auto j = nlohmann::json::parse(read_file(path), nullptr, false);
        // A report still being written fails to parse and is retried at the next poll.
        if (j.is_discarded()) return false;
        report = std::move(j);
        return true;
    });
    return report;
}

bool SimProcess::running() {
    // Once an exit code is cached, the pid is never waited on or signalled again.
    if (_exit_code || _pid <= 0) return false;
    int status = 0;
    // WNOHANG reaps the child only if it has ended and never blocks.
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
        _exit_code = decode_status(status);
        return false;
    }
    return true;
}

std::optional<int> SimProcess::wait_exit(std::chrono::milliseconds timeout) {
    poll_until(timeout, [&] { return !running(); });
    return _exit_code;
}

void SimProcess::signal(int sig) {
    // Goes through running() so a child already reaped is not signalled.
    if (running()) ::kill(_pid, sig);
}

int SimProcess::stop(std::chrono::milliseconds timeout) {
    // A child never started gives -1.
    if (_pid <= 0) return -1;
    if (running()) {
        ::kill(_pid, SIGTERM);
        // After the grace period SIGKILL follows, and a blocking waitpid reaps the child.
        if (!wait_exit(timeout)) {
            ::kill(_pid, SIGKILL);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _exit_code = decode_status(status);
        }
    }
    // Set either by running() or by the SIGKILL path, so a repeated stop returns the same code.
    return *_exit_code;
}

std::string SimProcess::stderr_text() const { return read_file(_stderr); }

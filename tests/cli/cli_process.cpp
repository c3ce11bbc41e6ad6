/*
 * Starts quarn-cli as a forked child with a fresh temporary folder, sends its standard error to a
 * file and its standard output to a file, a pipe or a pseudo-terminal, and reaps it on request.
 * wait_exit polls waitpid and caches the status, so later calls, signal() and the destructor know
 * the child has ended. out() and err() reread the files on every call, while read_lines and
 * read_all consume a buffer that read_more fills from the pipe. The destructor kills a child still
 * running, closes the pipe and removes the folder.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes; a file not yet created yields an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

CliProcess::CliProcess(std::vector<std::string> args, Output output) {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/quarn-cli-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder");
    _dir = tmpl;
    _out = _dir / "stdout.txt";
    _err = _dir / "stderr.txt";

    // execv does no PATH search, so argv[0] is the full path of the program in the build folder.
    std::vector<std::string> argv_text{QUARN_BUILD_DIR "/quarn-cli"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argv_text, which stays alive across the fork; the null entry ends
    // the list for execv.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};  // [0] stays with the test, [1] becomes the child's standard output
    if (output == Output::Pipe && ::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    if (output == Output::Terminal && ::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const std::string out_path = _out.string(), err_path = _err.string();
    // Taken before fork so the child can tell whether the test died before PR_SET_PDEATHSIG took
    // effect: then getppid differs and the child exits with 126.
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);
        // Clears the signal mask inherited from the test, so quarn-cli starts with no blocked
        // signals.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // With a pipe or terminal the child writes to fds[1]; in File mode both fds stay -1 and
        // stdout.txt is opened, truncating older content.
        const int out_fd = fds[1] >= 0 ? fds[1] : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        if (fds[0] >= 0) ::close(fds[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The test closes the child's write end; while it stayed open, reads would never see end of
    // file or EIO after the child exits.
    if (fds[1] >= 0) ::close(fds[1]);
    _pipe = fds[0];
}

CliProcess::~CliProcess() {
    // A zero timeout checks once; a child still running is killed and given up to 5 s to be
    // reaped.
    if (!wait_exit(std::chrono::milliseconds(0))) {
        ::kill(_pid, SIGKILL);
        wait_exit(std::chrono::milliseconds(5000));
    }
    close_pipe();
    std::error_code ec;
    std::filesystem::remove_all(_dir, ec);
}

std::optional<int> CliProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!_status) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            // A normal exit gives its exit code and a signal its negated number, so SIGKILL gives
            // -9.
            _status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (Clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return _status;
}

void CliProcess::signal(int sig) {
    // Sent only while no status is cached, since a reaped pid could belong to another process.
    if (!_status) ::kill(_pid, sig);
}

std::string CliProcess::out() const { return read_file(_out); }
std::string CliProcess::err() const { return read_file(_err); }

std::vector<std::string> CliProcess::out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool CliProcess::wait_for_output_lines(std::size_t count, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (out_lines().size() < count) {
        // Also gives up once the child has exited, since no more lines can come.
        if (Clock::now() >= end || wait_exit(std::chrono::milliseconds(0))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool CliProcess::read_more() {
    pollfd p{_pipe, POLLIN, 0};
    // A poll time-out or error reports that more may still come, so callers loop until their own
    // deadline.
    if (::poll(&p, 1, 50) <= 0) return true;
    char buffer[4096];
    // The end of a pipe, or EIO on a terminal whose other side has closed.
    const ssize_t n = ::read(_pipe, buffer, sizeof buffer);
    if (n <= 0) return false;
    _pipe_buffer.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::vector<std::string> CliProcess::read_lines(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    const auto end = Clock::now() + timeout;
    while (lines.size() < count && Clock::now() < end) {
        const auto newline = _pipe_buffer.find('\n');
        if (newline != std::string::npos) {
            lines.push_back(_pipe_buffer.substr(0, newline));
            // Drops the line and its newline; a last line without a newline stays in the buffer.
            _pipe_buffer.erase(0, newline + 1);
            continue;
        }
        if (!read_more()) break;
    }
    return lines;
}

std::string CliProcess::read_all(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end && read_more()) {
    }
    // Hands over the whole buffer, including any text after the last newline, and leaves it empty.
    return std::exchange(_pipe_buffer, {});
}

void CliProcess::close_pipe() {
    if (_pipe >= 0) ::close(_pipe);
    _pipe = -1;
}

CliProcess::Result CliProcess::run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    // Always File mode; status stays empty if the child outlives the timeout, and the destructor
    // then kills it.
    CliProcess process(args);
    Result result;
    result.status = process.wait_exit(timeout);
    result.out = process.out();
    result.err = process.err();
    return result;
}

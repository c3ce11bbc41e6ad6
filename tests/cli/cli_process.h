#pragma once
// Runs build/quarn-cli as a child process, as a script or a user would: its standard output goes
// to a file, a pipe the test reads and may close early, or a pseudo-terminal the test reads (a
// user's terminal); its standard error to a file; its environment is the test's own (so it finds
// the simulators through VESK_VIRTUAL_PORTS).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CliProcess {
public:
    enum class Output { File, Pipe, Terminal };

    explicit CliProcess(std::vector<std::string> args, Output output = Output::File);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The exit status, -signal when a signal ended it, or none when it still runs after `timeout`.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    void signal(int sig);

    // Output::File: everything written so far.
    std::string out() const;
    std::string err() const;
    std::vector<std::string> out_lines() const;
    // Output::File: polls until standard output holds `count` lines; false on time-out.
    bool wait_for_output_lines(std::size_t count, std::chrono::milliseconds timeout);

    // Output::Pipe and Terminal: reads until `count` lines came (or `timeout`); close_pipe() makes
    // the reader go away.
    std::vector<std::string> read_lines(std::size_t count, std::chrono::milliseconds timeout);
    // Output::Pipe and Terminal: everything written until the program ended (or `timeout`).
    std::string read_all(std::chrono::milliseconds timeout);
    void close_pipe();

    // Runs to the end and returns (exit status, stdout, stderr).
    struct Result {
        std::optional<int> status;
        std::string out, err;
    };
    static Result run(const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

private:
    // Adds what the child wrote to the buffer (waiting at most 50 ms); false once nothing more can come.
    bool read_more();

    std::filesystem::path _dir, _out, _err;
    pid_t _pid = -1;
    int _pipe = -1;  // read end of the pipe, or the terminal's master side
    std::string _pipe_buffer;
    std::optional<int> _status;
};

#pragma once
// Opening the tester for a command: which port, and the controller on it, with failures turned
// into exit statuses (no tester: Exit::NoTester).

#include <memory>
#include <optional>
#include <string>

class Pimlo;
class Setting;

// The port to use: `port_option` when given, else the first tester in normal mode, else the
// settings' `comport`. Throws CliError(Exit::NoTester), naming a tester in bootloader mode when
// there is one.
std::string choose_tester_port(const std::optional<std::string>& port_option, const Setting& settings);

// A controller in protocol mode on `port` at the settings' baud rate. Throws
// CliError(Exit::NoTester) when the port cannot be opened.
std::shared_ptr<Pimlo> open_tester(const std::string& port, const Setting& settings);

// The tester's serial number and software version as it answers within a second; a text it does
// not answer stays empty. Throws CliError(Exit::TesterLost) when the tester goes away meanwhile.
struct TesterAnswers {
    std::string serial;
    std::string software_version;
    std::string hardware_version;
};
TesterAnswers query_identity(Pimlo& tester);

// Stops the tester's stream ("getmsg 0") however a run ends, unless the tester is gone.
class StreamGuard {
public:
    explicit StreamGuard(Pimlo& tester) : _tester(tester) {}
    ~StreamGuard();
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    void tester_gone() { _tester_gone = true; }

private:
    Pimlo& _tester;
    bool _tester_gone = false;
};

#pragma once
// What quarn-cli's exit status tells a script, and the failure that carries a status and its
// message to main().

#include <stdexcept>
#include <string>

enum class Exit : int {
    Ok = 0,
    Failed = 1,       // anything else: a file that cannot be read or written, a settings file ...
    NoTester = 2,     // no tester found, or its port cannot be opened
    TesterLost = 3,   // the tester went away (or fell silent) during the run
    FlashFailed = 4,  // the firmware update did not end with the tester back in normal mode
    Usage = 64,       // the command line is wrong
};

class CliError : public std::runtime_error {
public:
    CliError(Exit code, const std::string& message) : std::runtime_error(message), _code(code) {}
    Exit code() const { return _code; }

private:
    Exit _code;
};

#pragma once
// The command line of quarn-cli: one command, its arguments and options, and the help text of
// every command. Parsing never touches the tester; mistakes are CliError(Exit::Usage).

#include <map>
#include <optional>
#include <string>
#include <vector>

struct OptionSpec {
    std::string name;        // "--period"
    std::string value_name;  // "MS"; empty for a flag
    std::string help;
};

struct CommandSpec {
    std::string name;
    std::string arguments;  // "FILE", "on|off"; empty for none
    std::size_t argument_count = 0;
    std::string summary;    // one line for the command list
    std::string details;    // paragraphs after the usage line
    std::vector<OptionSpec> options;
};

struct CommandLine {
    const CommandSpec* command = nullptr;  // null: no command given (general help)
    bool help = false;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> values;  // options with a value
    std::vector<std::string> flags;             // flags given

    bool has_flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    // A decimal number within [min, max], or `fallback` when the option is absent.
    double number(const std::string& name, double min, double max, double fallback) const;
    std::optional<double> number(const std::string& name, double min, double max) const;
    // The same for a whole number.
    long long integer(const std::string& name, long long min, long long max, long long fallback) const;
};

const std::vector<CommandSpec>& command_specs();
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string general_help();
std::string command_help(const CommandSpec& command);

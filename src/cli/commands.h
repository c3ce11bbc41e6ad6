#pragma once
// The commands of quarn-cli. Each returns the exit status of a success and throws CliError for a
// failure; messages for the user go to standard error, results to standard output.

class CommandLine;
class Setting;

int run_list(const CommandLine& line);
int run_stream(const CommandLine& line, const Setting& settings);
int run_record(const CommandLine& line, const Setting& settings);
int run_output(const CommandLine& line, const Setting& settings);
int run_info(const CommandLine& line, const Setting& settings);
int run_qi(const CommandLine& line, const Setting& settings);
int run_flash(const CommandLine& line, const Setting& settings);
int run_summary(const CommandLine& line);
int run_test(const CommandLine& line, const Setting& settings);

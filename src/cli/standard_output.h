#pragma once
// Writing results to standard output, which may be a terminal, a file or a pipe whose reader
// leaves early (quarn-cli stream | head).

#include <string_view>

// Writes and flushes `text`. Returns false when the reader has gone away (a closed pipe); throws
// CliError(Exit::Failed) for any other failure (a full disk).
bool write_standard_output(std::string_view text);

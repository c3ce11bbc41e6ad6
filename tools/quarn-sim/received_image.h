#pragma once
// Stores what the bootloader received: the image and a JSON report beside it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ymodem_receiver.h"

namespace sim {

// The header's file name comes from the sender: only its last path component is used, and
// characters outside [A-Za-z0-9._-] become '_', so it can never point outside the folder.
std::string safe_file_name(const std::string& name);

// Writes DIR/NAME and DIR/NAME.json (each through a temporary file and a rename) and returns the
// path of the report. The report holds name, stored file, size, announced size, received bytes,
// sha256, blocks, bad_blocks, header_second_byte, closing_block, complete and entered_by.
// Throws std::runtime_error when the folder cannot be written.
std::filesystem::path store_received_image(const std::filesystem::path& dir, const YmodemReceiver::Result& result,
                                           std::uint16_t entered_by);

}  // namespace sim

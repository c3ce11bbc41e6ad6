#pragma once
// Reading a firmware file. Each function reports a failure (missing or unreadable file) by an
// ERROR log line and no value, never by an exception.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controller/serial_port.h"

// (base name without extension, extension with its dot): "fw/Quarn_MPP_V2.bin" gives
// ("Quarn_MPP_V2", ".bin").
std::optional<std::pair<std::string, std::string>> GetFileName(const std::string& path);
// The whole contents.
std::optional<Bytes> GetFileDataAll(const std::string& path);
// The contents in 1024-byte chunks (the last one may be shorter).
std::optional<std::vector<Bytes>> GetFileData(const std::string& path);
std::optional<std::uint64_t> GetFileSize(const std::string& path);

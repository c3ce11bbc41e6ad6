#pragma once
// Bytes as lower-case hexadecimal without separators, for the command log: the same text the
// host application logs for frames.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "controller/quarn_protocol.h"

namespace sim {

inline std::string hex_text(std::span<const std::uint8_t> bytes) {
    return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace sim

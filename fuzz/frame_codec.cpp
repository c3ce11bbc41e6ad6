// The frame codec fed a serial line's bytes. However the reads cut the stream (one call for all of
// it, one byte per call, or pieces of any size), it decodes the same frames to the same values,
// and it never holds back more than one frame's bytes. A frame that ends the stream is held for the
// byte after it, and handed on when none comes (the stream stops here).

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "controller/quarn_protocol.h"
#include "fuzz_support.h"

namespace {

struct Decoded {
    std::vector<std::array<int, 4>> measurements;
    std::vector<std::string> packet_lines;  // without their time stamps, which differ between runs
    QuarnVersionData version;
    QuarnSNData sn;
    bool operator==(const Decoded&) const = default;
};

// Splits `stream` into reads of 1 to `longest` bytes; `longest` 1 is byte by byte, 0 one read.
template <typename Feed>
void in_reads(std::string_view stream, std::size_t longest, std::minstd_rand& random, Feed&& feed) {
    if (longest == 0) {
        feed(stream);
        return;
    }
    while (!stream.empty()) {
        const std::size_t n = std::min<std::size_t>(stream.size(), 1 + random() % longest);
        feed(stream.substr(0, n));
        stream.remove_prefix(n);
    }
}

Decoded decode(std::string_view stream, std::size_t longest_read, std::minstd_rand random) {
    constexpr std::size_t STAMP = std::string_view("HH:MM:SS.mmm").size();
    Decoded out;
    QuarnProtocol codec;
    codec.is_updating = true;  // packet lines are decoded only while the analyzer runs
    codec.set_realtime_data_callback([&](int vout, int vrect, int isence, int mode) {
        out.measurements.push_back({vout, vrect, isence, mode});
    });
    codec.set_output_callback([&](const std::string& line) { out.packet_lines.push_back(line.substr(STAMP)); });
    const ReadTime read_at{};  // the times are not compared: the clock need not be read per call
    in_reads(stream, longest_read, random, [&](std::string_view read) {
        codec.process_received_data(read, read_at);
        FUZZ_CHECK(codec.pending_bytes() <= PROTOCOL_FRAME_MAX_SIZE);
    });
    codec.release_held_frame();
    out.version = codec.get_version_data();
    out.sn = codec.get_sn_data();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    // The cuts follow from the input itself, so that a failing input fails again when replayed.
    const std::minstd_rand random(static_cast<unsigned>(std::hash<std::string_view>{}(stream)));
    const Decoded whole = decode(stream, 0, random);
    FUZZ_CHECK(decode(stream, 1, random) == whole);
    FUZZ_CHECK(decode(stream, 300, random) == whole);
    return 0;
}

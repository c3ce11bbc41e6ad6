#pragma once
// The bootloader's YMODEM receiver, as a state machine without I/O: the caller feeds it the bytes
// that arrive and the passing time, and it answers through the send callback. Dialect of the
// tester: 'C' about once a second until a header; a header numbered 0x00 0x00 (0x00 0xFF too) is
// answered with ACK and 'C'; 1024-byte CRC blocks are checked and acknowledged (128-byte blocks
// are accepted as well); EOT gets NAK and then 'C'; the closing block gets ACK and ends it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

class YmodemReceiver {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Send = std::function<void(std::span<const std::uint8_t>)>;
    using Event = std::function<void(const nlohmann::ordered_json&)>;

    static constexpr std::uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, CRC_REQUEST = 'C';

    struct Result {
        std::string name;
        std::optional<std::uint64_t> announced_size;
        std::vector<std::uint8_t> data;  // cut to the announced size
        std::uint64_t received_bytes = 0;
        int blocks = 0;
        int bad_blocks = 0;
        std::uint8_t header_second_byte = 0;
        bool closing_block = false;
    };

    // `stall_after_blocks`: after that many acknowledged data blocks the receiver goes silent.
    YmodemReceiver(std::optional<int> stall_after_blocks, Send send, Event event);

    void start(TimePoint now);
    void on_bytes(std::span<const std::uint8_t> bytes, TimePoint now);
    void on_time(TimePoint now);
    // When on_time() next has something to do; none while only input can move it on.
    std::optional<TimePoint> next_deadline() const;

    bool finished() const { return _state == State::Done; }
    const Result& result() const { return _result; }

private:
    enum class State { WaitHeader, Receiving, AfterEot, Stalled, Done };

    void process(TimePoint now);
    void handle_block(std::span<const std::uint8_t> block, TimePoint now);
    void handle_header(std::uint8_t second, std::span<const std::uint8_t> data, TimePoint now);
    void handle_data(std::uint8_t number, std::uint8_t complement, std::span<const std::uint8_t> data);
    void handle_eot(TimePoint now);
    void reject(const char* reason, int number);
    void restart_wait(TimePoint now);
    void finish(bool closing_block);
    void send_byte(std::uint8_t byte);
    void event(nlohmann::ordered_json record);

    std::optional<int> _stall_after;
    Send _send;
    Event _event;
    State _state = State::WaitHeader;
    std::vector<std::uint8_t> _buffer;
    Result _result;
    std::uint8_t _expected = 1;
    std::optional<TimePoint> _next_c;
    TimePoint _last_input{};
};

}  // namespace sim

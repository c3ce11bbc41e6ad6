// The YMODEM sender fed what a receiver might answer: any bytes, in any order, cut short anywhere.
// The sender talks to a real pseudo-terminal, as to the tester's bootloader; its waits end as soon
// as the receiver's bytes are used up, through a clock that jumps past every time-out then.
// Whatever the answers, the transfer ends with true or false and its progress only rises.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "ymodem_update/ymodem.h"

namespace {

// More than the receiver's input queue holds would block the feeding write.
constexpr std::size_t MAX_ANSWER = 2048;

class ReceiverLine {
public:
    ReceiverLine() {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&_master, &_slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
        ::fcntl(_master, F_SETFL, O_NONBLOCK);
        port.open(name, 115200);
    }

    // Starts a transfer's exchange: what the sender wrote last time is dropped, `answer` is queued.
    void queue_answer(std::string_view answer) {
        char sink[4096];
        while (::read(_master, sink, sizeof sink) > 0) {
        }
        port.reset_input_buffer();
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(_master, answer.data() + done, answer.size() - done);
            if (n <= 0) throw std::runtime_error("pty write failed");
            done += static_cast<std::size_t>(n);
        }
        // The bytes reach the port's queue a moment after the write.
        for (int i = 0; i < 10000 && unread() < answer.size(); ++i) std::this_thread::yield();
    }

    std::size_t unread() const {
        int n = 0;
        return ::ioctl(_slave, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
    }

    SerialPort port;

private:
    int _master = -1;
    int _slave = -1;
};

// Time stands still while answer bytes wait to be read and leaps a minute at each look once they
// are gone, so every wait ends at its next look.
WaitClock answer_clock(const ReceiverLine& line) {
    auto now = std::make_shared<double>(0.0);
    return {[now, &line] {
                if (line.unread() == 0) *now += 60.0;
                return *now;
            },
            [](double) {}};
}

class NoView : public TextView {
public:
    void append(const DeviceEvent&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReceiverLine line;
    if (size > MAX_ANSWER) return 0;
    line.queue_answer(std::string_view(reinterpret_cast<const char*>(data), size));

    const Bytes image(1500, '\x5A');  // a header and two data blocks
    NoView view;
    int last_percent = -1;
    const bool sent = YModemTransfer(image, "fw.bin", line.port, view, [&](int percent) {
        FUZZ_CHECK(percent > last_percent && percent <= 100);
        last_percent = percent;
    }, answer_clock(line));
    FUZZ_CHECK(sent == (last_percent == 100));
    return 0;
}

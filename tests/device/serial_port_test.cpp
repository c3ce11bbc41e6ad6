/*
 * Tests SerialPort against a pseudo-terminal pair. It covers raw transfer of every byte value,
 * read time-outs, opening at several baud rates and its failures, closing from another thread, and
 * the loss of the device. The third constructor argument is the read time-out in seconds; a read
 * returns fewer bytes than asked once it passes. Closing the master side counts as an unplug and
 * must surface as SerialDeviceGone, while other failures raise SerialPortError.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "controller/serial_port.h"
#include "device_fixtures.h"

using namespace std::chrono_literals;

namespace {
// Elapsed seconds on the steady clock, unaffected by changes to the wall clock.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TEST(SerialPort, PassesEveryByteValueUnchangedBothWays) {
    PtyPair pty;
    SerialPort port(pty.slave_name(), 921600, 0.5, 0.5);
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(port.port(), pty.slave_name());
    EXPECT_EQ(port.baudrate(), 921600);

    Bytes all;
    // All 256 byte values, so any translation by the terminal line settings shows up as a
    // mismatch.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    tester_send(pty, all);
    Bytes got;
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < all.size() && seconds_since(start) < 2) got += port.read(all.size() - got.size());
    EXPECT_EQ(got, all);  // CR, XON/XOFF, ^C arrive as data

    EXPECT_EQ(port.write(all), all.size());
    EXPECT_EQ(tester_receive(pty), all);  // no LF to CR LF on output
}

TEST(SerialPort, ReadWaitsAtMostTheTimeoutAndInWaitingNeverWaits) {
    PtyPair pty;
    SerialPort port(pty.slave_name(), 115200, 0.1);
    EXPECT_EQ(port.in_waiting(), 0u);
    tester_send(pty, Bytes("abc"));
    ASSERT_TRUE(wait_for_waiting(port, 3));
    EXPECT_EQ(port.in_waiting(), 3u);

    auto start = std::chrono::steady_clock::now();
    // Only three bytes exist, so read(10) waits out the 0.1 s time-out and then returns them.
    EXPECT_EQ(port.read(10), "abc");  // fewer than asked once the time-out passes
    EXPECT_GE(seconds_since(start), 0.09);
    EXPECT_LT(seconds_since(start), 2.0);

    // With a zero time-out, read returns at once with whatever is waiting, here nothing.
    port.set_timeout(0);
    EXPECT_EQ(port.timeout(), 0);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(10), "");
    EXPECT_LT(seconds_since(start), 1.0);

    tester_send(pty, Bytes("xyz"));
    ASSERT_TRUE(wait_for_waiting(port, 3));
    port.reset_input_buffer();
    EXPECT_EQ(port.in_waiting(), 0u);
    port.reset_output_buffer();
}

TEST(SerialPort, OpensTheTestersBaudRatesAndReportsOpenFailures) {
    PtyPair pty;
    SerialPort port;
    EXPECT_FALSE(port.is_open());
    // Reopening the same object at another rate replaces the previous setting each time.
    for (int baud : {115200, 921600, 5120000}) {
        port.open(pty.slave_name(), baud);
        EXPECT_EQ(port.baudrate(), baud);
    }
    port.close();
    port.close();  // twice is harmless
    // After close, in_waiting and write throw instead of acting on a stale descriptor.
    EXPECT_THROW(port.in_waiting(), SerialPortError);
    EXPECT_THROW(port.write("x"), SerialPortError);

    try {
        port.open("/dev/does-not-exist-42", 921600);
        FAIL() << "open succeeded";
    } catch (const SerialPortError& e) {
        // The error text must name the port the user asked for.
        EXPECT_NE(std::string(e.what()).find("/dev/does-not-exist-42"), std::string::npos) << e.what();
    }
    EXPECT_THROW(port.open("/dev/null", 921600), SerialPortError);  // not a terminal
    EXPECT_FALSE(port.is_open());
}

// A thread blocked for up to 30 s, in a read or in a write of a megabyte, must return within 2 s
// once another thread closes the port. The object must then work again after reopening.
TEST(SerialPort, CloseFromAnotherThreadEndsABlockedReadOrWrite) {
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write" : "read");
        PtyPair pty;
        auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600, 30.0, 30.0);
        // Nobody reads the tester's side, so a megabyte fills the buffers and the write blocks.
        auto blocked = std::async(std::launch::async, [port, writing] {
            const auto start = std::chrono::steady_clock::now();
            try {
                if (writing)
                    port->write(Bytes(1 << 20, 'x'));
                else
                    port->read(100);
            } catch (const SerialPortError&) {
            }
            return seconds_since(start);
        });
        // Gives the thread time to enter the blocking call before the port is closed.
        std::this_thread::sleep_for(50ms);
        port->close();
        ASSERT_EQ(blocked.wait_for(2s), std::future_status::ready);
        EXPECT_LT(blocked.get(), 2.0);
        EXPECT_FALSE(port->is_open());

        port->open(pty.slave_name(), 921600, 0.2);  // the same object serves again
        tester_send(pty, Bytes("ok"));
        EXPECT_EQ(port->read(2), "ok");
    }
}

TEST(SerialPort, UnplugIsReportedAsDeviceGone) {
    // Each operation gets its own pseudo-terminal, so each one meets a fresh unplug.
    for (const char* operation : {"in_waiting", "read", "blocked read", "write"}) {
        SCOPED_TRACE(operation);
        PtyPair pty;
        SerialPort port(pty.slave_name(), 921600, 5.0, 0.5);
        const std::string op = operation;
        if (op == "blocked read") {
            // With a 5 s read time-out, the read is still waiting when the master side closes.
            auto pending = std::async(std::launch::async, [&] { return port.read(10); });
            std::this_thread::sleep_for(50ms);
            pty.close_master();
            ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
            EXPECT_THROW(pending.get(), SerialDeviceGone);
            continue;
        }
        pty.close_master();
        if (op == "in_waiting") EXPECT_THROW(port.in_waiting(), SerialDeviceGone);
        if (op == "read") EXPECT_THROW(port.read(10), SerialDeviceGone);
        if (op == "write") EXPECT_THROW(port.write("OUTP ON\r\n"), SerialDeviceGone);
    }
}

// Bytes that arrived before the unplug are returned by the pending read; only the next read throws
// SerialDeviceGone.
TEST(SerialPort, BytesReadBeforeAnUnplugAreReturnedAndTheLossFollows) {
    PtyPair pty;
    SerialPort port(pty.slave_name(), 921600, 5.0, 0.5);
    auto pending = std::async(std::launch::async, [&] { return port.read(100); });
    pty.write({0x06, 0x43});  // a receiver's last answer, then it vanishes
    std::this_thread::sleep_for(100ms);
    pty.close_master();
    ASSERT_EQ(pending.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(pending.get(), std::string("\x06\x43"));
    EXPECT_THROW(port.read(10), SerialDeviceGone);
}

/*
 * Exercises the controller stack over a pseudo-terminal. SerialReader drains the port and queues
 * what it reads as chunks. Pimlo, in protocol mode, hands binary chunks to a QuarnProtocol codec
 * and also writes text commands and waits for text replies. In raw mode it has no codec but still
 * yields one reading per chunk. The Connected fixture opens a Pimlo on the slave side while the
 * test plays the tester on the master side through tester_send and tester_receive. Decoding
 * happens only inside read(), so a test that needs a decoded frame polls read() until the codec's
 * update counter moves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "controller/pimlo.h"
#include "controller/serial_reader.h"
#include "device_fixtures.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;
using vlog::Level;

namespace {

// A tester on a pseudo-terminal and a protocol-mode controller connected to it.
struct Connected : testing::Test {
    PtyPair pty;
    // The third argument true gives the controller a codec; the raw-mode test passes false and
    // gets codec() == nullptr. The object is held by a shared_ptr because the flash test calls
    // lend_for_flash through owner.
    std::shared_ptr<Pimlo> owner = std::make_shared<Pimlo>(pty.slave_name(), 921600, true);
    Pimlo& pimlo = *owner;

    // Sends bytes as the tester and polls until the controller has decoded them.
    void deliver(const Bytes& bytes) {
        // The update counter is the only sign that a frame was decoded. Bytes written on the
        // master side stay in the port until read() moves them into the codec.
        const int before = pimlo.codec()->_data_update_count;
        tester_send(pty, bytes);
        // At most 200 polls of about 1 ms each. If the frame never decodes, the loop simply ends
        // and the caller's assertions fail instead of the test hanging.
        for (int i = 0; i < 200 && pimlo.codec()->_data_update_count == before; ++i) {
            pimlo.read();
            std::this_thread::sleep_for(1ms);
        }
    }
};

}  // namespace

// Bytes already waiting when the reader is built are dropped, so the first read() returns 0 and
// queues nothing. Bytes sent afterwards come back as a single binary chunk.
TEST(SerialReader, DiscardsStaleBytesAndQueuesWhatIsWaitingAsOneChunk) {
    PtyPair pty;
    auto port = std::make_shared<SerialPort>(pty.slave_name(), 921600);
    const Bytes stale("stale bytes of an earlier session");
    tester_send(pty, stale);
    // The stale bytes must be in the port's input before the reader exists; otherwise they would
    // count as fresh data.
    ASSERT_TRUE(wait_for_waiting(*port, stale.size()));
    SerialReader reader(port);
    EXPECT_EQ(reader.read(), 0);
    EXPECT_TRUE(reader.binary_queue.empty());

    // Ten bytes sent together must come back as exactly one entry in binary_queue, with read()
    // returning CHUNK_QUEUED and ascii_queue left empty.
    const Bytes ten = hex_bytes("EE 0F 00 01 02 03 04 05 06 07");
    tester_send(pty, ten);
    ASSERT_TRUE(wait_for_waiting(*port, ten.size()));
    EXPECT_EQ(reader.read(), SerialReader::CHUNK_QUEUED);
    EXPECT_EQ(reader.binary_queue.size(), 1u);
    EXPECT_EQ(to_hex(*reader.binary_queue.try_pop()), "ee0f0001020304050607");
    EXPECT_TRUE(reader.ascii_queue.empty());

    // The capture starts just before close, so the final check asserts that neither close nor a
    // read after it logs anything.
    LogCapture log;
    reader.close();
    EXPECT_FALSE(port->is_open());
    // After close, read returns 0 instead of throwing.
    EXPECT_EQ(reader.read(), 0);
    EXPECT_TRUE(log.entries().empty());
}

// Closing the master side acts as an unplug. The reader must let SerialDeviceGone out of read()
// rather than swallowing it.
TEST(SerialReader, LetsAnUnplugThrough) {
    PtyPair pty;
    SerialReader reader(std::make_shared<SerialPort>(pty.slave_name(), 921600));
    pty.close_master();
    EXPECT_THROW(reader.read(), SerialDeviceGone);
}

TEST_F(Connected, StartProtocolPutsTheFrameOnTheWire) {
    // Each command frame takes the next sequence number. The two frames differ at byte 3, the
    // sequence (01 then 02), and at byte 5, the command (8 for start, 6 for version).
    pimlo.quarn_start_protocol();
    EXPECT_EQ(tester_receive(pty), hex_bytes("EE 01 00 01 0A 08 00 00 00 00"));
    pimlo.quarn_check_version();
    EXPECT_EQ(tester_receive(pty), hex_bytes("EE 01 00 02 0A 06 00 00 00 00"));
}

TEST_F(Connected, ParseMessageGivesEachFrameOnceWithPlausibilityFallbacks) {
    // Reduces a reading to its (vout, iout) pair, so one comparison checks both fields and a
    // missing reading compares as nullopt.
    const auto volts_amps = [](const std::optional<FrameReading>& r) {
        return r ? std::optional(std::pair(r->vout, r->iout)) : std::nullopt;
    };
    EXPECT_EQ(pimlo.read(), 0);
    EXPECT_EQ(pimlo.parse_message(), std::nullopt);

    deliver(EXAMPLE_MEASUREMENT_FRAME);
    const auto first = pimlo.parse_message();
    EXPECT_EQ(volts_amps(first), std::pair(5.0, 1.2));
    EXPECT_EQ(first->seq, 5);
    // parse_message consumes the reading it returns; asking again without a new frame yields
    // nothing.
    EXPECT_EQ(pimlo.parse_message(), std::nullopt) << "no frame, no reading";

    // Each row is one frame and the (volts, amps) it must yield. An out-of-range field falls back
    // on its own, independently of the other. For example, 31000 mV keeps 5.0 V but accepts 1.2 A;
    // 3500 mA then keeps 1.2 A but accepts 6.0 V.
    const struct {
        int vout_mv, isence_ma;
        std::pair<double, double> reading;
    } steps[] = {
        {31000, 1200, {5.0, 1.2}},  // above 30 V: the last accepted voltage
        {6000, 3500, {6.0, 1.2}},   // above 3 A: the last accepted current
        {30000, 3000, {30.0, 3.0}}, // the limits themselves are plausible
    };
    for (const auto& s : steps) {
        deliver(measurement_frame(s.vout_mv, s.isence_ma));
        EXPECT_EQ(volts_amps(pimlo.parse_message()), s.reading);
    }
    // quarn_get_data reports the codec's raw value in millivolts, 30000 for the last frame.
    EXPECT_EQ(pimlo.quarn_get_data()->vol, 30000);

    const auto lease = owner->lend_for_flash();
    EXPECT_TRUE(pimlo.lent());
    // Lending the port sends getmsg 0 before anything else.
    EXPECT_EQ(tester_receive(pty), "getmsg 0\r\n");  // the stream stops for the flash
    // A lent port may be the bootloader's: no text command goes into it.
    EXPECT_THROW(pimlo.set_output(true), std::runtime_error);
    // The refused set_output wrote nothing to the wire.
    EXPECT_EQ(tester_receive(pty, 50ms), "");
    // While the port is lent, frames still update the codec, but parse_message hands out no
    // reading.
    deliver(measurement_frame(7000, 700));
    EXPECT_EQ(pimlo.codec()->vout_data, 7000);  // frames still reach the codec
    EXPECT_EQ(pimlo.parse_message(), std::nullopt);
}

// Each entry pairs a call with the exact line it must write. Set values get two decimals, rounded
// (5.126 gives 5.13). Power gets none (15.4 gives setpower 15). Booleans become ON/OFF or 1/0
// depending on the command. request_message defaults to 100 and accepts the ends 0 and 65535.
TEST_F(Connected, TextCommandsWriteTheirLines) {
    const struct {
        std::function<void()> call;
        const char* wire;
    } commands[] = {
        {[&] { pimlo.set_voltage(5.126); }, "VOLT 5.13\r\n"},
        {[&] { pimlo.set_current(1.2); }, "CURR 1.20\r\n"},
        {[&] { pimlo.a().set_output(true); }, "OUTP ON\r\n"},
        {[&] { pimlo.set_output(false); }, "OUTP OFF\r\n"},
        {[&] { pimlo.set_max_power(15.4); }, "setpower 15\r\n"},
        {[&] { pimlo.set_short_protect(true); }, "setSFB 1\r\n"},
        {[&] { pimlo.set_key_lock(false); }, "lockkey 0\r\n"},
        {[&] { pimlo.calibrate_output(); }, "calibus 1\r\n"},
        {[&] { pimlo.calibrate_input(); }, "calibus 2\r\n"},
        {[&] { pimlo.request_message(); }, "getmsg 100\r\n"},
        {[&] { pimlo.request_message(0); }, "getmsg 0\r\n"},
        {[&] { pimlo.request_message(65535); }, "getmsg 65535\r\n"},
    };
    for (const auto& c : commands) {
        c.call();
        EXPECT_EQ(tester_receive(pty), c.wire);
    }
    // Values outside 0 to 65535 throw range_error before anything is written, as the empty receive
    // below confirms.
    EXPECT_THROW(pimlo.request_message(65536), std::range_error);
    EXPECT_THROW(pimlo.request_message(-1), std::range_error);
    EXPECT_EQ(tester_receive(pty, 50ms), "");
}

// The measurement frame is sent first and no reply ever comes. The query must give up after at
// least 50 ms and well under 2 s, yet the frame is decoded while the query waits.
TEST_F(Connected, QueriesTimeOutWhileFramesKeepFlowing) {
    tester_send(pty, EXAMPLE_MEASUREMENT_FRAME);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pimlo.get_set_voltage(), ResponseTimeout);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.05);
    EXPECT_LT(waited, 2.0);
    EXPECT_EQ(tester_receive(pty), "get vset\r\n");
    EXPECT_EQ(pimlo.codec()->vout_data, 5000);  // decoded during the wait

    // With async mode on, the time-out surfaces as a runtime_error with exactly this text.
    pimlo.set_async_mode(true);
    try {
        pimlo.get_set_current();
        FAIL() << "no time-out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Timeout waiting for response");
    }
    EXPECT_EQ(tester_receive(pty), "get iset\r\n");
}

// Replies are pushed straight into the reader's ASCII queue, so each query consumes one prepared
// reply. An implausible measured value is replaced by the last plausible one. For voltage, 0.005,
// 2.0 and 31 fall back; for current, 0.001 and 3.5 do, while 2.0 A is accepted. Surrounding blanks
// and CR LF are ignored.
TEST_F(Connected, MeasuredValueQueriesMaskImplausibleReadings) {
    pimlo.set_async_mode(true);
    const struct {
        const char* reply;
        double volts;
    } voltage[] = {{"5.0", 5.0}, {"0.005", 5.0}, {"5.1", 5.1}, {"2.0", 5.1}, {" 4.9\r\n", 4.9}, {"31", 4.9}};
    for (const auto& v : voltage) {
        pimlo.reader().ascii_queue.push(v.reply);
        EXPECT_DOUBLE_EQ(pimlo.get_output_voltage(), v.volts) << v.reply;
    }
    // Only the first ten characters are compared, because the six queries may arrive together in
    // one receive.
    EXPECT_EQ(tester_receive(pty).substr(0, 10), "MEAS:VOLT?");

    const struct {
        const char* reply;
        double amperes;
    } current[] = {{"1.5", 1.5}, {"0.001", 1.5}, {"2.0", 2.0}, {"3.5", 2.0}};
    for (const auto& c : current) {
        pimlo.reader().ascii_queue.push(c.reply);
        EXPECT_DOUBLE_EQ(pimlo.get_output_current(), c.amperes) << c.reply;
    }
    // A reply that is not a number throws instead of falling back.
    pimlo.reader().ascii_queue.push("abc");
    EXPECT_THROW(pimlo.get_output_current(), std::runtime_error);
}

// Two reads both throw SerialDeviceGone, but only one error is logged. A query waiting for its
// reply also throws it, because its polling reads the port.
TEST_F(Connected, UnplugRaisesFromReadAndIsLoggedOnce) {
    LogCapture log(Level::Error);
    deliver(EXAMPLE_MEASUREMENT_FRAME);
    pty.close_master();
    EXPECT_THROW(pimlo.read(), SerialDeviceGone);
    EXPECT_THROW(pimlo.read(), SerialDeviceGone);
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_THROW(pimlo.get_set_voltage(), SerialDeviceGone);  // a query's polling notices it too
}

TEST_F(Connected, CloseStopsTrafficQuietly) {
    // After close, commands neither send nor throw, and read returns 0.
    LogCapture log(Level::Info);
    pimlo.close();
    // Matched as written, with the double space after Quarn.
    EXPECT_EQ(log.count(Level::Info, "Quarn  closed"), 1);
    pimlo.quarn_start_protocol();  // nothing sent, nothing raised
    pimlo.request_message(20);
    EXPECT_EQ(pimlo.read(), 0);
    EXPECT_EQ(pimlo.codec()->_seq, 1);
    EXPECT_EQ(tester_receive(pty, 50ms), "");
}

// A named port that cannot be opened throws SerialPortError. With no port given and
// VESK_VIRTUAL_PORTS pointing at a missing file, construction fails with the two-line text checked
// below.
TEST(Pimlo, ConstructionFailuresCarryTheTextTheUserSees) {
    EXPECT_THROW(Pimlo(std::string("/dev/does-not-exist-42"), 921600, true), SerialPortError);

    setenv("VESK_VIRTUAL_PORTS", "/nonexistent/registry.json", 1);
    try {
        Pimlo pimlo(std::nullopt, 921600, true);
        FAIL() << "connected without a tester";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find Quarn\n请检查连接是否正确");
    }
    // Unset here so that later tests do not inherit the registry path.
    unsetenv("VESK_VIRTUAL_PORTS");
}

// In raw mode there is no codec, so quarn_get_data gives nullopt. One chunk still becomes one
// FrameReading, and a second parse yields nothing.
TEST(Pimlo, RawModeReadsOneRecordPerChunk) {
    PtyPair pty;
    Pimlo pimlo(pty.slave_name(), 921600, false);
    EXPECT_EQ(pimlo.codec(), nullptr);
    pimlo.quarn_start_protocol();
    EXPECT_EQ(pimlo.quarn_get_data(), std::nullopt);
    tester_send(pty, measurement_frame(5000, 1200, 9000));
    // Polls read() at most 100 times, until it reports data.
    for (int i = 0; i < 100 && pimlo.read() == 0; ++i) std::this_thread::sleep_for(1ms);
    const auto reading = pimlo.parse_message();
    ASSERT_TRUE(reading);
    // read_at_s is copied from the result because the time of the read cannot be predicted.
    EXPECT_EQ(*reading, (FrameReading{5.0, 1.2, 1, -1, 0, reading->read_at_s}));
    EXPECT_EQ(pimlo.parse_message(), std::nullopt);
}

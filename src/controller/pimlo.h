#pragma once
// One connection to the tester in normal mode: the open port, its chunk reader and (in protocol
// mode) the frame codec. Offers the tester's line-based text commands, the frame commands, and
// the read-out the acquisition worker calls every period: read() feeds received bytes to the
// codec, parse_message() hands out the frames read, one reading per measurement frame.
//
// No lock of its own: the GUI thread uses it; a firmware flash uses its port and codec only
// through the lease of lend_for_flash(), under which the controller hands out no samples and
// writes no text command. The codec, which both reach, guards itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "controller/quarn_protocol.h"
#include "controller/serial_port.h"
#include "controller/serial_reader.h"

// The reading of one measurement frame: volts, amperes, a state that is always 1, the tester's
// sequence number of the frame (-1 without the frame codec), the frames lost on the link
// right before it, and when its bytes were read.
struct FrameReading {
    double vout = 0.0;
    double iout = 0.0;
    int state = 1;  // 1: the tester reports its output on, 0: off (a raw record cannot tell: 1)
    int seq = -1;
    std::uint32_t missed_before = 0;
    double read_at_s = 0.0;  // monotonic seconds, as ReadTime::monotonic_s()
    bool operator==(const FrameReading&) const = default;
};

// A reply that did not come within the time-out ("Timeout waiting for response").
class ResponseTimeout : public std::runtime_error {
public:
    ResponseTimeout() : std::runtime_error("Timeout waiting for response") {}
};

class Pimlo : public std::enable_shared_from_this<Pimlo> {
public:
    // A firmware flash's hold on the controller's port and codec. While it lives the controller
    // is blocked (parse_message gives nothing), waits for replies without polling the port, and
    // has had its unread input discarded; the flash may re-open the port object on other port
    // names. Destroying it gives the controller back as it was. It keeps the controller alive.
    class FlashLease {
    public:
        explicit FlashLease(std::shared_ptr<Pimlo> controller);
        ~FlashLease();
        FlashLease(const FlashLease&) = delete;
        FlashLease& operator=(const FlashLease&) = delete;

        const std::shared_ptr<SerialPort>& port() const { return _controller->_ser; }
        const std::shared_ptr<QuarnProtocol>& codec() const { return _controller->_codec; }
        // The port name the controller was on when lent.
        const std::string& port_name() const { return _port_name; }

    private:
        std::shared_ptr<Pimlo> _controller;
        std::string _port_name;
        bool _async_mode;
    };


    static constexpr double MAX_PLAUSIBLE_VOLTAGE = 30.0;
    static constexpr double MAX_PLAUSIBLE_CURRENT = 3.0;

    // Without a port name the one attached tester is looked up (_find_port_name). Throws
    // std::runtime_error (no tester, several testers, SerialPortError when the port cannot be
    // opened); nothing stays open after a failure.
    explicit Pimlo(std::optional<std::string> port, int baudrate = 921600, bool use_quarn_protocol = false);
    Pimlo(const Pimlo&) = delete;
    Pimlo& operator=(const Pimlo&) = delete;

    void close();
    Pimlo& a() { return *this; }
    // Stops the tester's stream and lends port and codec to a firmware flash (see FlashLease).
    // The controller must be owned by a shared_ptr.
    std::unique_ptr<FlashLease> lend_for_flash();

    // Polls the port once and, in protocol mode, feeds every queued chunk to the codec; a frame
    // that ended the bytes read is handed on when the next bytes come or a streaming period passes
    // without them, so its reading comes at most a period later, stamped with the time of the read
    // that brought it. Returns the reader's result (0 or 2). Transient port errors are logged and give 0; a tester that is
    // gone (SerialDeviceGone) raises, after the bytes received before it were decoded.
    int read();
    // The reading of the oldest measurement frame not handed out yet; no value when every frame
    // read so far has been (no frame, no reading) or while a firmware update blocks the controller.
    std::optional<FrameReading> parse_message();
    // Frames lost on the link since the controller was opened.
    std::int64_t dropped_frames() const { return _codec ? _codec->dropped_frames() : 0; }

    // The port, shared with a flash that re-opens it on the bootloader's port.
    const std::shared_ptr<SerialPort>& serial_port() const { return _ser; }
    // Its name; empty once there is no port.
    std::string port_name() const { return _ser ? _ser->port() : std::string(); }
    // The frame codec, null without protocol mode. Shared with a flash, which sends its commands
    // through it.
    const std::shared_ptr<QuarnProtocol>& codec() const { return _codec; }
    // false: query operations poll the port while they wait; true: they wait on the reply queue
    // only (the acquisition worker polls).
    bool async_mode() const { return _async_mode; }
    void set_async_mode(bool on) { _async_mode = on; }
    // Whether a firmware flash holds the port and codec (see FlashLease).
    bool lent() const { return _firmware_update_blocked; }
    // The reply lines of the text queries wait here.
    SerialReader& reader() { return *_reader; }

    // Text command set (ASCII, one write each).
    void set_voltage(double volts);
    void set_current(double amperes);
    void set_output(bool on);
    void set_max_power(double watts);
    void set_short_protect(bool on);
    void set_key_lock(bool on);
    void calibrate_output();
    void calibrate_input();
    // Interval in ms, 0 stops the stream; outside 0..65535 throws std::range_error before writing.
    void request_message(long long interval_ms = 100);
    double get_set_voltage();
    double get_set_current();
    // The set-point queries in two halves, for a caller that must not wait on its thread: the
    // question, then after the reply time-out the answer if one came (ResponseTimeout if not).
    enum class SetPoint { Voltage, Current };
    void ask_set_point(SetPoint which);
    double answered_set_point();
    double get_output_voltage();
    double get_output_current();
    double get_output_power();

    // Frame commands; each does nothing (or gives no value) without a codec.
    void quarn_start_protocol();
    void quarn_enter_bootloader();
    void quarn_check_sn();
    void quarn_check_version();
    void quarn_factory_reset();
    std::optional<QuarnDefaultData> quarn_get_data() const;
    std::optional<QuarnVersionData> quarn_get_version_info() const;
    std::optional<QuarnSNData> quarn_get_sn_info() const;
    void quarn_set_output_callback(QuarnProtocol::OutputCallback callback);
    void quarn_set_packet_callback(QuarnProtocol::PacketCallback callback);
    void quarn_set_updating(bool updating);

    // How long a reply is waited for.
    static constexpr double REPLY_TIMEOUT_S = 0.05;

private:
    // Waits for one reply line (see async_mode()); throws ResponseTimeout.
    std::string _read_until_ok(double timeout = REPLY_TIMEOUT_S);

    std::shared_ptr<SerialPort> _ser;
    std::unique_ptr<SerialReader> _reader;
    double _last_readout_v = 0.0;
    double _last_readout_i = 0.0;
    bool _async_mode = false;
    bool _use_quarn_protocol = false;
    std::shared_ptr<QuarnProtocol> _codec;
    bool _firmware_update_blocked = false;
    long long _parse_call_count = 0;

    void _write_text(const std::string& text);
    double _query_number(const std::string& query);
    std::optional<FrameReading> _parse_raw_chunk();
    std::pair<double, double> _apply_fallbacks(double volts, double amperes);

    bool _accessing_logged = false;
    bool _stream_established_logged = false;
    bool _first_return_logged = false;
    bool _device_lost_logged = false;
    // How long a complete frame that ended the bytes read waits for the byte after it: the
    // streaming period last asked for (a reply before any stream comes at once).
    std::chrono::steady_clock::duration _frame_hold = std::chrono::milliseconds(10);
    std::chrono::steady_clock::time_point _last_bytes_at;
};

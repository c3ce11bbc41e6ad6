#pragma once
// Codec of the tester's binary frames (start byte 0xEE).
//
// Received frame: EE, data_length (u16 LE), seq, crc8, cmd (u16 LE), payload of data_length - 2
// bytes, two trailing bytes; data_length + 7 bytes in all. Checksums are not verified.
// Sent frame: EE, payload length (u16 LE), seq (counter), 0x0A, cmd (u16 LE), payload, 00 00.
//
// Received bytes are a stream: process_received_data() takes whatever one serial read returned,
// decodes every complete frame in it in order, and keeps the tail (at most one frame, see below)
// to be completed by the next chunk, so no frame is lost to read timing. Bytes
// before a start byte are logged and skipped; a length field announcing a frame longer than
// PROTOCOL_FRAME_MAX_SIZE is a false start and decoding resumes at the next 0xEE.
//
// The frames carry no checksum we can rely on, so their own structure guards against a frame cut
// short on the link: where bytes follow a frame, they must begin the next frame (0xEE). Otherwise
// the frame's length field reached into its successor, the frame is dropped (counted as
// truncated) and decoding resumes at the next 0xEE after its start. A complete frame that ends a
// chunk is therefore held until the next chunk brings the byte after it, so that a stream decodes
// to the same frames however the reads cut it; when no byte follows (the stream paused or
// stopped), the reader hands it on with release_held_frame() after a streaming period.
//
// Frames and packets carry the time of the read that brought their last byte, also when they were
// held and handed on later.
//
// Every accepted measurement frame is queued (take_measurement()), so a reader that comes late
// still gets each frame once, in order. The tester numbers its frames (seq, all commands share
// the counter): a number skipped between two received frames is a frame lost on the link, counted
// in dropped_frames() and carried by the next measurement frame.
//
// The codec owns no port and no thread. It guards itself with a lock: the GUI thread decodes and
// sends through it while a firmware flash's thread sends the bootloader commands. Callbacks run
// under the lock, on the thread that decodes or sends; they may call the codec again.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "controller/serial_port.h"
#include "qi/qi_packet.h"

enum CommandList : int {
    QUARN_DEFAULT_DATA_CMD_ID = 1,
    QUARN_EXT_RESULT_DATA_CMD_ID = 2,
    QUARN_CMD_ENTER_BOOTLOADER_CMD_ID = 3,
    QUARN_CMD_ENTER_BOOTLOADER_RX_CMD_ID = 4,
    QUARN_CMD_CHECK_SN_CMD_ID = 5,
    QUARN_CMD_CHECK_VERSION_CMD_ID = 6,
    QUARN_CMD_FACTORY_RESET_CMD_ID = 7,
    QUARN_CMD_START_PROTOCOL_CMD_ID = 8,
    QUARN_DATA_ASK_PROTOCOL_ID = 9,
    QUARN_DATA_FSK_PROTOCOL_ID = 10,
};

inline constexpr std::size_t PROTOCOL_FRAME_MAX_SIZE = 265;
inline constexpr std::uint8_t PROTOCOL_SOF = 0xEE;

struct FrameHeader {
    int sof = 238;
    int data_length = 0;
    int seq = 0;
    int crc8 = 0;
};

struct DataPackage {
    FrameHeader header;
    int cmd = 0;
    Bytes data;
    int crc16 = 0;
};

struct QuarnDefaultData {
    int vrect = 0;
    int vol = 0;
    int isence = 0;
    int opmode = 0;
    bool operator==(const QuarnDefaultData&) const = default;
};

// The power transfer as the latest measurement frame reported it; `measured` is false before the
// first frame.
struct QuarnTransferData {
    bool measured = false;
    int control_error = 0;
    int received_power = 0;
    int frequency = 0;
};

struct QuarnVersionData {
    std::string software_version;
    std::string hardware_version;
    bool operator==(const QuarnVersionData&) const = default;
};

struct QuarnSNData {
    std::string sn;
    bool operator==(const QuarnSNData&) const = default;
};

// When the bytes of a frame were read: on the samples' monotonic clock and on the wall clock of
// the packet lines.
struct ReadTime {
    std::chrono::steady_clock::time_point monotonic;
    std::chrono::system_clock::time_point wall;
    static ReadTime now() { return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()}; }
    // Seconds of the steady clock since its epoch, as the samples are stamped.
    double monotonic_s() const { return std::chrono::duration<double>(monotonic.time_since_epoch()).count(); }
};

// One accepted measurement frame, as queued for the reader.
struct MeasurementFrame {
    int vrect = 0;
    int vout = 0;
    int isence = 0;
    int mode = 0;
    int seq = 0;
    // Frames the tester numbered since the previous received frame but that never arrived whole
    // (any command: a lost Qi packet counts too).
    std::uint32_t missed_before = 0;
    // Monotonic seconds (ReadTime::monotonic_s) of the read that brought the frame's last byte.
    double read_at_s = 0.0;
    bool operator==(const MeasurementFrame&) const = default;
};

class QuarnProtocol {
public:
    // Frames kept for a reader that does not come: about two minutes at the fastest stream. Older
    // ones are dropped and counted as dropped frames.
    static constexpr std::size_t MAX_QUEUED_MEASUREMENTS = 65536;

    using SendCallback = std::function<void(const Bytes&)>;
    using OutputCallback = std::function<void(const std::string&)>;
    using RealtimeCallback = std::function<void(int vout, int vrect, int isence, int mode)>;
    // The same ASK/FSK packets as the output lines, as values for the decoder: the shown bytes,
    // the line's wall-clock time and the monotonic time of the measurement samples.
    using PacketCallback = std::function<void(const qi::CapturedPacket&)>;

    void set_send_data_callback(SendCallback callback);
    void set_output_callback(OutputCallback callback);
    void set_realtime_data_callback(RealtimeCallback callback);
    void set_packet_callback(PacketCallback callback);
    OutputCallback output() const;
    // Lines and packets are produced only while updating.
    void set_updating(bool updating);
    bool updating() const;

    // Decodes every complete frame of the stream so far (see the file comment); `read_at` is when
    // the chunk was read (chunks taken by one read share it). Malformed input is logged, never
    // thrown; a failure of the output callback reaches the caller, and the frames after the
    // failing one are kept for the next call.
    void process_received_data(std::string_view chunk, const ReadTime& read_at = ReadTime::now());

    void enter_bootloader_cmd() { _send_command(QUARN_CMD_ENTER_BOOTLOADER_CMD_ID, Bytes(1, '\x00')); }
    void enter_bootloader_rx_cmd() { _send_command(QUARN_CMD_ENTER_BOOTLOADER_RX_CMD_ID, Bytes(1, '\x01')); }
    void check_sn_cmd() { _send_command(QUARN_CMD_CHECK_SN_CMD_ID); }
    void check_version_cmd() { _send_command(QUARN_CMD_CHECK_VERSION_CMD_ID); }
    void factory_reset_cmd() { _send_command(QUARN_CMD_FACTORY_RESET_CMD_ID); }
    void start_protocol_cmd() { _send_command(QUARN_CMD_START_PROTOCOL_CMD_ID); }

    QuarnDefaultData get_default_data() const;
    QuarnVersionData get_version_data() const;
    QuarnTransferData get_transfer_data() const;
    QuarnSNData get_sn_data() const;
    // Forgets the serial number answered, so that an old one cannot pass for the next answer.
    void clear_sn_data();

    // Payload of one complete frame given its length field; empty (with a warning) when the
    // length field is below 2 or the frame is shorter than it announces.
    static Bytes safe_array_copy(std::string_view frame, int data_length);
    void _process_payload(int cmd, std::string_view payload, const ReadTime& read_at);
    FrameHeader _pack_header(std::size_t payload_length);
    static Bytes _struct_to_bytes(const DataPackage& package);
    void _send_command(int cmd, const Bytes& payload = Bytes(1, '\x00'));

    // Bytes of an incomplete frame, or of a complete one held, waiting for the next chunk.
    std::size_t pending_bytes() const;
    // Whether the bytes waiting are a complete frame held for the byte after it.
    bool holds_complete_frame() const;
    // Decodes a complete frame held at the end of the stream as it is: for when no byte has
    // followed it for a streaming period. Does nothing when no complete frame is held.
    void release_held_frame();

    // The oldest measurement frame not yet taken, or no value.
    std::optional<MeasurementFrame> take_measurement();
    std::size_t queued_measurements() const;
    // Frames lost since the codec was created: numbers skipped in the tester's sequence, and
    // measurements dropped from a queue nobody read.
    std::int64_t dropped_frames() const;
    // Frames dropped because the bytes after them did not start a frame (cut short on the link).
    std::int64_t truncated_frames() const;

    int _seq = 0;
    int vrect_data = 0;
    int vout_data = 0;
    int isence_data = 0;
    int mode_data = 0;
    int temp_data = 0;
    int opferq_data = 0;
    int cep_data = 0;
    int rpp_data = 0;
    std::string sn_data;
    std::string software_version;
    std::string hardware_version;
    SendCallback send_data_callback;
    OutputCallback output_callback;
    RealtimeCallback _realtime_data_callback;
    // Packets, like lines, are produced only while is_updating is true.
    PacketCallback packet_callback;
    bool is_updating = false;
    bool _data_update_logged = false;
    std::int64_t _payload_warning_count = 0;
    std::int64_t _data_update_count = 0;
    // Stray head bytes and impossible frame lengths: a noisy line gives hundreds a second.
    std::int64_t _resync_warning_count = 0;
    bool _length_logged = false;
    std::shared_ptr<SerialPort> _ser;

private:
    // Decodes the frames of `stream` from its start; returns how many bytes were consumed (the
    // rest is an incomplete frame). `consumed` is kept current so that an exception from a
    // callback leaves it just after the frame that raised.
    void _decode_stream(std::string_view stream, std::size_t& consumed, const ReadTime& read_at);
    void _dispatch_frame(std::string_view frame, const ReadTime& read_at);
    void _process_measurement(std::string_view payload);
    // Hands one ASK/FSK payload to the line and packet callbacks that are set.
    void _emit_packet(bool ask, std::string_view payload, const ReadTime& read_at);

    // Counts the sequence numbers skipped before a received frame.
    void _note_sequence(unsigned seq);

    mutable std::recursive_mutex _mutex;
    Bytes _pending;
    ReadTime _pending_read_at;  // of the read that brought the last of the pending bytes
    std::deque<MeasurementFrame> _measurements;
    std::optional<unsigned> _last_seq;
    std::uint32_t _missed_since_measurement = 0;
    std::int64_t _dropped_frames = 0;
    std::int64_t _truncated_frames = 0;
    std::int64_t _gap_warning_count = 0;  // a bad link skips numbers many times a second
};

// Lower-case hexadecimal text of bytes, two characters per byte.
std::string to_hex(std::string_view bytes);
// Local wall-clock time as HH:MM:SS.mmm (milliseconds truncated, not rounded): the time stamp of
// packet lines, and of the analyzer's own entries beside them.
std::string packet_timestamp();
std::string packet_timestamp(std::chrono::system_clock::time_point time);

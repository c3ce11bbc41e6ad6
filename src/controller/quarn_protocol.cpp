/*
 * Decodes the tester's byte stream into frames and turns them into stored readings, queued
 * measurements, packet lines and packet values, and it also builds the frames sent to the tester.
 * process_received_data() joins each chunk to the bytes held in _pending. _decode_stream() then
 * cuts out the frames that a following 0xEE confirms, and _dispatch_frame() counts sequence gaps,
 * queues measurements and routes the payload by command through _process_payload(). The public
 * methods take the recursive _mutex, so a locked method can call holds_complete_frame(), and a
 * callback can call back in, without deadlock.
 */
#include "controller/quarn_protocol.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "controller/device_event.h"
#include "logging/log.h"

namespace {

// Runs `access` under the codec's lock; what it returns is a copy made under it.
template <typename Access>
auto guarded(std::recursive_mutex& mutex, Access access) -> decltype(access()) {
    // The lock is held until the copy is returned, so a caller sees fields from one moment; with a
    // lambda returning void this only runs it under the lock.
    std::lock_guard lock(mutex);
    return access();
}

// Casting through unsigned char makes bytes 0x80 and above read as 128..255 instead of negative
// values.
inline unsigned byte_at(std::string_view data, std::size_t offset) {
    return static_cast<unsigned char>(data[offset]);
}

// The low byte comes first: bytes 0x05 0x01 give 0x0105 = 261.
inline int u16_le(std::string_view data, std::size_t offset) {
    return static_cast<int>(byte_at(data, offset) | (byte_at(data, offset + 1) << 8));
}

// The received frames' fields around the payload: 7 header bytes before it, 2 bytes after it.
constexpr std::size_t HEADER_SIZE = 7;
// Seven header bytes, minus the two command bytes that data_length already counts, plus two
// trailing bytes: 7 - 2 + 2 = 7.
constexpr std::size_t FRAME_OVERHEAD = 7;  // a received frame is data_length + 7 bytes

// Returns a view into `frame`, valid only while those bytes live; the payload starts after the 7
// header bytes and is data_length - 2 long, because data_length counts the two command bytes.
std::string_view payload_view(std::string_view frame, int data_length) {
    if (data_length < 2) {
        LOG_WARNING("Invalid data parameters");
        return {};
    }
    // Header plus payload is 7 + (data_length - 2) = data_length + 5 bytes, and the two trailing
    // bytes are not required here; for example, data_length 17 needs at least 22 bytes.
    if (frame.size() < static_cast<std::size_t>(data_length) + 5) {
        LOG_WARNING("Data length insufficient");
        return {};
    }
    return frame.substr(HEADER_SIZE, static_cast<std::size_t>(data_length) - 2);
}

// ASCII text of reply bytes: bytes outside ASCII are dropped, trailing NULs removed.
std::string ascii_text(std::string_view bytes) {
    // Non-ASCII bytes are removed first; a NUL inside the text is kept, and only a run of NULs at
    // the end is stripped.
    std::string text;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80) text.push_back(c);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Warnings of resynchronisation are thinned: the 1st, then every 1000th.
bool resync_warning_due(std::int64_t& count) { return ++count % 1000 == 1; }

// The byte values these messages name as ACK or Ymodem bytes are logged at debug level every time
// and leave the counter untouched; any other stray byte shares the thinned resynchronisation
// warnings.
void log_stray_bytes(unsigned first, std::int64_t& resync_warnings) {
    if (first == 0x06)
        LOG_DEBUG("Received ACK during potential Ymodem transfer: {:02X}", first);
    else if (first == 0x15 || first == 0x18 || first == 0x43)
        LOG_DEBUG("Received Ymodem protocol byte: {:02X}", first);
    else if (resync_warning_due(resync_warnings))
        LOG_WARNING("Unexpected head byte: {:02X} (warning #{})", first, resync_warnings);
}

}  // namespace

std::string packet_timestamp() { return packet_timestamp(std::chrono::system_clock::now()); }

std::string packet_timestamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Milliseconds within the second are truncated: 1234.567891 s since the epoch gives 567891 µs,
    // then 567 ms.
    const auto ms = duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000 / 1000;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, ms);
}

std::string to_hex(std::string_view bytes) {
    // Each byte becomes its high nibble then its low nibble, so 0xA7 gives "a7".
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

// The setters swap the callback under the lock, so a decode on another thread runs with either the
// old callback or the new one.
void QuarnProtocol::set_send_data_callback(SendCallback callback) {
    guarded(_mutex, [&] { send_data_callback = std::move(callback); });
}
void QuarnProtocol::set_output_callback(OutputCallback callback) {
    guarded(_mutex, [&] { output_callback = std::move(callback); });
}
void QuarnProtocol::set_realtime_data_callback(RealtimeCallback callback) {
    guarded(_mutex, [&] { _realtime_data_callback = std::move(callback); });
}
void QuarnProtocol::set_packet_callback(PacketCallback callback) {
    guarded(_mutex, [&] { packet_callback = std::move(callback); });
}
// Returns a copy taken under the lock, which the caller can invoke after the lock is released.
QuarnProtocol::OutputCallback QuarnProtocol::output() const { return guarded(_mutex, [&] { return output_callback; }); }
void QuarnProtocol::set_updating(bool updating) { guarded(_mutex, [&] { is_updating = updating; }); }
bool QuarnProtocol::updating() const { return guarded(_mutex, [&] { return is_updating; }); }

QuarnDefaultData QuarnProtocol::get_default_data() const {
    return guarded(_mutex, [&] { return QuarnDefaultData{vrect_data, vout_data, isence_data, mode_data}; });
}
QuarnTransferData QuarnProtocol::get_transfer_data() const {
    // `measured` is _data_update_logged, which becomes true with the first measurement payload of
    // 13 or more bytes.
    return guarded(_mutex, [&] { return QuarnTransferData{_data_update_logged, cep_data, rpp_data, opferq_data}; });
}
QuarnVersionData QuarnProtocol::get_version_data() const {
    return guarded(_mutex, [&] { return QuarnVersionData{software_version, hardware_version}; });
}
QuarnSNData QuarnProtocol::get_sn_data() const { return guarded(_mutex, [&] { return QuarnSNData{sn_data}; }); }
void QuarnProtocol::clear_sn_data() { guarded(_mutex, [&] { sn_data.clear(); }); }

std::size_t QuarnProtocol::pending_bytes() const { return guarded(_mutex, [&] { return _pending.size(); }); }
std::size_t QuarnProtocol::queued_measurements() const { return guarded(_mutex, [&] { return _measurements.size(); }); }
std::int64_t QuarnProtocol::dropped_frames() const { return guarded(_mutex, [&] { return _dropped_frames; }); }
std::int64_t QuarnProtocol::truncated_frames() const { return guarded(_mutex, [&] { return _truncated_frames; }); }

// Copies the payload into owned bytes, so the result outlives `frame`; it is empty under the same
// conditions as payload_view.
Bytes QuarnProtocol::safe_array_copy(std::string_view frame, int data_length) {
    return Bytes(payload_view(frame, data_length));
}

// An empty chunk returns at once, leaving the held bytes and their read time as they were.
void QuarnProtocol::process_received_data(std::string_view chunk, const ReadTime& read_at) {
    if (chunk.empty()) return;
    std::lock_guard lock(_mutex);
    // A whole frame held from an earlier read, shown whole by this chunk's start byte, keeps the
    // time it was read: it lies a streaming period before this chunk's frames.
    if (holds_complete_frame() && byte_at(chunk, 0) == PROTOCOL_SOF) {
        // The held frame leaves _pending before dispatch. If a callback throws, that frame counts
        // as handled, and the whole new chunk becomes the pending bytes with this chunk's read
        // time.
        const Bytes held = std::exchange(_pending, Bytes());
        try {
            _dispatch_frame(held, _pending_read_at);
        } catch (...) {
            _pending.assign(chunk);
            _pending_read_at = read_at;
            throw;
        }
    }
    // From here the pending bytes end with this read's bytes, so they take its time.
    _pending_read_at = read_at;
    std::size_t consumed = 0;
    // Nothing is held, so the chunk is decoded in place and only its undecoded tail is copied into
    // _pending.
    if (_pending.empty()) {
        try {
            _decode_stream(chunk, consumed, read_at);
        } catch (...) {
            // `consumed` already points past the last frame dispatched, so the frame whose
            // callback threw is not decoded again.
            _pending.assign(chunk.substr(consumed));
            throw;
        }
        _pending.assign(chunk.substr(consumed));
        return;
    }
    // The rest stays in the same buffer: a frame arriving a few bytes per read costs no copy per read.
    Bytes stream = std::exchange(_pending, Bytes());
    stream.append(chunk);
    // Drops the decoded prefix and moves the buffer back into _pending; this runs on both the
    // normal and the exception path, so no decoded frame stays pending.
    const auto keep_rest = [&] {
        stream.erase(0, consumed);
        _pending = std::move(stream);
    };
    try {
        _decode_stream(stream, consumed, read_at);
    } catch (...) {
        keep_rest();
        throw;
    }
    keep_rest();
}

// Each pass does one of three things: skips to the next 0xEE, stops to wait for more bytes, or
// dispatches one frame confirmed by the 0xEE after it.
void QuarnProtocol::_decode_stream(std::string_view stream, std::size_t& consumed, const ReadTime& read_at) {
    const std::size_t n = stream.size();
    std::size_t pos = consumed;
    while (pos < n) {
        if (byte_at(stream, pos) != PROTOCOL_SOF) {
            log_stray_bytes(byte_at(stream, pos), _resync_warning_count);
            // Searching from `pos` still moves forward, because the byte at `pos` is not 0xEE.
            const std::size_t next = stream.find(static_cast<char>(PROTOCOL_SOF), pos);
            pos = consumed = (next == std::string_view::npos ? n : next);
            continue;
        }
        if (n - pos < 3) break;  // the length field has not arrived yet
        const int data_length = u16_le(stream, pos + 1);
        // For example, length bytes 0x0F 0x00 give data_length 15 and a 22-byte frame; any
        // data_length above 258 exceeds the 265-byte maximum.
        const std::size_t frame_size = static_cast<std::size_t>(data_length) + FRAME_OVERHEAD;
        if (frame_size > PROTOCOL_FRAME_MAX_SIZE) {
            // No real frame is that long: this 0xEE was a data byte, or the stream is damaged.
            if (resync_warning_due(_resync_warning_count))
                LOG_WARNING("Frame length {} exceeds the {}-byte maximum, resynchronising at the next 0xEE "
                            "(warning #{})",
                            data_length, PROTOCOL_FRAME_MAX_SIZE, _resync_warning_count);
            // The search starts at pos + 1 because the byte at pos is the rejected 0xEE.
            const std::size_t next = stream.find(static_cast<char>(PROTOCOL_SOF), pos + 1);
            pos = consumed = (next == std::string_view::npos ? n : next);
            continue;
        }
        // Incomplete, or complete with nothing after it yet: kept for the next chunk, since only
        // the byte after a frame tells a whole frame from one cut short (release_held_frame()).
        if (n - pos <= frame_size) break;
        if (byte_at(stream, pos + frame_size) != PROTOCOL_SOF) {
            // A frame cut short on the link: its length field took in the start of the next frame,
            // whose values it would report as its own.
            ++_truncated_frames;
            if (resync_warning_due(_resync_warning_count))
                LOG_WARNING("Dropped a truncated frame (seq {}): the bytes after it do not start a frame, "
                            "resynchronising (warning #{})",
                            byte_at(stream, pos + 3), _resync_warning_count);
            const std::size_t next = stream.find(static_cast<char>(PROTOCOL_SOF), pos + 1);
            pos = consumed = (next == std::string_view::npos ? n : next);
            continue;
        }
        consumed = pos + frame_size;
        _dispatch_frame(stream.substr(pos, frame_size), read_at);
        pos = consumed;
    }
    if (pos < n) LOG_TRACE("Holding {} bytes of an incomplete frame", n - pos);
}

// Requires exact equality: a 22-byte frame is held only when _pending has exactly 22 bytes
// starting with 0xEE. It locks again, which the recursive mutex allows inside locked callers.
bool QuarnProtocol::holds_complete_frame() const {
    std::lock_guard lock(_mutex);
    return _pending.size() >= 3 && byte_at(_pending, 0) == PROTOCOL_SOF &&
           static_cast<std::size_t>(u16_le(_pending, 1)) + FRAME_OVERHEAD == _pending.size();
}

// The frame is taken out before dispatch, so a throwing callback cannot leave it held to be
// dispatched again; it keeps the time of the read that brought it.
void QuarnProtocol::release_held_frame() {
    std::lock_guard lock(_mutex);
    if (!holds_complete_frame()) return;
    const Bytes frame = std::exchange(_pending, Bytes());
    _dispatch_frame(frame, _pending_read_at);
}

void QuarnProtocol::_dispatch_frame(std::string_view frame, const ReadTime& read_at) {
    // Every caller passes at least the 7 header bytes; crc8 is only logged, never checked.
    const int data_length = u16_le(frame, 1);
    const unsigned seq = byte_at(frame, 3);
    const unsigned crc8 = byte_at(frame, 4);
    const int cmd = u16_le(frame, 5);
    const std::string_view payload = payload_view(frame, data_length);
    LOG_DEBUG("Received - Length: {}, Seq: {}, CRC8: {:02X}, CMD: {:04X}", data_length, seq, crc8, cmd);
    _note_sequence(seq);
    // The 13-byte threshold matches _process_measurement(). std::exchange gives this frame the
    // gaps counted since the last measurement and restarts that count at zero.
    if (cmd == QUARN_DEFAULT_DATA_CMD_ID && payload.size() >= 13) {
        // Queued before the payload is processed: a failing realtime callback cannot lose it.
        _measurements.push_back({u16_le(payload, 0), u16_le(payload, 2), u16_le(payload, 4), u16_le(payload, 6),
                                 static_cast<int>(seq), std::exchange(_missed_since_measurement, 0),
                                 read_at.monotonic_s()});
        // The queue keeps the newest 65536 frames. Each frame pushed out adds to the dropped
        // count, with a warning on the 1st, the 1001st and so on.
        if (_measurements.size() > MAX_QUEUED_MEASUREMENTS) {
            _measurements.pop_front();
            if (++_dropped_frames % 1000 == 1)
                LOG_WARNING("Measurement frames are not being read; dropping the oldest ({} dropped so far)",
                            _dropped_frames);
        }
    }
    _process_payload(cmd, payload, read_at);
}

// The first frame only sets _last_seq. Gaps wrap modulo 256: after seq 254, seq 1 gives (1 - 255)
// & 0xFF = 2 missed frames, 255 and 0.
void QuarnProtocol::_note_sequence(unsigned seq) {
    // A number repeated is not 255 frames lost: a tester that does not count, or a frame sent twice.
    if (_last_seq && seq != *_last_seq) {
        const unsigned missed = (seq - (*_last_seq + 1)) & 0xFF;
        if (missed) {
            _dropped_frames += missed;
            _missed_since_measurement += missed;
            // Warns on the 1st gap and on every 100th gap after it.
            if (++_gap_warning_count % 100 == 1)
                LOG_WARNING("{} frame(s) lost on the link before seq {} ({} lost so far, warning #{})", missed, seq,
                            _dropped_frames, _gap_warning_count);
        }
    }
    _last_seq = seq;
}

// Removes the frame it returns, so each queued frame is taken once, oldest first.
std::optional<MeasurementFrame> QuarnProtocol::take_measurement() {
    std::lock_guard lock(_mutex);
    if (_measurements.empty()) return std::nullopt;
    MeasurementFrame frame = _measurements.front();
    _measurements.pop_front();
    return frame;
}

void QuarnProtocol::_process_payload(int cmd, std::string_view payload, const ReadTime& read_at) {
    LOG_DEBUG("Processing CMD: {:04X}, Payload Length: {}", cmd, payload.size());
    switch (cmd) {
        case QUARN_DEFAULT_DATA_CMD_ID:
            _process_measurement(payload);
            return;
        case QUARN_CMD_CHECK_SN_CMD_ID:
            // Takes at most the first 12 bytes; a shorter payload gives a shorter number, and an
            // empty one an empty string.
            sn_data = ascii_text(payload.substr(0, 12));
            LOG_INFO("SN: {}", sn_data);
            return;
        case QUARN_CMD_CHECK_VERSION_CMD_ID:
            if (payload.size() < 14) {
                LOG_WARNING("Insufficient payload length for version data");
                return;
            }
            // The software version is bytes 0-4 and the hardware version bytes 8-13; bytes 5-7 are
            // not read, and 14 bytes are needed to reach the end.
            software_version = ascii_text(payload.substr(0, 5));
            hardware_version = ascii_text(payload.substr(8, 6));
            LOG_INFO("Software Version: {}", software_version);
            LOG_INFO("Hardware Version: {}", hardware_version);
            return;
        case QUARN_DATA_ASK_PROTOCOL_ID:
        case QUARN_DATA_FSK_PROTOCOL_ID:
            // ASK and FSK payloads are dropped silently while not updating, or when neither
            // receiver is set.
            if (is_updating && (output_callback || packet_callback))
                _emit_packet(cmd == QUARN_DATA_ASK_PROTOCOL_ID, payload, read_at);
            return;
        default:
            LOG_WARNING("Unknown command: {:04X}", cmd);
            return;
    }
}

void QuarnProtocol::_process_measurement(std::string_view payload) {
    const std::size_t n = payload.size();
    if (n < 13) {
        ++_payload_warning_count;
        if (_payload_warning_count % 100 == 1) {
            LOG_WARNING("Payload too short for any parsing: got {} bytes, need at least 13 (warning #{})", n,
                        _payload_warning_count);
            LOG_DEBUG("Payload content: {}", n ? to_hex(payload) : std::string("empty"));
        }
        return;
    }
    vrect_data = u16_le(payload, 0);
    vout_data = u16_le(payload, 2);
    isence_data = u16_le(payload, 4);
    mode_data = u16_le(payload, 6);
    temp_data = u16_le(payload, 8);
    opferq_data = u16_le(payload, 10);
    // The control error byte is signed: 0xFB becomes -5.
    cep_data = static_cast<signed char>(payload[12]);
    // Received power needs 15 bytes, so a 13- or 14-byte payload reports 0.
    rpp_data = n >= 15 ? u16_le(payload, 13) : 0;

    if (!_data_update_logged) {
        LOG_INFO("Quarn protocol data updated: vout={}, isence={}", vout_data, isence_data);
        _data_update_logged = true;
    }
    ++_data_update_count;
    if (_data_update_count % 50 == 1)
        LOG_INFO("Quarn protocol data update #{}: vout={}, isence={}", _data_update_count, vout_data, isence_data);

    // A failing realtime callback is logged and swallowed, unlike the output callback; its
    // arguments put vout before vrect.
    if (_realtime_data_callback) {
        try {
            _realtime_data_callback(vout_data, vrect_data, isence_data, mode_data);
        } catch (const std::exception& e) {
            LOG_ERROR("Realtime data callback error: {}", e.what());
        } catch (...) {
            LOG_ERROR("Realtime data callback error: unknown exception");
        }
    }

    // Logged once per codec, for any payload length other than 15.
    if (n != 15 && !_length_logged) {
        LOG_INFO("Non-standard payload length detected: {} bytes (expected 15). Using compatibility mode.", n);
        LOG_DEBUG("Payload: {}", to_hex(payload));
        LOG_INFO("Parsed data: vrect={}, vout={}, isence={}", vrect_data, vout_data, isence_data);
        _length_logged = true;
    }
}

// Both receivers get the read's times rather than the time of this call, so a held frame keeps its
// original stamp.
void QuarnProtocol::_emit_packet(bool ask, std::string_view payload, const ReadTime& read_at) {
    using namespace std::chrono;
    const auto wall = read_at.wall;
    const double monotonic = read_at.monotonic_s();
    // The last two payload bytes are left out when there are more than two; a payload of two bytes
    // or fewer is shown whole.
    const std::string_view shown = payload.size() > 2 ? payload.substr(0, payload.size() - 2) : payload;
    if (output_callback) {
        std::string line = packet_timestamp(wall);
        line += ask ? "-> " : "<- ";
        // An empty FSK packet gets the too-short text, while an empty ASK packet gives a line with
        // only the stamp and the arrow.
        if (!ask && shown.empty()) {
            line += source_text(EventCode::PacketTooShort);
        } else {
            for (char c : shown) line += fmt::format("{:02X} ", static_cast<unsigned char>(c));
        }
        output_callback(line);
    }
    if (packet_callback) {
        // The packet owns a copy of the bytes, because the view points into a buffer that the next
        // decode reuses.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(shown.data());
        packet_callback(qi::CapturedPacket{ask ? qi::Direction::Ask : qi::Direction::Fsk, monotonic,
                                           duration_cast<milliseconds>(wall.time_since_epoch()).count(),
                                           std::vector<std::uint8_t>(bytes, bytes + shown.size())});
    }
}

// The counter is incremented before use, so the first frame sent carries seq 1, and it wraps from
// 255 to 0; the crc8 field is always 0x0A.
FrameHeader QuarnProtocol::_pack_header(std::size_t payload_length) {
    _seq = (_seq + 1) % 256;
    return FrameHeader{PROTOCOL_SOF, static_cast<int>(payload_length), _seq, 0x0A};
}

// Length and command are written low byte first, while crc16 is written high byte first. For
// example, a 1-byte zero payload for command 3 gives EE 01 00 seq 0A 03 00 00 00 00.
Bytes QuarnProtocol::_struct_to_bytes(const DataPackage& package) {
    Bytes frame;
    frame.reserve(HEADER_SIZE + package.data.size() + 2);
    frame.push_back(static_cast<char>(package.header.sof & 0xFF));
    frame.push_back(static_cast<char>(package.header.data_length & 0xFF));
    frame.push_back(static_cast<char>((package.header.data_length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(package.header.seq & 0xFF));
    frame.push_back(static_cast<char>(package.header.crc8 & 0xFF));
    frame.push_back(static_cast<char>(package.cmd & 0xFF));
    frame.push_back(static_cast<char>((package.cmd >> 8) & 0xFF));
    frame += package.data;
    frame.push_back(static_cast<char>((package.crc16 >> 8) & 0xFF));
    frame.push_back(static_cast<char>(package.crc16 & 0xFF));
    return frame;
}

// Building and sending happen under one lock, so frames from different threads get increasing seq
// numbers in the order they reach the send callback. Without a send callback, the frame is built
// and logged but not sent.
void QuarnProtocol::_send_command(int cmd, const Bytes& payload) {
    std::lock_guard lock(_mutex);
    DataPackage package;
    package.header = _pack_header(payload.size());
    package.cmd = cmd;
    package.data = payload;
    package.crc16 = 0;
    const Bytes frame = _struct_to_bytes(package);
    LOG_DEBUG("Sending command {:04X}: {}", cmd, to_hex(frame));
    if (send_data_callback) send_data_callback(frame);
}

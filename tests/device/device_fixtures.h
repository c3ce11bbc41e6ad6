#pragma once
// Frame builders and pseudo-terminal helpers shared by the device-link tests.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "controller/quarn_protocol.h"
#include "controller/serial_port.h"
#include "support/pty_pair.h"

// One read of `bytes`, after which the line stays quiet for a streaming period: a frame that ends
// the bytes, held for the byte after it, is decoded too.
inline void feed_then_pause(QuarnProtocol& codec, std::string_view bytes) {
    codec.process_received_data(bytes);
    codec.release_held_frame();
}

// "EE 11 00" -> bytes; blanks are ignored.
inline Bytes hex_bytes(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// A frame as the tester sends it: the length field counts the payload plus the two trailing bytes.
inline Bytes tester_frame(int cmd, const Bytes& payload, int seq = 0) {
    const int length = static_cast<int>(payload.size()) + 2;
    Bytes f;
    f.push_back('\xEE');
    f.push_back(static_cast<char>(length & 0xFF));
    f.push_back(static_cast<char>(length >> 8));
    f.push_back(static_cast<char>(seq));
    f.push_back('\x00');
    f.push_back(static_cast<char>(cmd & 0xFF));
    f.push_back(static_cast<char>(cmd >> 8));
    f += payload;
    f += Bytes(2, '\x00');
    return f;
}

inline void put_u16(Bytes& b, int v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A standard measurement frame (15-byte payload).
inline Bytes measurement_frame(int vout_mv, int isence_ma, int vrect_mv = 5500, int seq = 0) {
    Bytes p;
    put_u16(p, vrect_mv);
    put_u16(p, vout_mv);
    put_u16(p, isence_ma);
    put_u16(p, 1);    // mode
    put_u16(p, 35);   // temperature
    put_u16(p, 128);  // frequency
    p.push_back('\xFE');
    put_u16(p, 5000);
    return tester_frame(1, p, seq);
}

// A standard measurement frame as the tester sends it: seq 5, vrect 5500, vout 5000, isence 1200,
// mode 1, temperature 35, frequency 128, cep -2, rpp 5000.
inline const Bytes EXAMPLE_MEASUREMENT_FRAME =
    hex_bytes("EE 11 00 05 00 01 00 7C 15 88 13 B0 04 01 00 23 00 80 00 FE 88 13 00 00");

inline void tester_send(PtyPair& pty, const Bytes& bytes) {
    pty.write(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

inline Bytes tester_receive(PtyPair& pty, std::chrono::milliseconds timeout = std::chrono::milliseconds(500)) {
    const auto got = pty.read(timeout);
    return Bytes(got.begin(), got.end());
}

// Waits (at most 2 s) until the port holds `n` bytes: the pseudo-terminal hands bytes over
// asynchronously, and a loaded machine may take a while.
inline bool wait_for_waiting(SerialPort& port, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (port.in_waiting() < n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Writes a long record file for the session benchmarks: a charging curve sampled at a fixed
// period (constant current, then a falling current at constant voltage), with measurement noise
// and a short disturbance every ten minutes, in the record file's exact format.
//
//   quarn-session-gen FILE [HOURS=24] [PERIOD_MS=2]

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "storage/replace_file.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fmt::print(stderr, "usage: quarn-session-gen FILE [HOURS=24] [PERIOD_MS=2]\n");
        return 64;
    }
    const double hours = argc > 2 ? std::atof(argv[2]) : 24;
    const double period_s = (argc > 3 ? std::atof(argv[3]) : 2) / 1000;
    if (!(hours > 0) || !(period_s > 0)) {
        fmt::print(stderr, "quarn-session-gen: HOURS and PERIOD_MS must be positive\n");
        return 64;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const auto rows = static_cast<long long>(hours * 3600 / period_s);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.002);
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), "time/s,voltage/V,current/A{}", TEXT_EOL);
    const double cc_end = hours * 3600 * 0.4;
    for (long long row = 1; row <= rows; ++row) {
        const double t = static_cast<double>(row) * period_s;
        double current = t < cc_end ? 1.5 : 1.5 * std::exp(-(t - cc_end) / (hours * 3600 * 0.2));
        double voltage = t < cc_end ? 3.6 + 0.6 * t / cc_end : 4.2;
        if (std::fmod(t, 600) < 0.5) current += 0.8;  // a disturbance that a zoomed-out view must keep
        voltage += noise(random);
        current += noise(random);
        fmt::format_to(std::back_inserter(buffer), "{:f},{:f},{:f}{}", t, voltage, current, TEXT_EOL);
        if (buffer.size() > (1 << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

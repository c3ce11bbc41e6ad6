#include <fmt/format.h>

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/sample_stream.h"
#include "cli/standard_output.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"

namespace {

// CSV lines on standard output, one write per batch of frames so that a reader sees every frame
// as soon as it came, without one system call per line.
class CsvOutput : public SampleSink {
public:
    CsvOutput() : _pending("time/s,voltage/V,current/A,power/W\n") {}

    bool add(const Sample& s) override {
        if (!_origin) _origin = s.time;
        fmt::format_to(std::back_inserter(_pending), "{:.6f},{:.6f},{:.6f},{:.6f}\n", s.time - *_origin, s.voltage,
                       s.current, s.voltage * s.current);
        return true;
    }
    bool batch_done() override {
        const bool open = write_standard_output(_pending);
        _pending.clear();
        return open;
    }

private:
    std::string _pending;
    std::optional<double> _origin;
};

}  // namespace

int run_stream(const CommandLine& line, const Setting& settings) {
    const int period_ms = static_cast<int>(line.integer("--period", 1, 65535, 20));
    const auto duration_s = line.number("--duration", 0, 1e9);
    const auto tester = open_tester(choose_tester_port(line.value("--port"), settings), settings);
    CsvOutput output;
    // The header goes out at once, so that a reader knows the columns even of an empty stream.
    if (output.batch_done()) SampleStream(*tester, settings).run(period_ms, duration_s, output);
    tester->close();
    return 0;
}

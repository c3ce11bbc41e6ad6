/*
 * Records a timed stream into a new file, then prints a summary. RecordOutput is the sink given to
 * SampleStream: it adds each sample to RecordData and integrates energy from sample to sample. It
 * saves the file whenever a batch ends at least a second of sample time after the last save, and
 * once more at the end. A CliError during streaming still finishes the file before it propagates.
 */
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/sample_stream.h"
#include "cli/standard_output.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"
#include "vesk_gui/core/record_data.h"

namespace {

// Rows reach the disk at least this often: what a power cut can cost at most.
constexpr double SAVE_INTERVAL_S = 1.0;

// The recorder's file, fed as the application's recorder is fed (the first sample fixes the time
// origin), plus the figures of the summary.
class RecordOutput : public SampleSink {
public:
    explicit RecordOutput(const std::filesystem::path& file) : _record(file) {}

    bool add(const Sample& s) override {
        if (_origin) {
            const double power = s.voltage * s.current;
            // Uses the newer sample's power over each step: 5 V at 2 A gives 10 W, which over 0.02
            // s adds 0.2 J. The first sample only sets the origin.
            _energy_j += power * (s.time - _previous_time);
        } else {
            _origin = s.time;
        }
        _previous_time = s.time;
        _record.add_sample(s);
        return true;
    }
    bool batch_done() override {
        // Measured in sample time, not wall time, so batches arriving irregularly still save about
        // once per second of recording.
        if (_previous_time - _last_save >= SAVE_INTERVAL_S) save();
        return true;
    }
    void finish() {
        save();
        _record.finish();
    }

    std::uint64_t rows() const { return _record.rows_written(); }
    double duration_s() const { return _origin ? _previous_time - *_origin : 0.0; }
    double energy_j() const { return _energy_j; }

private:
    void save() {
        _record.save();
        _last_save = _previous_time;
    }

    RecordData _record;
    std::optional<double> _origin;
    double _previous_time = 0.0;
    double _last_save = 0.0;
    double _energy_j = 0.0;
};

}  // namespace

int run_record(const CommandLine& line, const Setting& settings) {
    const std::filesystem::path file = line.arguments.front();
    const auto duration_s = line.number("--duration", 0, 1e9);
    // Recording needs an end, so --duration is required here, although stream treats it as
    // optional.
    if (!duration_s) throw CliError(Exit::Usage, "record needs --duration S (see --help)");
    const int period_ms = static_cast<int>(line.integer("--period", 1, 65535, 20));
    if (std::filesystem::exists(file))
        throw CliError(Exit::Failed, fmt::format("{} already exists; record into a new file", file.string()));

    const auto tester = open_tester(choose_tester_port(line.value("--port"), settings), settings);
    std::optional<RecordOutput> output;
    try {
        // Emplaced inside a try so that a creation failure becomes Exit::Failed, while the object
        // still outlives the block.
        output.emplace(file);
    } catch (const std::exception& e) {
        throw CliError(Exit::Failed, e.what());
    }
    try {
        SampleStream(*tester, settings).run(period_ms, duration_s, *output);
        output->finish();
    } catch (const CliError& e) {
        // What was recorded stays, also when the tester is lost.
        try {
            output->finish();
        } catch (const std::exception& write_failure) {
            throw CliError(e.code(), fmt::format("{}; {}", e.what(), write_failure.what()));
        }
        throw;
    } catch (const std::exception& e) {
        throw CliError(Exit::Failed, e.what());  // the file could not be written; it keeps its whole rows
    }
    tester->close();

    const double duration = output->duration_s();
    const double energy = output->energy_j();
    // Mean power is energy divided by duration, or 0 when the duration is 0. Wh is J divided by
    // 3600.
    write_standard_output(fmt::format("file: {}\nsamples: {}\nduration: {:.3f} s\nmean power: {:.6f} W\nenergy: {:.6f} J ({:.6f} Wh)\n",
                                      file.string(), output->rows(), duration, duration > 0 ? energy / duration : 0.0,
                                      energy, energy / 3600.0));
    return 0;
}

#pragma once
// Live sample storage: the chart history with the energy integral (RealtimeData) and the
// sample-rate counter (FPSCounter).

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Seconds on the process's monotonic high-resolution clock; every sample time uses it.
double monotonic_seconds();

// Installed physical memory in bytes (0 when it cannot be found out).
unsigned long long physical_memory_bytes();

// The chart history: five series of fixed capacity, oldest dropped first, plus the samples gathered
// since the displays were last refreshed and the energy integral.
//
// The series live in a ring whose every entry is stored twice, at i and i + capacity, so that the
// newest `capacity` entries are always one contiguous, oldest-first run: adding a sample is two
// stores per series however large the capacity, and readers still get plain arrays.
//
// `sync_lock` guards everything. Operations marked "locks" take it themselves; the others expect
// the caller to hold it. It is not recursive.
class RealtimeData {
public:
    explicit RealtimeData(long long data_length);
    RealtimeData(const RealtimeData&) = delete;
    RealtimeData& operator=(const RealtimeData&) = delete;

    double start_time;      // origin of the chart time axis
    double eng_start_time;  // start of the energy integral
    double last_time = 0;   // time stamp of the latest sample
    std::vector<double> voltage_tmp;
    std::vector<double> current_tmp;
    double energy = 0;  // joules since eng_start_time
    mutable std::mutex sync_lock;

    // Valid entries, oldest first (caller holds sync_lock; the spans stay valid until the next
    // sample, clear or capacity change).
    std::span<const double> voltages() const { return _series(0); }
    std::span<const double> currents() const { return _series(1); }
    std::span<const double> powers() const { return _series(2); }
    std::span<const double> resistances() const { return _series(3); }
    std::span<const double> times() const { return _series(4); }
    long long update_count() const { return _count; }
    long long data_length() const { return _capacity; }
    // What a reader that copies the history needs to take over only what changed since it last
    // looked: the number of samples ever appended, and a number that changes whenever the history
    // is emptied or its time origin moves (caller holds sync_lock).
    unsigned long long appended_total() const { return _appended; }
    unsigned long long generation() const { return _generation; }

    // Stores one history entry, dropping the oldest when full (caller holds sync_lock).
    void append(double voltage, double current, double power, double resistance, double time);

    // Empties the history and restarts the time axis at now; energy and the display lists stay. Locks.
    void clear();
    // Changes the capacity and clears. Returns an error text, with nothing changed, when the capacity
    // is not positive or its buffers would take more than half of the physical memory. Locks.
    std::optional<std::string> set_data_length(long long data_length);
    // Restarts the energy integral at now. Locks.
    void reset_energy();
    // Restarts the time axis and the energy integral at `now` (acquisition start). Locks.
    void restart(double now);

    struct DisplaySnapshot {
        double voltage;  // mean of the samples since the last refresh
        double current;
        double energy;
        double last_time;
        double eng_start_time;
    };
    // Means of the display lists, which it empties, with the energy figures; no value when no sample
    // arrived since the last call. Locks.
    std::optional<DisplaySnapshot> take_display_snapshot();

    // Bytes of history storage per sample of capacity.
    static constexpr std::size_t BYTES_PER_SAMPLE = 5 * 2 * sizeof(double);
    // Why `data_length` samples cannot be held (not positive, more than half of `physical_memory`),
    // as a text for the user; no value when they can.
    static std::optional<std::string> capacity_problem(long long data_length,
                                                       unsigned long long physical_memory = physical_memory_bytes());

private:
    struct FreeDeleter {
        void operator()(double* p) const;
    };
    using Block = std::unique_ptr<double[], FreeDeleter>;
    static Block _allocate(long long capacity);

    std::span<const double> _series(int k) const {
        const double* base = _block.get() + static_cast<std::size_t>(k) * 2 * static_cast<std::size_t>(_capacity);
        return {base + (_count == _capacity ? _head : 0), static_cast<std::size_t>(_count)};
    }

    long long _capacity;
    long long _count = 0;
    long long _head = 0;  // once full: index of the oldest entry
    unsigned long long _appended = 0;
    unsigned long long _generation = 0;
    Block _block;         // five series of 2 × capacity doubles each
};

// Rate of tick() calls, smoothed.
class FPSCounter {
public:
    using Clock = double (*)();
    explicit FPSCounter(int max_sample = 40, Clock clock = monotonic_seconds);

    void tick();
    void clear();
    // Each read advances the smoothing once.
    double fps();

    int max_sample;

private:
    Clock _clock;
    double t;
    std::deque<double> t_list;
    double _fps = 0;
};

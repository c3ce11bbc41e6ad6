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
#include <utility>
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
// One lock guards all of it; every operation takes it itself, and readers hold it through a
// `Reader` for as long as they look at the series.
class RealtimeData {
public:
    explicit RealtimeData(long long data_length);
    RealtimeData(const RealtimeData&) = delete;
    RealtimeData& operator=(const RealtimeData&) = delete;

    // Stores one calibrated sample: it joins the display lists, the energy integral and the history
    // (power, resistance `open_r` when there is no current, and the time of the previous arrival
    // relative to the time axis, so the first sample after a clear sits at 0 s). Returns the energy
    // it added, in joules.
    double add_sample(double voltage, double current, double time_stamp, double open_r);

    // Read access under the lock, held until the reader is destroyed: keep it short-lived and call
    // no other operation of the same object meanwhile (the lock is not recursive).
    class Reader {
    public:
        // Valid entries, oldest first; the spans stay valid while the reader lives.
        std::span<const double> voltages() const { return _d._series(0); }
        std::span<const double> currents() const { return _d._series(1); }
        std::span<const double> powers() const { return _d._series(2); }
        std::span<const double> resistances() const { return _d._series(3); }
        std::span<const double> times() const { return _d._series(4); }
        long long update_count() const { return _d._count; }
        long long data_length() const { return _d._capacity; }
        // What a reader that copies the history needs to take over only what changed since it last
        // looked: the number of samples ever stored, and a number that changes whenever the
        // history is emptied or its time origin moves.
        unsigned long long appended_total() const { return _d._appended; }
        unsigned long long generation() const { return _d._generation; }
        double start_time() const { return _d._start_time; }
        double eng_start_time() const { return _d._eng_start_time; }
        double last_time() const { return _d._last_time; }
        double energy() const { return _d._energy; }
        // Indices [first, last) of the entries whose time lies in [from, to], by binary search over
        // the times, which never decrease.
        std::pair<long long, long long> index_range(double from, double to) const;

    private:
        friend class RealtimeData;
        explicit Reader(const RealtimeData& d) : _lock(d._lock), _d(d) {}
        std::unique_lock<std::mutex> _lock;
        const RealtimeData& _d;
    };
    Reader read() const { return Reader(*this); }

    // Empties the history and restarts the time axis at now; energy and the display lists stay.
    void clear();
    // Changes the capacity and clears. Returns an error text, with nothing changed, when the capacity
    // is not positive or its buffers would take more than half of the physical memory.
    std::optional<std::string> set_data_length(long long data_length);
    // Restarts the energy integral at now.
    void reset_energy();
    // Restarts the time axis and the energy integral at `now` (acquisition start).
    void restart(double now);
    // The stream broke off (no frame for a while, or the tester was lost): what the tester drew
    // meanwhile is unknown, so the next sample adds no energy for the gap before it.
    void break_integral();

    struct DisplaySnapshot {
        double voltage;  // mean of the samples since the last refresh
        double current;
        double energy;
        double last_time;
        double eng_start_time;
        bool operator==(const DisplaySnapshot&) const = default;
    };
    // Means of the display lists, which it empties, with the energy figures; no value when no sample
    // arrived since the last call.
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
    void _append(double voltage, double current, double power, double resistance, double time);
    void _forget_history(double now);

    mutable std::mutex _lock;
    double _start_time;      // origin of the chart time axis
    double _eng_start_time;  // start of the energy integral
    double _last_time = 0;   // time stamp of the latest sample
    double _energy = 0;      // joules since _eng_start_time
    bool _integral_broken = false;  // the next sample spans a gap: it adds no energy
    // Sums and count of the samples since the last display refresh: all the refresh needs of them,
    // so they cannot grow however long nobody refreshes.
    double _voltage_sum = 0;
    double _current_sum = 0;
    long long _pending = 0;
    long long _capacity;
    long long _count = 0;
    long long _head = 0;  // once full: index of the oldest entry
    unsigned long long _appended = 0;
    unsigned long long _generation = 0;
    Block _block;  // five series of 2 x capacity doubles each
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

/*
 * Implements the chart history with its energy integral, and the sample-rate counter. add_sample
 * folds each sample under the lock into the display sums and the energy, then _append writes five
 * values into a doubled ring so each series reads as one contiguous, oldest-first run. clear,
 * set_data_length and restart bump the generation so copying readers start over. FPSCounter stands
 * apart: tick stores intervals between calls, fps turns them into a smoothed rate.
 */
#include "vesk_gui/core/realtime_data.h"

#include <utility>

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <numeric>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

double monotonic_seconds() {
    using namespace std::chrono;
    // steady_clock never jumps back when the wall clock is set, so time differences stay
    // non-negative.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

unsigned long long physical_memory_bytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // A failed query yields 0, which capacity_problem reads as unknown and then skips the memory
    // limit.
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size);
#endif
}


// ---------------------------------------------------------------------------------------------
// RealtimeData

void RealtimeData::FreeDeleter::operator()(double* p) const { std::free(p); }

RealtimeData::Block RealtimeData::_allocate(long long capacity) {
    // calloc: the system hands out zeroed pages as they are first written, so a large capacity
    // costs memory only as the history fills.
    auto* p = static_cast<double*>(std::calloc(static_cast<std::size_t>(capacity) * 10, sizeof(double)));
    // The bad_alloc lets set_data_length report the failure as a text and keep the old block.
    if (!p) throw std::bad_alloc();
    return Block(p);
}

std::optional<std::string> RealtimeData::capacity_problem(long long data_length, unsigned long long physical_memory) {
    if (data_length <= 0)
        return QCoreApplication::translate("RealtimeData", "记录点数必须大于 0（当前为 %1）")
            .arg(data_length)
            .toStdString();
    const double need = static_cast<double>(data_length) * static_cast<double>(BYTES_PER_SAMPLE);
    // Each sample of capacity needs 80 bytes: 200,000,000 samples need 16e9 bytes, refused below
    // 32e9 bytes of memory.
    if (physical_memory > 0 && need > static_cast<double>(physical_memory) / 2) {
        constexpr double GB = 1024.0 * 1024.0 * 1024.0;
        return QCoreApplication::translate("RealtimeData",
                                           "记录点数 %1 过大：数据缓冲区需要 %2 GB 内存，超过本机物理内存 %3 GB 的一半。")
            .arg(data_length)
            .arg(need / GB, 0, 'f', 1)
            .arg(static_cast<double>(physical_memory) / GB, 0, 'f', 1)
            .toStdString();
    }
    return std::nullopt;
}

RealtimeData::RealtimeData(long long data_length)
    : _start_time(monotonic_seconds()), _eng_start_time(_start_time), _capacity(data_length) {
    if (auto problem = capacity_problem(data_length)) throw std::invalid_argument(*problem);
    _block = _allocate(_capacity);
}

double RealtimeData::add_sample(double voltage, double current, double time_stamp, double open_r) {
    std::lock_guard lock(_lock);
    _voltage_sum += voltage;
    _current_sum += current;
    ++_pending;
    const double t = time_stamp - _start_time;
    // The first sample after break_integral adds no energy. Example: 20 V and 1 A arriving 0.02 s
    // after the previous sample add 0.4 J.
    const double dt = std::exchange(_integral_broken, false) ? 0.0 : time_stamp - _last_time;
    _last_time = time_stamp;
    const double e = voltage * current * dt;
    _energy += e;
    // Zero current would divide by zero, so the caller's open_r is stored instead.
    const double resistance = current == 0 ? open_r : voltage / current;
    // After a clear the start and last times are equal, so the first sample stores 0 s; after a
    // break, dt is 0 and it stores its own time.
    _append(voltage, current, voltage * current, resistance, t - dt);
    return e;
}

void RealtimeData::_append(double voltage, double current, double power, double resistance, double time) {
    const std::size_t n = static_cast<std::size_t>(_capacity);
    double* v = _block.get();
    const double values[5] = {voltage, current, power, resistance, time};
    ++_appended;
    // While filling, only the first half is written; once full, each wrap writes the mirror at h +
    // n just before the read window [head, head + n) reaches it.
    if (_count < _capacity) {
        for (std::size_t k = 0; k < 5; ++k) v[k * 2 * n + static_cast<std::size_t>(_count)] = values[k];
        ++_count;
        return;
    }
    // Full: the new entry takes the oldest one's place and its mirror, so [head + 1, head + 1 + n)
    // is again the whole history, oldest first.
    const std::size_t h = static_cast<std::size_t>(_head);
    for (std::size_t k = 0; k < 5; ++k) {
        v[k * 2 * n + h] = values[k];
        v[k * 2 * n + h + n] = values[k];
    }
    // Example with capacity 3: three appends after filling bring head back to 0, and [0, 3) then
    // holds the newest three.
    _head = (_head + 1 == _capacity) ? 0 : _head + 1;
}

void RealtimeData::break_integral() {
    std::lock_guard lock(_lock);
    _integral_broken = true;
}

std::pair<long long, long long> RealtimeData::Reader::index_range(double from, double to) const {
    const auto t = times();
    const auto first = std::lower_bound(t.begin(), t.end(), from);
    // Searching from first gives an empty range when to is below from.
    const auto last = std::upper_bound(first, t.end(), to);
    return {first - t.begin(), last - t.begin()};
}

void RealtimeData::_forget_history(double now) {
    // Readers never see beyond the count, so forgetting the entries is as good as zeroing them.
    _count = 0;
    _head = 0;
    // The new generation tells copying readers to drop what they took before.
    ++_generation;
    _start_time = now;
    _last_time = now;
}

void RealtimeData::clear() {
    const double now = monotonic_seconds();
    std::lock_guard lock(_lock);
    _forget_history(now);
}

std::optional<std::string> RealtimeData::set_data_length(long long data_length) {
    if (auto problem = capacity_problem(data_length)) return problem;
    Block fresh;
    // The new block is allocated before taking the lock, so a failure leaves the old history and
    // capacity as they were.
    try {
        fresh = _allocate(data_length);
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("RealtimeData", "无法为 %1 个记录点分配内存。").arg(data_length).toStdString();
    }
    const double now = monotonic_seconds();
    {
        std::lock_guard lock(_lock);
        _block.swap(fresh);
        _capacity = data_length;
        _forget_history(now);
    }
    return std::nullopt;  // the old block is freed here, outside the lock
}

void RealtimeData::reset_energy() {
    const double now = monotonic_seconds();
    std::lock_guard lock(_lock);
    _energy = 0;
    _eng_start_time = now;
}

void RealtimeData::restart(double now) {
    std::lock_guard lock(_lock);
    ++_generation;
    _start_time = now;
    _eng_start_time = now;
    _last_time = now;
    _energy = 0;
}

std::optional<RealtimeData::DisplaySnapshot> RealtimeData::take_display_snapshot() {
    std::lock_guard lock(_lock);
    if (_pending == 0) return std::nullopt;
    DisplaySnapshot s{};
    s.voltage = _voltage_sum / static_cast<double>(_pending);
    s.current = _current_sum / static_cast<double>(_pending);
    _voltage_sum = 0;
    _current_sum = 0;
    _pending = 0;
    s.energy = _energy;
    s.last_time = _last_time;
    s.eng_start_time = _eng_start_time;
    return s;
}

// ---------------------------------------------------------------------------------------------
// FPSCounter

FPSCounter::FPSCounter(int max_sample_, Clock clock) : max_sample(max_sample_), _clock(clock), t(clock()) {}

void FPSCounter::tick() {
    const double now = _clock();
    t_list.push_back(now - t);
    t = now;
    while (static_cast<int>(t_list.size()) > max_sample) t_list.pop_front();
}

void FPSCounter::clear() {
    t = _clock();
    t_list.clear();
    _fps = 0;
}

double FPSCounter::fps() {
    const double s = std::accumulate(t_list.begin(), t_list.end(), 0.0);
    // No intervals, or intervals summing to zero, give 0 rather than a division by zero.
    if (t_list.empty() || s == 0) return 0;
    const double r = static_cast<double>(t_list.size()) / s;
    // A first reading or a jump over 2 takes the raw rate; else it moves by 2/_fps of the gap.
    // Example: 40 intervals of 0.02 s give 50; then r = 51 gives 50.04.
    if (_fps == 0 || std::abs(_fps - r) > 2)
        _fps = r;
    else
        _fps += (r - _fps) * 2 / _fps;
    return _fps;
}

/*
 * Summarises voltage and current in blocks of _block_size consecutive samples, aligned to sample
 * numbers counted since start-up, so block boundaries stay put as the ring drops old samples. sync
 * adds the samples that arrived to the last block or opens new blocks. It then drops blocks lying
 * wholly before the oldest held sample and rescans a block that lost only part of its samples.
 * columns merges runs of blocks per pixel column, or hands short histories to
 * chart::min_max_columns.
 */
#include "vesk_gui/main_window/history_extremes.h"

#include <algorithm>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/main_window/chart_math.h"

namespace {

// Blocks per full history: many times more than a strip has pixel columns, few enough to combine
// in a few dozen microseconds.
constexpr unsigned long long BLOCKS_PER_HISTORY = 16384;

HistoryExtremes::Series series_of(int k) { return static_cast<HistoryExtremes::Series>(k); }

}  // namespace

// A new minimum replaces only the minimum half and a new maximum only the maximum half; the strict
// comparisons keep the earliest time among equal extremes.
void HistoryExtremes::_add(Block& block, double t, double v, double i) const {
    const double values[2] = {v, i};
    for (int k = 0; k < 2; ++k) {
        Extreme& e = block.e[series_of(k)];
        if (values[k] < e.v_min) e = {t, values[k], e.t_max, e.v_max};
        if (values[k] > e.v_max) e = {e.t_min, e.v_min, t, values[k]};
    }
}

void HistoryExtremes::sync(const RealtimeData::Reader& data) {
    const auto times = data.times();
    const auto volts = data.voltages();
    const auto amps = data.currents();
    const unsigned long long n = times.size();
    const unsigned long long total = data.appended_total();
    // Number of the oldest held sample: with 1,000,000 appended and 100,000 held, it is 900,000.
    const unsigned long long oldest = total - n;
    // The summary starts over when the history was reset, resized, or received more samples than
    // it holds since the last sync, because the last summed sample has then left.
    if (data.generation() != _generation || data.data_length() != _capacity || total - _synced > n) {
        _blocks.clear();
        _generation = data.generation();
        _capacity = data.data_length();
        // With a capacity of 10,000,000 a block holds 610 samples; a capacity below 16384 gives
        // blocks of one sample.
        _block_size = std::max<unsigned long long>(1, static_cast<unsigned long long>(_capacity) / BLOCKS_PER_HISTORY);
        // Starting at the oldest held sample makes the rebuild sum all of the history.
        _synced = oldest;
    }
    for (unsigned long long a = _synced; a < total; ++a) {
        const std::size_t i = static_cast<std::size_t>(a - oldest);
        // The sample's number rounded down to its block's start: with blocks of 610, sample 1234
        // falls in the block starting at 1220.
        const unsigned long long first = a - a % _block_size;
        if (_blocks.empty() || _blocks.back().first != first) {
            const Extreme v{times[i], volts[i], times[i], volts[i]};
            const Extreme c{times[i], amps[i], times[i], amps[i]};
            _blocks.push_back({first, {v, c}});
        } else {
            _add(_blocks.back(), times[i], volts[i], amps[i]);
        }
    }
    _synced = total;
    while (!_blocks.empty() && _blocks.front().first + _block_size <= oldest) _blocks.pop_front();
    // The oldest block may have lost samples to the ring: its extremes are taken again from what is left.
    if (!_blocks.empty() && _blocks.front().first < oldest) _blocks.front() = _recompute_front(data);
}

HistoryExtremes::Block HistoryExtremes::_recompute_front(const RealtimeData::Reader& data) const {
    const auto times = data.times();
    const auto volts = data.voltages();
    const auto amps = data.currents();
    const Block& front = _blocks.front();
    const unsigned long long oldest = data.appended_total() - times.size();
    // Count of held samples still in the front block: with a block starting at 1220, 610 samples
    // long, and the oldest held sample at 1500, that gives 330, samples 1500 to 1829.
    const std::size_t end = static_cast<std::size_t>(
        std::min<unsigned long long>(front.first + _block_size - oldest, times.size()));
    Block block{front.first, {Extreme{times[0], volts[0], times[0], volts[0]}, Extreme{times[0], amps[0], times[0], amps[0]}}};
    for (std::size_t i = 1; i < end; ++i) _add(block, times[i], volts[i], amps[i]);
    return block;
}

std::vector<QPointF> HistoryExtremes::columns(const RealtimeData::Reader& data, Series series, std::size_t columns) const {
    columns = std::max<std::size_t>(columns, 1);
    // With fewer than two blocks per column the blocks are too coarse, so the samples themselves
    // are read.
    if (_blocks.size() < 2 * columns)
        return chart::min_max_columns(data.times(), series == Voltage ? data.voltages() : data.currents(), columns);
    const std::size_t m = _blocks.size();
    std::vector<QPointF> out;
    out.reserve(2 * columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // Blocks are shared evenly: 100 blocks in 30 columns give column 0 blocks 0 to 2 and
        // column 1 blocks 3 to 5.
        const std::size_t b0 = m * c / columns, b1 = m * (c + 1) / columns;
        if (b0 == b1) continue;
        Extreme e = _blocks[b0].e[series];
        for (std::size_t b = b0 + 1; b < b1; ++b) {
            const Extreme& x = _blocks[b].e[series];
            if (x.v_min < e.v_min) e.t_min = x.t_min, e.v_min = x.v_min;
            if (x.v_max > e.v_max) e.t_max = x.t_max, e.v_max = x.v_max;
        }
        const QPointF lo(e.t_min, e.v_min), hi(e.t_max, e.v_max);
        // The minimum and maximum go out in time order; when both are the same point it goes out
        // once.
        out.push_back(lo.x() <= hi.x() ? lo : hi);
        if (lo != hi) out.push_back(lo.x() <= hi.x() ? hi : lo);
    }
    return out;
}

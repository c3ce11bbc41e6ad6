#pragma once
// Each pixel column's extremes of the whole history for the overview strip, without reading every
// sample on each redraw: the history is summarised in blocks of consecutive samples (their lowest
// and highest voltage and current), kept up to date as samples arrive and leave, and the columns
// combine whole blocks. Histories of fewer blocks than two per column are read sample by sample.

#include <QPointF>

#include <array>
#include <cstddef>
#include <deque>
#include <vector>

#include "vesk_gui/core/realtime_data.h"

class HistoryExtremes {
public:
    enum Series { Voltage = 0, Current = 1 };

    // Takes over the samples that arrived and left since the last call.
    void sync(const RealtimeData::Reader& data);
    // The lowest and highest sample of each of `columns` runs of the history, in time order
    // (with the same reader as the sync just before).
    std::vector<QPointF> columns(const RealtimeData::Reader& data, Series series, std::size_t columns) const;

private:
    struct Extreme {
        double t_min, v_min, t_max, v_max;
    };
    struct Block {
        unsigned long long first;  // sample number (counted since start-up) of its first sample
        std::array<Extreme, 2> e;
    };
    void _add(Block& block, double t, double v, double i) const;
    Block _recompute_front(const RealtimeData::Reader& data) const;

    std::deque<Block> _blocks;
    unsigned long long _block_size = 1;
    unsigned long long _synced = 0;
    unsigned long long _generation = ~0ull;
    long long _capacity = 0;
};

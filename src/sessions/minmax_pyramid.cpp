#include "sessions/minmax_pyramid.h"

#include <algorithm>

MinMaxPyramid::MinMaxPyramid(std::span<const double> values) {
    if (values.size() <= FIRST_BUCKET_ROWS) return;
    Level first{FIRST_BUCKET_ROWS, {}};
    first.buckets.reserve((values.size() + FIRST_BUCKET_ROWS - 1) / FIRST_BUCKET_ROWS);
    for (std::size_t begin = 0; begin < values.size(); begin += FIRST_BUCKET_ROWS) {
        const auto part = values.subspan(begin, std::min(FIRST_BUCKET_ROWS, values.size() - begin));
        const auto [low, high] = std::minmax_element(part.begin(), part.end());
        first.buckets.push_back({static_cast<float>(*low), static_cast<float>(*high)});
    }
    _levels.push_back(std::move(first));
    while (_levels.back().buckets.size() > FANOUT) {
        const Level& below = _levels.back();
        Level next{below.bucket_rows * FANOUT, {}};
        next.buckets.reserve((below.buckets.size() + FANOUT - 1) / FANOUT);
        for (std::size_t begin = 0; begin < below.buckets.size(); begin += FANOUT) {
            const std::size_t end = std::min(begin + FANOUT, below.buckets.size());
            Bucket merged = below.buckets[begin];
            for (std::size_t b = begin + 1; b < end; ++b) {
                merged.min = std::min(merged.min, below.buckets[b].min);
                merged.max = std::max(merged.max, below.buckets[b].max);
            }
            next.buckets.push_back(merged);
        }
        _levels.push_back(std::move(next));
    }
}

const MinMaxPyramid::Level* MinMaxPyramid::level_for(std::size_t rows, std::size_t min_buckets) const {
    const Level* chosen = nullptr;
    for (const Level& level : _levels)
        if (rows / level.bucket_rows >= min_buckets) chosen = &level;
    return chosen;
}

std::size_t MinMaxPyramid::memory_bytes() const {
    std::size_t bytes = 0;
    for (const Level& level : _levels) bytes += level.buckets.capacity() * sizeof(Bucket);
    return bytes;
}

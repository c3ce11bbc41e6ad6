/*
 * Builds levels of float min/max buckets from one column of doubles. The first level has 16 rows
 * per bucket, and each next level merges 8 buckets of the level below, stopping once a level has
 * at most 8 buckets. extremes answers a row range in stages. It reads the loose rows at both ends,
 * then, at each level, the buckets at either end that fall short of the coarser level's
 * boundaries. The middle is left to the coarser level. The values passed to extremes must be the
 * same ones the pyramid was built from, because bucket indices are row offsets into them.
 */
#include "sessions/minmax_pyramid.h"

#include <algorithm>

MinMaxPyramid::MinMaxPyramid(std::span<const double> values) {
    // At 16 rows or fewer no level is built, and extremes then reads every row itself.
    if (values.size() <= FIRST_BUCKET_ROWS) return;
    Level first{FIRST_BUCKET_ROWS, {}};
    // This is ceiling division: 40 rows give 3 buckets, the last holding rows 32 to 39.
    first.buckets.reserve((values.size() + FIRST_BUCKET_ROWS - 1) / FIRST_BUCKET_ROWS);
    for (std::size_t begin = 0; begin < values.size(); begin += FIRST_BUCKET_ROWS) {
        const auto part = values.subspan(begin, std::min(FIRST_BUCKET_ROWS, values.size() - begin));
        const auto [low, high] = std::minmax_element(part.begin(), part.end());
        first.buckets.push_back({static_cast<float>(*low), static_cast<float>(*high)});
    }
    _levels.push_back(std::move(first));
    // The loop stops once the top level has at most 8 buckets: 1000 first-level buckets give
    // levels of 1000, 125, 16 and 2.
    while (_levels.back().buckets.size() > FANOUT) {
        // below is a reference into _levels and is used only before next is pushed, because
        // push_back may move the stored levels.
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

MinMaxPyramid::Extremes MinMaxPyramid::extremes(std::span<const double> values, std::size_t first,
                                                std::size_t last) const {
    // Seeding from values[first] requires a non-empty range.
    Extremes found{values[first], values[first]};
    const auto take = [&found](double low, double high) {
        found.min = std::min(found.min, low);
        found.max = std::max(found.max, high);
    };
    // The rows before the first whole bucket and after the last are read one by one.
    std::size_t step = FIRST_BUCKET_ROWS;
    // With no levels, this loop runs up to last and reads every row.
    for (; first < last && (first % step != 0 || _levels.empty()); ++first) take(values[first], values[first]);
    for (; last > first && last % step != 0; --last) take(values[last - 1], values[last - 1]);
    // Then, level by level, the buckets short of the next level's whole buckets at either end; what
    // lies between is left to the coarser level, and the coarsest takes all that remains.
    for (std::size_t level = 0; first < last; ++level) {
        const auto& buckets = _levels[level].buckets;
        // For rows [20, 300): rows 20–31 and 288–299 were read singly. Here level 0 reads buckets
        // 2–7 and 16–17, leaving rows 128–255 to level 1, where they are bucket 1.
        std::size_t a = first / step, b = last / step;
        const bool coarsest = level + 1 == _levels.size();
        // The coarsest level has nothing above it, so it takes every bucket between a and b.
        for (; a < b && (coarsest || a % FANOUT != 0); ++a) take(buckets[a].min, buckets[a].max);
        for (; b > a && b % FANOUT != 0; --b) take(buckets[b - 1].min, buckets[b - 1].max);
        step *= FANOUT;
        // After both loops, a and b are multiples of FANOUT, or equal. Scaling by the new step
        // turns them back into row bounds; when they meet, first equals last and the loop ends.
        first = a / FANOUT * step;
        last = b / FANOUT * step;
    }
    return found;
}

std::size_t MinMaxPyramid::memory_bytes() const {
    std::size_t bytes = 0;
    // Capacity is counted, so reserved but unused slots are included.
    for (const Level& level : _levels) bytes += level.buckets.capacity() * sizeof(Bucket);
    return bytes;
}

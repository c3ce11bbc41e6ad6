#pragma once
// Minimum and maximum of one value column over buckets of rows, in levels of growing bucket size,
// so that a view of any span draws a bounded number of points: a day at a 2 ms period (43 million
// rows) zoomed out draws a few thousand buckets of the fitting level, not the rows. Built once
// after reading; floats are enough for drawing an envelope and halve the memory.

#include <cstddef>
#include <span>
#include <vector>

class MinMaxPyramid {
public:
    static constexpr std::size_t FIRST_BUCKET_ROWS = 16;
    static constexpr std::size_t FANOUT = 8;

    MinMaxPyramid() = default;
    explicit MinMaxPyramid(std::span<const double> values);

    struct Bucket {
        float min;
        float max;
    };
    struct Level {
        std::size_t bucket_rows;
        std::vector<Bucket> buckets;  // bucket b holds rows [b * bucket_rows, (b + 1) * bucket_rows)
    };

    // The coarsest level whose buckets over `rows` rows number at least `min_buckets`; null when
    // the rows themselves are few enough (fewer than min_buckets * FIRST_BUCKET_ROWS).
    const Level* level_for(std::size_t rows, std::size_t min_buckets) const;
    const std::vector<Level>& levels() const { return _levels; }
    std::size_t memory_bytes() const;

private:
    std::vector<Level> _levels;
};

#pragma once
// Minimum and maximum of one value column over buckets of rows, in levels of growing bucket size,
// so that the extremes of any run of rows are found in a few dozen reads: a day at a 2 ms period
// (43 million rows) zoomed out finds each pixel column's extremes from a handful of buckets of each
// level, not from its 50 000 rows. Built once after reading; floats are enough for drawing an
// envelope and halve the memory.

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

    struct Extremes {
        double min;
        double max;
    };
    // The lowest and highest of values[first, last) (a non-empty run of the values the pyramid was
    // built from): the rows outside whole buckets are read themselves, and each level adds at most
    // FANOUT - 1 buckets at either end, so the cost grows with the number of levels only.
    Extremes extremes(std::span<const double> values, std::size_t first, std::size_t last) const;
    const std::vector<Level>& levels() const { return _levels; }
    std::size_t memory_bytes() const;

private:
    std::vector<Level> _levels;
};

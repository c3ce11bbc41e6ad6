#pragma once
// The chart of a run for its report: voltage and current over the run's time with a lane of the
// receiver's packets beneath. The run is gathered into one column per pixel as it goes (extremes
// of both traces, the kinds of packet seen), so a day-long run costs no more than a minute's.

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

#include "station/run_inputs.h"

class RunChart {
public:
    RunChart(double duration_s, int columns = 900);

    void add_sample(const RunSample& s);
    void add_packet(double time, const qi::DecodedPacket& p);

    // The chart as an image of the given size (the columns are spread over the plot's width).
    QImage render(int width = 1000, int height = 420) const;

private:
    struct Column {
        double v_min = 0, v_max = 0, a_min = 0, a_max = 0;
        bool has_samples = false;
        bool control = false;     // a control error packet
        bool ept = false;         // an end power transfer
        bool bad = false;         // a packet with a wrong checksum
        bool other = false;       // any other receiver packet
    };
    std::optional<std::size_t> column_of(double time) const;

    double _duration_s;
    std::vector<Column> _columns;
};

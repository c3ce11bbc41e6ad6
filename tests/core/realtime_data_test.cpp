// Live buffers and the sample path: ring rotation against the plain shift-everything model,
// calibration, thresholds, energy, the one-sample time lag, recording and the rate counter.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>

#include "support/log_capture.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/core/setting.h"

namespace {

// The clock the FPS counters read; tests move fake_now by hand, so measured rates do not depend on
// real timing.
double fake_now = 0;
double fake_clock() { return fake_now; }

// Copies a span into a vector, so a whole series can be compared with one EXPECT_EQ.
std::vector<double> vec(std::span<const double> s) { return {s.begin(), s.end()}; }

// A main window's worth of sample sinks around one RealtimeData.
struct Pipeline {
    explicit Pipeline(long long capacity) : data(capacity) {}
    Setting settings;
    RealtimeData data;
    // Reads only fake_clock, so the rate it measures in these tests depends on fake_now alone.
    FPSCounter fps{40, fake_clock};
    // Kept apart from the energy in data; the energy test shows that it keeps counting after
    // data's energy is reset.
    double continuous_energy_counter = 0;
    SampleIngest ingest;

    // Builds fresh sink references on each call and passes the sample as time, voltage, current;
    // returns the sample as stored after calibration and thresholds.
    Sample add(double v, double i, double t, RecordData* record = nullptr) {
        SampleSinks sinks{data, fps, continuous_energy_counter, record};
        return ingest.add(sinks, settings, {t, v, i});
    }
    double start_time() const { return data.read().start_time(); }
};

}  // namespace

TEST(RealtimeData, HistoryMatchesTheShiftEverythingModelOverManyWraps) {
    // A capacity of 1 keeps only the newest sample; the others wrap at different points.
    for (long long capacity : {1, 2, 3, 7}) {
        RealtimeData data(capacity);
        data.clear();
        const double t0 = data.read().start_time();
        // Sample n arrives n seconds after the clear: volts n, amperes 2n, so watts 2n^2, ohms 0.5,
        // and its entry carries the previous arrival, n - 1 s.
        std::deque<std::array<double, 5>> model;
        // Running to 3 × capacity + 2 samples wraps the ring at least three times, for example 23
        // samples at capacity 7.
        for (int n = 1; n <= 3 * capacity + 2; ++n) {
            data.add_sample(n, 2.0 * n, t0 + n, OPEN_R);
            model.push_back({n * 1.0, n * 2.0, 2.0 * n * n, 0.5, n - 1.0});
            // The model drops its oldest row once it holds more than capacity rows, as the history
            // should.
            if (static_cast<long long>(model.size()) > capacity) model.pop_front();

            SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", sample " << n);
            const auto r = data.read();
            // The stored count is min(n, capacity), while appended_total keeps counting every
            // sample.
            ASSERT_EQ(r.update_count(), static_cast<long long>(model.size()));
            EXPECT_EQ(r.appended_total(), static_cast<unsigned long long>(n));
            const std::span<const double> series[5] = {r.voltages(), r.currents(), r.powers(), r.resistances(),
                                                       r.times()};
            for (int k = 0; k < 5; ++k) {
                ASSERT_EQ(series[k].size(), model.size());
                for (std::size_t j = 0; j < model.size(); ++j) ASSERT_NEAR(series[k][j], model[j][k], 1e-6);
            }
        }
    }
}

TEST(RealtimeData, CapacityOfThreeKeepsTheNewestThreeOldestFirst) {
    Pipeline p(3);
    const double t0 = p.start_time();
    // Four samples into capacity 3: the first, at 1 V, is dropped and 2, 3, 4 remain in arrival
    // order.
    for (int n = 1; n <= 4; ++n) p.add(n, 1, t0 + n);
    const auto r = p.data.read();
    EXPECT_EQ(r.update_count(), 3);
    EXPECT_EQ(vec(r.voltages()), (std::vector<double>{2, 3, 4}));
}

TEST(SampleIngest, StoredValuesFollowCalibrationThresholdsAndOpenCircuit) {
    const struct {
        const char* name;
        bool use_cali;
        double v_in, i_in;
        double v, i, power, resistance;
    } cases[] = {
        {"plain", false, 5.0, 2.0, 5.0, 2.0, 10.0, 2.5},
        {"no current", false, 5.0, 0.0, 5.0, 0.0, 0.0, 1e7},
        {"current below threshold", false, 5.0, 0.0015, 5.0, 0.0, 0.0, 1e7},
        {"negative current", false, 5.0, -0.5, 5.0, 0.0, 0.0, 1e7},
        {"voltage below threshold", false, 0.001, 1.0, 0.0, 1.0, 0.0, 0.0},
        {"calibrated", true, 5.00, 1.0, 5.03, 1.0, 5.03, 5.03},
        {"calibrated below threshold", true, 0.0198, 1.0, 0.0, 1.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p(10);
        p.settings.use_cali = c.use_cali;
        p.settings.v_cali_k = 1.01;
        p.settings.v_cali_b = -0.02;
        const Sample stored = p.add(c.v_in, c.i_in, p.start_time() + 1);
        EXPECT_NEAR(stored.voltage, c.v, 1e-12);
        EXPECT_NEAR(stored.current, c.i, 1e-12);
        {
            const auto r = p.data.read();
            ASSERT_EQ(r.update_count(), 1);
            EXPECT_NEAR(r.voltages()[0], c.v, 1e-12);
            EXPECT_NEAR(r.currents()[0], c.i, 1e-12);
            EXPECT_NEAR(r.powers()[0], c.power, 1e-12);
            EXPECT_NEAR(r.resistances()[0], c.resistance, 1e-9);
        }
        // The display snapshot shows the same value after calibration and thresholds as the
        // history does.
        EXPECT_NEAR(p.data.take_display_snapshot()->voltage, c.v, 1e-12);
    }
}

TEST(SampleIngest, EachEntryCarriesThePreviousArrivalAndEnergyUsesTheGap) {
    Pipeline p(100);
    p.data.clear();
    const double t0 = p.start_time();
    // First sample 0.5 s after the clear, then every 20 ms at 5 V, 1 A.
    p.add(5, 1, t0 + 0.5);
    p.add(5, 1, t0 + 0.52);
    p.add(5, 1, t0 + 0.54);
    {
        const auto r = p.data.read();
        // The first entry carries the clear's time, 0 s, because each entry holds the arrival time
        // of the sample before it.
        EXPECT_EQ(vec(r.times())[0], 0.0);
        EXPECT_NEAR(r.times()[1], 0.5, 1e-9);
        EXPECT_NEAR(r.times()[2], 0.52, 1e-9);
        EXPECT_NEAR(r.energy(), 2.5 + 0.1 + 0.1, 1e-9);
        EXPECT_EQ(r.last_time(), t0 + 0.54);
        // The markers' range is found by the times alone: [0.5, 0.52] holds the second and third.
        EXPECT_EQ(r.index_range(0.5 - 1e-9, 0.52 + 1e-9), (std::pair<long long, long long>{1, 3}));
        EXPECT_EQ(r.index_range(0.6, 1.0), (std::pair<long long, long long>{3, 3}));
    }
    EXPECT_NEAR(p.continuous_energy_counter, 2.7, 1e-9);

    // Resetting the energy restarts the window's integral only; the battery simulator's counter runs on.
    p.data.reset_energy();
    const double last = p.data.read().last_time();
    p.add(5, 1, last + 0.02);
    // After the reset only the 20 ms gap counts: 5 W × 0.02 s = 0.1 J, while the continuous
    // counter reaches 2.7 + 0.1 = 2.8 J.
    EXPECT_NEAR(p.data.read().energy(), 0.1, 1e-9);
    EXPECT_NEAR(p.continuous_energy_counter, 2.8, 1e-9);
}

TEST(SampleIngest, DisplaySnapshotAveragesAndEmptiesTheLists) {
    Pipeline p(10);
    EXPECT_EQ(p.data.take_display_snapshot(), std::nullopt);
    const double t0 = p.start_time();
    p.add(4, 1, t0 + 1);
    p.add(6, 3, t0 + 2);
    // The snapshot averages the samples since the previous take: (4 + 6) / 2 = 5 V and (1 + 3) / 2
    // = 2 A, with the newest time. Taking it empties the lists, so the next take is nullopt.
    auto s = p.data.take_display_snapshot();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->voltage, 5);
    EXPECT_DOUBLE_EQ(s->current, 2);
    EXPECT_DOUBLE_EQ(s->last_time, t0 + 2);
    EXPECT_EQ(p.data.take_display_snapshot(), std::nullopt);
}

TEST(SampleIngest, RecordingStartsItsClockOnTheFirstSample) {
    Pipeline p(10);
    QTemporaryDir dir;
    RecordData record(std::filesystem::path(dir.path().toStdString()) / "record.csv");
    const double t0 = 1000.0;
    // The first recorded sample only sets start_time, and record times are counted from it: 0.25 s
    // and 0.5 s.
    p.add(5, 1, t0, &record);
    EXPECT_TRUE(record.times.empty());
    EXPECT_EQ(record.start_time, t0);
    p.add(5, 0.001, t0 + 0.25, &record);  // thresholds apply to what is recorded too
    // A voltage of −1 V is below the threshold, so it is recorded as 0.
    p.add(-1, 2, t0 + 0.5, &record);
    EXPECT_EQ(record.times, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(record.currents, (std::vector<double>{0, 2}));
    EXPECT_EQ(record.voltages, (std::vector<double>{5, 0}));
    EXPECT_EQ(record.last_time, t0 + 0.5);
}

TEST(SampleIngest, FirstSampleIsLoggedOnce) {
    LogCapture log;
    Pipeline p(1000);
    // 250 samples give a single "First state_callback" line, with values printed to three
    // decimals.
    for (int n = 1; n <= 250; ++n) p.add(5, 1, p.start_time() + n * 0.01);
    EXPECT_EQ(log.count(vlog::Level::Info, "First state_callback called: V=5.000V, I=1.000A, state=true"), 1);
    EXPECT_EQ(log.count(vlog::Level::Info, "First state_callback"), 1);
}

TEST(RealtimeData, CapacityChangeClearsOrIsRefusedWithATextAndNothingChanged) {
    RealtimeData data(4);
    for (int n = 0; n < 3; ++n) data.add_sample(n, n, n, OPEN_R);
    EXPECT_NE(RealtimeData::capacity_problem(0), std::nullopt);
    // The second argument is a memory size; a capacity needs at least twice capacity ×
    // BYTES_PER_SAMPLE, so one byte less is refused.
    EXPECT_NE(RealtimeData::capacity_problem(1000, 1000 * RealtimeData::BYTES_PER_SAMPLE * 2 - 1), std::nullopt);
    EXPECT_EQ(RealtimeData::capacity_problem(1000, 1000 * RealtimeData::BYTES_PER_SAMPLE * 2), std::nullopt);

    const long long too_many = static_cast<long long>(physical_memory_bytes() / RealtimeData::BYTES_PER_SAMPLE);
    // A capacity as large as all physical memory is refused with a text that names the count, and
    // the history keeps its length and samples.
    auto error = data.set_data_length(too_many);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::to_string(too_many)), std::string::npos);
    EXPECT_EQ(data.read().data_length(), 4);
    EXPECT_EQ(data.read().update_count(), 3);

    // An accepted change empties the history and sets start_time and last_time to the same
    // instant.
    EXPECT_EQ(data.set_data_length(2), std::nullopt);
    const auto r = data.read();
    EXPECT_EQ(r.data_length(), 2);
    EXPECT_EQ(r.update_count(), 0);
    EXPECT_EQ(r.start_time(), r.last_time());
}

TEST(RealtimeData, ReadersSeeHowManySamplesArrivedAndWhenTheHistoryWasReset) {
    RealtimeData data(2);
    const auto generation = [&data] { return data.read().generation(); };
    const auto appended = [&data] { return data.read().appended_total(); };
    const auto initial = generation();
    for (int n = 0; n < 5; ++n) data.add_sample(n, n, n, OPEN_R);
    // appended_total counts all 5 samples even though capacity 2 keeps only 2 of them.
    EXPECT_EQ(appended(), 5u);  // counts past the capacity
    EXPECT_EQ(generation(), initial);
    data.clear();
    EXPECT_NE(generation(), initial);
    const auto cleared = generation();
    data.restart(monotonic_seconds());
    EXPECT_NE(generation(), cleared);
    const auto restarted = generation();
    ASSERT_EQ(data.set_data_length(3), std::nullopt);
    // clear, restart and set_data_length each change the generation, while appended_total survives
    // all of them.
    EXPECT_NE(generation(), restarted);
    EXPECT_EQ(appended(), 5u);
}

TEST(FPSCounter, RateIsSmoothedUnlessItJumps) {
    fake_now = 0;
    FPSCounter fps(40, fake_clock);
    EXPECT_EQ(fps.fps(), 0);
    // Forty ticks 20 ms apart fill the 40-interval window, so the rate is 1 / 0.02 = 50.
    for (int n = 1; n <= 40; ++n) {
        fake_now = n * 0.02;
        fps.tick();
    }
    EXPECT_NEAR(fps.fps(), 50, 1e-9);

    // One interval at a time: 50, then raw 49 moves by (49 - 50) * 2 / 50, then raw 40 jumps.
    FPSCounter one(1, fake_clock);
    const struct {
        double interval, expected;
    } steps[] = {{1.0 / 50, 50}, {1.0 / 49, 49.96}, {1.0 / 40, 40}};
    for (const auto& s : steps) {
        fake_now += s.interval;
        one.tick();
        EXPECT_NEAR(one.fps(), s.expected, 1e-9);
    }
    // clear drops the measured intervals, so fps reads 0 again as it did before the first tick.
    one.clear();
    EXPECT_EQ(one.fps(), 0);
}

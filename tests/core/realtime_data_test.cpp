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

double fake_now = 0;
double fake_clock() { return fake_now; }

std::vector<double> vec(std::span<const double> s) { return {s.begin(), s.end()}; }

// A main window's worth of sample sinks around one RealtimeData.
struct Pipeline {
    explicit Pipeline(long long capacity) : data(capacity) {}
    Setting settings;
    RealtimeData data;
    FPSCounter fps{40, fake_clock};
    double continuous_energy_counter = 0;
    int time_axis_counter = 0;
    SampleIngest ingest;

    bool add(double v, double i, double t, RecordData* record = nullptr) {
        SampleSinks sinks{data, fps, continuous_energy_counter, record, &time_axis_counter};
        return ingest.add(sinks, settings, v, i, t, true);
    }
};

}  // namespace

TEST(RealtimeData, HistoryMatchesTheShiftEverythingModelOverManyWraps) {
    for (long long capacity : {1, 2, 3, 7}) {
        RealtimeData data(capacity);
        std::deque<std::array<double, 5>> model;
        for (int n = 1; n <= 3 * capacity + 2; ++n) {
            const std::array<double, 5> e{n * 1.0, n * 2.0, n * 3.0, n * 4.0, n * 5.0};
            data.append(e[0], e[1], e[2], e[3], e[4]);
            model.push_back(e);
            if (static_cast<long long>(model.size()) > capacity) model.pop_front();

            SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", sample " << n);
            ASSERT_EQ(data.update_count(), static_cast<long long>(model.size()));
            const std::span<const double> series[5] = {data.voltages(), data.currents(), data.powers(),
                                                       data.resistances(), data.times()};
            for (int k = 0; k < 5; ++k) {
                std::vector<double> expected;
                for (const auto& m : model) expected.push_back(m[k]);
                ASSERT_EQ(vec(series[k]), expected);
            }
        }
    }
}

TEST(RealtimeData, CapacityOfThreeKeepsTheNewestThreeOldestFirst) {
    Pipeline p(3);
    const double t0 = p.data.start_time;
    for (int n = 1; n <= 4; ++n) p.add(n, 1, t0 + n);
    std::lock_guard lock(p.data.sync_lock);
    EXPECT_EQ(p.data.update_count(), 3);
    EXPECT_EQ(vec(p.data.voltages()), (std::vector<double>{2, 3, 4}));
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
        p.add(c.v_in, c.i_in, p.data.start_time + 1);
        std::lock_guard lock(p.data.sync_lock);
        ASSERT_EQ(p.data.update_count(), 1);
        EXPECT_NEAR(p.data.voltages()[0], c.v, 1e-12);
        EXPECT_NEAR(p.data.currents()[0], c.i, 1e-12);
        EXPECT_NEAR(p.data.powers()[0], c.power, 1e-12);
        EXPECT_NEAR(p.data.resistances()[0], c.resistance, 1e-9);
        EXPECT_NEAR(p.data.voltage_tmp[0], c.v, 1e-12);
    }
}

TEST(SampleIngest, EachEntryCarriesThePreviousArrivalAndEnergyUsesTheGap) {
    Pipeline p(100);
    p.data.clear();
    const double t0 = p.data.start_time;
    // First sample 0.5 s after the clear, then every 20 ms at 5 V, 1 A.
    p.add(5, 1, t0 + 0.5);
    p.add(5, 1, t0 + 0.52);
    p.add(5, 1, t0 + 0.54);
    {
        std::lock_guard lock(p.data.sync_lock);
        EXPECT_EQ(vec(p.data.times())[0], 0.0);
        EXPECT_NEAR(p.data.times()[1], 0.5, 1e-9);
        EXPECT_NEAR(p.data.times()[2], 0.52, 1e-9);
        EXPECT_NEAR(p.data.energy, 2.5 + 0.1 + 0.1, 1e-9);
        EXPECT_EQ(p.data.last_time, t0 + 0.54);
    }
    EXPECT_NEAR(p.continuous_energy_counter, 2.7, 1e-9);

    // Resetting the energy restarts the window's integral only; the battery simulator's counter runs on.
    p.data.reset_energy();
    p.add(5, 1, p.data.last_time + 0.02);
    EXPECT_NEAR(p.data.energy, 0.1, 1e-9);
    EXPECT_NEAR(p.continuous_energy_counter, 2.8, 1e-9);
}

TEST(SampleIngest, DisplaySnapshotAveragesAndEmptiesTheLists) {
    Pipeline p(10);
    EXPECT_EQ(p.data.take_display_snapshot(), std::nullopt);
    const double t0 = p.data.start_time;
    p.add(4, 1, t0 + 1);
    p.add(6, 3, t0 + 2);
    auto s = p.data.take_display_snapshot();
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->voltage, 5);
    EXPECT_DOUBLE_EQ(s->current, 2);
    EXPECT_DOUBLE_EQ(s->last_time, t0 + 2);
    EXPECT_TRUE(p.data.voltage_tmp.empty());
    EXPECT_EQ(p.data.take_display_snapshot(), std::nullopt);
}

TEST(SampleIngest, RecordingStartsItsClockOnTheFirstSample) {
    Pipeline p(10);
    QTemporaryDir dir;
    RecordData record(std::filesystem::path(dir.path().toStdString()) / "record.csv");
    const double t0 = 1000.0;
    p.add(5, 1, t0, &record);
    EXPECT_TRUE(record.times.empty());
    EXPECT_EQ(record.start_time, t0);
    p.add(5, 0.001, t0 + 0.25, &record);  // thresholds apply to what is recorded too
    p.add(-1, 2, t0 + 0.5, &record);
    EXPECT_EQ(record.times, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(record.currents, (std::vector<double>{0, 2}));
    EXPECT_EQ(record.voltages, (std::vector<double>{5, 0}));
    EXPECT_EQ(record.last_time, t0 + 0.5);
}

TEST(SampleIngest, TimeAxisCheckIsDueEveryHundredSamplesAndFirstSampleIsLogged) {
    LogCapture log;
    Pipeline p(1000);
    int due = 0;
    for (int n = 1; n <= 250; ++n) due += p.add(5, 1, p.data.start_time + n * 0.01);
    EXPECT_EQ(due, 2);
    EXPECT_EQ(p.time_axis_counter, 50);
    EXPECT_EQ(log.count(vlog::Level::Info, "First state_callback called: V=5.000V, I=1.000A, state=true"), 1);
    EXPECT_EQ(log.count(vlog::Level::Info, "First state_callback"), 1);
}

TEST(RealtimeData, CapacityChangeClearsOrIsRefusedWithATextAndNothingChanged) {
    RealtimeData data(4);
    {
        std::lock_guard lock(data.sync_lock);
        for (int n = 0; n < 3; ++n) data.append(n, n, n, n, n);
    }
    EXPECT_NE(RealtimeData::capacity_problem(0), std::nullopt);
    EXPECT_NE(RealtimeData::capacity_problem(1000, 1000 * RealtimeData::BYTES_PER_SAMPLE * 2 - 1), std::nullopt);
    EXPECT_EQ(RealtimeData::capacity_problem(1000, 1000 * RealtimeData::BYTES_PER_SAMPLE * 2), std::nullopt);

    const long long too_many = static_cast<long long>(physical_memory_bytes() / RealtimeData::BYTES_PER_SAMPLE);
    auto error = data.set_data_length(too_many);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::to_string(too_many)), std::string::npos);
    EXPECT_EQ(data.data_length(), 4);
    EXPECT_EQ(data.update_count(), 3);

    EXPECT_EQ(data.set_data_length(2), std::nullopt);
    EXPECT_EQ(data.data_length(), 2);
    EXPECT_EQ(data.update_count(), 0);
    EXPECT_EQ(data.start_time, data.last_time);
}

TEST(RealtimeData, ReadersSeeHowManySamplesArrivedAndWhenTheHistoryWasReset) {
    RealtimeData data(2);
    const auto generation = data.generation();
    for (int n = 0; n < 5; ++n) data.append(n, n, n, n, n);
    EXPECT_EQ(data.appended_total(), 5u);  // counts past the capacity
    EXPECT_EQ(data.generation(), generation);
    data.clear();
    EXPECT_NE(data.generation(), generation);
    const auto cleared = data.generation();
    data.restart(monotonic_seconds());
    EXPECT_NE(data.generation(), cleared);
    const auto restarted = data.generation();
    ASSERT_EQ(data.set_data_length(3), std::nullopt);
    EXPECT_NE(data.generation(), restarted);
    EXPECT_EQ(data.appended_total(), 5u);
}

TEST(FPSCounter, RateIsSmoothedUnlessItJumps) {
    fake_now = 0;
    FPSCounter fps(40, fake_clock);
    EXPECT_EQ(fps.fps(), 0);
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
    one.clear();
    EXPECT_EQ(one.fps(), 0);
}

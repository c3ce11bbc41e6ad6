// Every measurement frame is one sample and nothing else is: a stream that pauses gives no samples
// and says "no data", a burst of frames read at once gives one sample each in time order, a number
// skipped in the tester's sequence counts as a dropped frame, and a frame cut short on the link
// never lends its successor's bytes to a sample.

#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "controller/pimlo.h"
#include "device/device_fixtures.h"
#include "support/form_part.h"
#include "support/event_loop.h"
#include "support/sim_process.h"
#include "ui_mainwindow.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/core/vesk_thread.h"
#include "vesk_gui/main_window/stream_status_label.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

using namespace std::chrono_literals;

namespace {

// A tester on a pseudo-terminal whose frames the test writes, and a worker polling it.
struct PtyTester {
    PtyPair pty;
    std::shared_ptr<Pimlo> api = std::make_shared<Pimlo>(pty.slave_name(), 921600, true);
    VeskThread worker;
    std::vector<Sample> samples;

    PtyTester() {
        worker.set_api(api);
        QObject::connect(&worker, &VeskThread::data_signal, [this](const Sample& s) { samples.push_back(s); });
    }
    // Writes `frames` in one write and polls once they are all waiting, as after a stall.
    void burst(const Bytes& frames) {
        tester_send(pty, frames);
        ASSERT_TRUE(wait_for_waiting(*api->serial_port(), frames.size()));
        worker.data_callback();
    }
};

Bytes frames(int first_seq, int count, int vout_mv = 5000) {
    Bytes out;
    for (int k = 0; k < count; ++k) out += measurement_frame(vout_mv, 1000, 5500, (first_seq + k) & 0xFF);
    return out;
}

}  // namespace

TEST(SamplePath, PausedStreamGivesNoSamplesAndShowsNoDataUntilFramesResume) {
    setting = Setting();
    SimProcess sim({"--profile", "constant", "--vout-mv", "5000", "--isense-ma", "1000"});
    VeskMainwindow window;
    DeviceSession& session = *window.session();
    form_part<QPushButton>(window, "btnConnect")->click();
    ASSERT_EQ(session.state(), DeviceSession::State::Connected);
    std::vector<double> times;
    QObject::connect(&session, &DeviceSession::sample_added, [&](const Sample& s) { times.push_back(s.time); });
    ASSERT_TRUE(wait_until([&] { return times.size() >= 20; }, 5000));
    EXPECT_TRUE(window.stream_status->text().isEmpty());

    sim.signal(SIGSTOP);
    ASSERT_TRUE(wait_until([&] { return !session.receiving(); }, 3000));
    const auto energy = session.data().read().energy();
    const std::size_t at_no_data = times.size();
    QTest::qWait(2000);
    EXPECT_EQ(times.size(), at_no_data) << "samples while the tester sent nothing";
    EXPECT_EQ(session.data().read().energy(), energy);
    EXPECT_EQ(window.stream_status->text(), "无数据");
    EXPECT_EQ(form_part<QLabel>(window, "labelFps")->text(), "0.0Hz");
    EXPECT_EQ(form_part<AppleStyleDisplay>(window, "lcdVoltage")->text(), "—");
    EXPECT_EQ(session.state(), DeviceSession::State::Connected) << "no data is not a loss";
    // A quiet tester is polled ten times a second, and at its period again once frames come.
    QTimer* poll = window.vesk_thread()->data_timer;
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(poll->interval(), 100);

    sim.signal(SIGCONT);
    ASSERT_TRUE(wait_until([&] { return session.receiving() && times.size() > at_no_data + 10; }, 5000));
    EXPECT_EQ(poll->interval(), 20);
    EXPECT_TRUE(window.stream_status->text().isEmpty());
    EXPECT_TRUE(wait_until([&] { return form_part<AppleStyleDisplay>(window, "lcdVoltage")->text() == "5.000"; }, 2000));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    form_part<QPushButton>(window, "btnConnect")->click();
}

TEST(SamplePath, FramesReadTogetherAreOneSampleEachSpacedBackInOrder) {
    PtyTester t;
    t.worker.set_data_freq(20);
    t.pty.read(200ms);  // the worker's getmsg
    t.worker.data_timer->stop();  // the test polls by hand
    // A frame that ends the bytes read waits for the byte after it (it could be cut short); when
    // none comes for a streaming period, it stands.
    t.burst(frames(7, 1));
    EXPECT_TRUE(t.samples.empty());
    QTest::qWait(30);
    t.worker.data_callback();
    ASSERT_EQ(t.samples.size(), 1u);
    const double first = t.samples[0].time;

    QTest::qWait(1100);  // longer than the 50 frames' spread: none is held back by the first
    t.burst(frames(8, 50));
    ASSERT_EQ(t.samples.size(), 50u);
    QTest::qWait(30);
    t.worker.data_callback();
    ASSERT_EQ(t.samples.size(), 51u);
    for (std::size_t k = 1; k < t.samples.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.samples[k].sequence, static_cast<int>(7 + k));
        EXPECT_GE(t.samples[k].time, t.samples[k - 1].time);
        EXPECT_EQ(t.samples[k].dropped_before, 0u);
    }
    // The last of those read together was read last; the others were sent one period apart before
    // it, but none before the sample read earlier.
    EXPECT_NEAR(t.samples[49].time - t.samples[48].time, 0.020, 1e-9);
    EXPECT_GT(t.samples[1].time, first);

    t.worker.data_callback();
    EXPECT_EQ(t.samples.size(), 51u) << "no frame, no sample";
}

// Frames are stamped with the time their read brought them: those read together are spaced back
// a period from it, frames of later reads start from their own read, and no time goes backwards.
TEST(SamplePath, FramesAreStampedFromTheirReadsTimes) {
    struct Frame {
        double read_at_s;
    };
    const struct {
        const char* name;
        std::vector<std::vector<Frame>> polls;
        std::vector<double> times;
    } cases[] = {
        {"one read", {{{10.0}, {10.0}, {10.0}}}, {9.96, 9.98, 10.0}},
        {"two reads in one poll", {{{10.0}, {10.0}, {10.05}}}, {9.98, 10.0, 10.05}},
        {"a frame held into the next poll keeps its read", {{{10.0}}, {{10.0}, {10.02}}}, {10.0, 10.0, 10.02}},
        {"never before the previous sample", {{{10.0}}, {{10.01}, {10.01}, {10.01}}}, {10.0, 10.0, 10.0, 10.01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameStamper stamper;
        std::vector<double> times;
        for (const auto& poll : c.polls)
            for (const double t : stamper.stamp(poll, 0.02)) times.push_back(t);
        ASSERT_EQ(times.size(), c.times.size());
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-9) << i;
    }
}

TEST(SamplePath, SkippedSequenceNumbersAreDroppedFramesOfTheSessionAndTheRecording) {
    setting = Setting();
    PtyPair pty;
    DeviceSession session(1000);
    session.connect_normal(pty.slave_name());
    pty.read(300ms);  // start frame and getmsg
    std::vector<Sample> samples;
    QObject::connect(&session, &DeviceSession::sample_added, [&](const Sample& s) { samples.push_back(s); });

    // 250 to 2, then 4: one number (3) skipped across the wrap.
    tester_send(pty, frames(250, 9) + frames(4, 2));
    ASSERT_TRUE(wait_until([&] { return samples.size() == 11; }, 3000));
    EXPECT_EQ(samples[9].sequence, 4);
    EXPECT_EQ(samples[9].dropped_before, 1u);
    EXPECT_EQ(session.dropped_frames(), 1u);
    session.disconnect_tester();
}

TEST(SamplePath, AFrameCutShortIsDroppedInsteadOfReadingItsSuccessorsBytes) {
    // 20 V frames, one of which lost its last 6 bytes on the link: read with its successor's
    // first bytes, it would report values the tester never sent.
    const Bytes cut = measurement_frame(20000, 1000, 5500, 1).substr(0, 18);
    const struct {
        const char* name;
        Bytes stream;
        std::vector<int> seqs;  // of the samples
        int truncated;
    } cases[] = {
        {"cut frame between two whole ones",
         measurement_frame(20000, 1000, 5500, 0) + cut + measurement_frame(20000, 1000, 5500, 2), {0, 2}, 1},
        {"cut frame first", cut + measurement_frame(20000, 1000, 5500, 2) + measurement_frame(20000, 1000, 5500, 3),
         {2, 3}, 1},
        {"whole frames only", frames(0, 3, 20000), {0, 1, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Split anywhere, also right where a cut frame's length field says it ends, before the
        // bytes that give it away: the result must not depend on how the reads cut the stream.
        for (std::size_t split = 0; split <= c.stream.size(); ++split) {
            SCOPED_TRACE(split);
            QuarnProtocol split_codec;
            split_codec.process_received_data(std::string_view(c.stream).substr(0, split));
            feed_then_pause(split_codec, std::string_view(c.stream).substr(split));
            std::vector<int> seqs;
            while (auto f = split_codec.take_measurement()) {
                EXPECT_EQ(f->vout, 20000);
                seqs.push_back(f->seq);
            }
            EXPECT_EQ(seqs, c.seqs);
            EXPECT_EQ(split_codec.truncated_frames(), c.truncated);
        }
    }
}

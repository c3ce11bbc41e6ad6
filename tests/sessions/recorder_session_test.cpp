// A recording made through the record button reopens as a session: its rows, the packets captured
// meanwhile on the record's clock, and the metadata of the recording with the markers and note the
// user wrote while it ran; the tester's packet stream reaches the recording on its clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QInputDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "sessions/opened_session.h"
#include "support/event_loop.h"
#include "support/sim_process.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/recording_annotations.h"
#include "vesk_gui/windows/session_packet_model.h"
#include "vesk_gui/windows/session_packets.h"

namespace {

// A recorder with its two buttons on a session, recording into a folder of its own.
class RecorderSession : public testing::Test {
protected:
    // The folder and fresh settings, before the session and the recorder read them.
    struct Fresh {
        Fresh() {
            set_start_directory(dir.path().toStdString());
            setting = Setting();
        }
        QTemporaryDir dir;
    } _fresh;
    DeviceSession session{1000};
    QWidget window;
    QPushButton record_button{"录制", &window};
    QPushButton dump_button{"导出", &window};
    Recorder recorder{&record_button, &dump_button, &window, session};
};

}  // namespace

TEST_F(RecorderSession, ARecordingReopensWithItsPacketsAndMetadata) {
    session.set_data_ms(2);

    record_button.click();
    const std::uint8_t bytes[] = {0x05, 0x64};
    recorder.add_packet(9.999, PacketDirection::Ask, bytes);  // before the first sample: waits for it
    session.add_sample({.time = 10.0, .voltage = 5.0, .current = 1.0});
    session.add_sample({.time = 10.002, .voltage = 5.0, .current = 1.2});
    recorder.add_packet(10.003, PacketDirection::Fsk, bytes);
    session.add_sample({.time = 10.004, .voltage = 5.1, .current = 1.3});
    on_next_modal([](QWidget* box) { box->close(); });
    record_button.click();
    ASSERT_FALSE(recorder.graph_record_flag);
    recorder.add_packet(11, PacketDirection::Ask, bytes);  // after the end: no recording takes it

    const OpenedSession opened = open_session(recorder.graph_record_filename.toStdString());
    ASSERT_EQ(opened.data.rows.size(), 2u);
    EXPECT_EQ(opened.data.rows.current[1], 1.3);
    ASSERT_EQ(opened.packets.packets.size(), 2u);
    EXPECT_NEAR(opened.packets.packets[0].time, -0.001, 1e-9);
    EXPECT_NEAR(opened.packets.packets[1].time, 0.003, 1e-9);
    EXPECT_EQ(opened.packets.packets[1].direction, PacketDirection::Fsk);
    ASSERT_TRUE(opened.metadata.metadata);
    EXPECT_EQ(opened.metadata.metadata->period_ms, 2);
    EXPECT_EQ(opened.metadata.metadata->app_version, VERSION);
    EXPECT_EQ(opened.metadata.metadata->start_time.size(), std::string("2025-03-07T14:05:09+01:00").size());
}

TEST_F(RecorderSession, MarkersAndTheNoteWrittenDuringARecordingAreOnDiskAtOnce) {
    QPushButton notes_button{&window};
    RecordingAnnotations annotations{&notes_button, &window, recorder};
    const auto answer = [](const QString& text) {
        on_next_modal([text](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_TRUE(dialog);
            dialog->setTextValue(text);
            dialog->accept();
        });
    };
    EXPECT_FALSE(notes_button.isEnabled());

    record_button.click();
    EXPECT_TRUE(notes_button.isEnabled());
    session.add_sample({.time = 50.0, .voltage = 5.0, .current = 1.0});
    session.add_sample({.time = 52.5, .voltage = 5.0, .current = 1.0});
    answer("CV start");
    annotations.add_marker();
    on_next_modal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    annotations.add_marker();  // cancelled: no marker
    session.add_sample({.time = 54.0, .voltage = 5.0, .current = 1.0});
    answer("");  // an empty label is still a marker: the time is what the user asked for
    annotations.add_marker();
    answer("Charger B\nfirst run");
    annotations.edit_note();

    // Before the recording ends (a crash now keeps them).
    const auto files = session_files(recorder.graph_record_filename.toStdString());
    const auto written = read_session_metadata(files.metadata);
    ASSERT_TRUE(written.metadata);
    const std::vector<SessionMarker> expected{{2.5, "CV start"}, {4.0, ""}};
    EXPECT_EQ(written.metadata->markers, expected);
    EXPECT_EQ(written.metadata->note, "Charger B\nfirst run");

    on_next_modal([](QWidget* box) { box->close(); });
    record_button.click();
    EXPECT_FALSE(notes_button.isEnabled());
    const OpenedSession opened = open_session(files.rows);
    ASSERT_TRUE(opened.metadata.metadata);
    EXPECT_EQ(opened.metadata.metadata->markers, expected);
    EXPECT_EQ(opened.metadata.metadata->note, "Charger B\nfirst run");
}

TEST_F(RecorderSession, TheTestersPacketStreamIsRecordedOnTheRecordsClockAndReopensDecoded) {
    SimProcess sim({"--qi-session"});
    session.connect_normal(sim.port());
    std::optional<double> origin;  // the recording's first sample
    QObject::connect(&session, &DeviceSession::sample_added, [&](const Sample& s) {
        if (recorder.graph_record_flag && !origin) origin = s.time;
    });
    std::vector<qi::CapturedPacket> captured;
    record_button.click();
    const auto listener = QObject::connect(&session, &DeviceSession::packet_captured,
                                           [&](const qi::CapturedPacket& p) { captured.push_back(p); });
    ASSERT_EQ(session.start_packet_stream(), DeviceSession::PacketStreamStart::Started);
    const auto ended = [&] {
        return std::any_of(captured.begin(), captured.end(), [](const auto& p) { return !p.bytes.empty() && p.bytes[0] == 0x02; });
    };
    ASSERT_TRUE(wait_until(ended, 15000));
    // Packets still come while the closing box is open; the recording has ended by then.
    QObject::disconnect(listener);
    on_next_modal([](QWidget* box) { box->close(); });
    record_button.click();
    session.disconnect_tester();

    const auto opened = std::make_shared<OpenedSession>(open_session(recorder.graph_record_filename.toStdString()));
    ASSERT_TRUE(origin);
    ASSERT_EQ(opened->packets.packets.size(), captured.size());
    for (std::size_t i = 0; i < captured.size(); ++i) {
        const RecordedPacket& p = opened->packets.packets[i];
        EXPECT_NEAR(p.time, captured[i].monotonic_s - *origin, 1e-6) << i;
        EXPECT_EQ(p.bytes, captured[i].bytes) << i;
        EXPECT_EQ(p.direction == PacketDirection::Ask, captured[i].direction == qi::Direction::Ask) << i;
    }
    SessionPacketModel model;
    model.set_session(opened, decode_session_packets(opened->packets.packets).table);
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names << model.index(row, QiPacketModel::Packet).data().toString();
    EXPECT_TRUE(names.contains("Configuration"));
    EXPECT_TRUE(names.contains("End Power Transfer"));
}

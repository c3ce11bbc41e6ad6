// A recording reopens: the rows the record file holds, the packets on the record's clock, the
// metadata with note and markers; damaged companions are reported, never fatal.

#include <gtest/gtest.h>

#include "sessions/session_companions.h"
#include "sessions/session_rows.h"
#include "sessions/session_files_fixture.h"
#include "vesk_gui/core/record_data.h"

// Records a short session through RecordData and SessionCompanions and then reopens it. Only two
// rows come back: the sample at 100.0 is not among them, so row 0 is the 100.002 sample (current
// 1.1) and row 1 sits at 100.004 - 100.0 = 0.004 s.
TEST(SessionRecording, WhatARecordingWroteReopens) {
    SessionFolder folder;
    const auto rows_file = folder.path("record_2025-03-07_14-05-09.csv");
    // The note mixes ASCII and Chinese text, so an equal read-back shows that non-ASCII text in
    // the metadata survives. The markers start empty and are filled later.
    SessionMetadata metadata{"SN0042", "V1.23", "HW-2.0", "2025-03-07T14:05:09+01:00", 2, "1.0.0", "charger A, 笔记", {}};
    {
        // The inner scope destroys the writers before anything is read back, so every file is
        // closed when the loop below opens it.
        RecordData record(rows_file);
        SessionCompanions companions(rows_file, metadata);
        const std::uint8_t early[] = {0x01, 0x02};
        // A packet before the first sample waits for the record's time origin.
        companions.add_packet(99.5, PacketDirection::Ask, early);
        record.add_sample({.time = 100.0, .voltage = 5.0, .current = 1.0});
        record.add_sample({.time = 100.002, .voltage = 5.1, .current = 1.1});
        // The first save gets the record's start time, 100.0, so the packet held back at 99.5 is
        // written at 99.5 - 100.0 = -0.5 s.
        companions.save(record.start_time);
        const std::uint8_t late[] = {0xFF, 0x00, 0xA5};
        // This packet arrives after the save and is placed at 100.004 - 100.0 = 0.004 s on the
        // record's clock.
        companions.add_packet(100.004, PacketDirection::Fsk, late);
        record.add_sample({.time = 100.004, .voltage = 5.2, .current = 1.2});
        // The markers are set through the companions' metadata after the save, and they still
        // appear in the file that is read back. So finish writes the metadata again.
        companions.metadata().markers = {{0.002, "start of CV"}, {0.004, ""}};
        record.finish();
        companions.finish(record.start_time);
    }
    // Each of the three names must lead back to the same rows file through session_files, so a
    // recording opens from whichever file the user picks.
    for (const auto& opened : {rows_file, folder.path("record_2025-03-07_14-05-09.meta.json"),
                               folder.path("record_2025-03-07_14-05-09.packets.jsonl")}) {
        const SessionFiles files = session_files(opened);
        EXPECT_EQ(files.rows, rows_file);
        const LoadedSession s = load_session_rows(files.rows);
        ASSERT_EQ(s.rows.size(), 2u);
        EXPECT_NEAR(s.rows.time[1], 0.004, 1e-9);
        EXPECT_EQ(s.rows.voltage[1], 5.2);
        EXPECT_EQ(s.rows.current[0], 1.1);

        const PacketLogReading packets = read_packet_log(files.packets);
        EXPECT_EQ(packets.malformed.count, 0u);
        ASSERT_EQ(packets.packets.size(), 2u);
        // The packet written before the first sample keeps its negative time and is not clamped to
        // zero.
        EXPECT_NEAR(packets.packets[0].time, -0.5, 1e-9);
        EXPECT_EQ(packets.packets[0].direction, PacketDirection::Ask);
        EXPECT_EQ(packets.packets[0].bytes, (std::vector<std::uint8_t>{0x01, 0x02}));
        EXPECT_NEAR(packets.packets[1].time, 0.004, 1e-9);
        EXPECT_EQ(packets.packets[1].direction, PacketDirection::Fsk);
        EXPECT_EQ(packets.packets[1].bytes, (std::vector<std::uint8_t>{0xFF, 0x00, 0xA5}));

        const MetadataReading meta = read_session_metadata(files.metadata);
        EXPECT_TRUE(meta.problems.empty());
        // The expected value gets the markers that were added after the first save, because the
        // compared metadata must match field for field.
        metadata.markers = {{0.002, "start of CV"}, {0.004, ""}};
        EXPECT_EQ(meta.metadata, metadata);
    }
}

TEST(SessionRecording, DamagedCompanionsAreReportedAndTheRestRead) {
    SessionFolder folder;
    const auto packets = folder.write("p.packets.jsonl",
                                      "{\"t\":0.1,\"dir\":\"ask\",\"bytes\":\"0102\"}\n"
                                      "{\"t\":0.2,\"dir\":\"sideways\",\"bytes\":\"01\"}\n"
                                      "{\"t\":0.3,\"dir\":\"fsk\",\"bytes\":\"0G\"}\n"
                                      "not json\n"
                                      "\n"
                                      "{\"t\":0.4,\"dir\":\"fsk\",\"bytes\":\"\"}\n"
                                      "{\"t\":0.5,\"dir\":\"fsk\",\"by");
    const PacketLogReading reading = read_packet_log(packets);
    ASSERT_EQ(reading.packets.size(), 2u);
    // An exact comparison is used because the time is parsed straight from the text 0.4.
    EXPECT_EQ(reading.packets[1].time, 0.4);
    EXPECT_EQ(reading.malformed.lines, (std::vector<std::uint64_t>{2, 3, 4, 7}));
    // A missing packet log gives an empty reading rather than an error.
    EXPECT_TRUE(read_packet_log(folder.path("absent.packets.jsonl")).packets.empty());

    // The numeric tester_serial is one problem and is left empty. The marker without a time is the
    // second problem and is dropped. The note and the remaining marker are still read.
    const auto meta = read_session_metadata(folder.write(
        "m.meta.json", R"({"tester_serial": 42, "note": "kept", "period_ms": 2, "markers": [{"time": 1, "label": "a"}, {"label": "no time"}]})"));
    ASSERT_TRUE(meta.metadata);
    EXPECT_EQ(meta.metadata->note, "kept");
    EXPECT_EQ(meta.metadata->tester_serial, "");
    EXPECT_EQ(meta.metadata->markers, (std::vector<SessionMarker>{{1, "a"}}));
    EXPECT_EQ(meta.problems.size(), 2u);
    // Truncated JSON and a missing file both leave the metadata unset, which is different from a
    // reading that only reports problems.
    EXPECT_FALSE(read_session_metadata(folder.write("bad.meta.json", "[1,2")).metadata);
    EXPECT_FALSE(read_session_metadata(folder.path("absent.meta.json")).metadata);
}

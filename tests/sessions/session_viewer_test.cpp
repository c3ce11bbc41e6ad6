// The viewer as the user meets it: a recording opens with its metadata, packets and malformed rows
// told; a wrong file says why; markers give range statistics; an overlay lines up at the starts or
// at a marker; the main window opens sessions from its button row, a drop and the command line.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <qcustomplot.h>

#include "sessions/packet_log.h"
#include "sessions/session_metadata.h"
#include "sessions/session_files_fixture.h"
#include "vesk_gui/windows/session_chart.h"
#include "vesk_gui/windows/session_opener.h"
#include "vesk_gui/windows/session_packet_model.h"
#include "vesk_gui/windows/session_viewer.h"

namespace {

constexpr int OPEN_TIMEOUT_MS = 10000;

// A record file of `rows` rows at 1 s steps from `first` (voltage 5 + row/1000, current 1), with a
// metadata file holding `markers`.
std::filesystem::path write_session(const SessionFolder& folder, const char* stem, double first, int rows,
                                    std::vector<SessionMarker> markers, const std::string& tail = "") {
    std::string text = "time/s,voltage/V,current/A\n";
    for (int i = 0; i < rows; ++i) text += fmt::format("{:f},{:f},1.000000\n", first + i, 5 + i / 1000.0);
    const auto rows_file = folder.write(std::string(stem) + ".csv", text + tail);
    SessionMetadata metadata;
    metadata.note = "bench A";
    metadata.tester_serial = "SN7";
    metadata.markers = std::move(markers);
    write_session_metadata(session_files(rows_file).metadata, metadata);
    return rows_file;
}

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

TEST(SessionViewer, ShowsTheSessionItsMetadataPacketsAndMalformedRows) {
    SessionFolder folder;
    const auto file = write_session(folder, "record_a", 0.5, 100, {{10, "CV"}}, "12.5,oops,1\n99.0,5.0");
    {
        PacketLogWriter packets(session_files(file).packets);
        // The configuration's reference power is what the later received-power packet is a share of.
        packets.add({1.0, PacketDirection::Ask, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}});
        packets.add({2.25, PacketDirection::Ask, {0x04, 0x40, 0x44}});
        packets.save();
    }
    SessionViewer viewer;
    viewer.show();
    viewer.open(q(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.session() != nullptr; }, OPEN_TIMEOUT_MS)) << viewer.status_text().toStdString();
    EXPECT_EQ(viewer.session()->data.rows.size(), 100u);
    const std::string status = viewer.status_text().toStdString();
    EXPECT_NE(status.find("100"), std::string::npos) << status;
    EXPECT_NE(status.find("102, 103"), std::string::npos) << status;  // the bad row and the torn last one
    EXPECT_NE(viewer.metadata_text().toStdString().find("SN7"), std::string::npos);
    // Decoded in order, as live: the second packet knows the first one's reference power and phase.
    const auto cell = [&](int row, int column) { return viewer.packet_model()->index(row, column).data().toString().toStdString(); };
    ASSERT_EQ(viewer.packet_model()->rowCount(), 2);
    EXPECT_EQ(cell(1, QiPacketModel::Time), "2.250000");
    EXPECT_EQ(cell(1, QiPacketModel::Direction), "ASK");
    EXPECT_EQ(cell(1, QiPacketModel::Packet), "Received Power 8-bit");
    EXPECT_EQ(cell(1, QiPacketModel::Fields), "RP8 64 (2.50 W)");
    EXPECT_EQ(cell(1, QiPacketModel::Phase), "Power Transfer");
    EXPECT_EQ(cell(1, QiPacketModel::Bytes), "04 40 44");
    EXPECT_EQ(cell(0, QiPacketModel::Fields).rfind("CFG 5.0 W", 0), 0u) << cell(0, QiPacketModel::Fields);

    // The whole session is in view, and the chart's points come from it.
    QCustomPlot* plot = viewer.chart()->plot();
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 0.5);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 99.5);
    EXPECT_EQ(plot->graph(0)->data()->size(), 100);

    viewer.chart()->place_marker(10.5);
    viewer.chart()->place_marker(12.5);
    const std::string stats = viewer.statistics_text().toStdString();
    // Rows at 10.5, 11.5 and 12.5: 5.010, 5.011, 5.012 V at 1 A; energy 5.011 + 5.012 J.
    EXPECT_NE(stats.find("3"), std::string::npos) << stats;
    EXPECT_NE(stats.find("5.011000 / 5.010000 / 5.012000"), std::string::npos) << stats;
    EXPECT_NE(stats.find("10.023000 J"), std::string::npos) << stats;
}

TEST(SessionViewer, AWrongFileSaysWhy) {
    SessionFolder folder;
    SessionViewer viewer;
    QString message;
    QObject::connect(&viewer, &SessionViewer::failed, [&](const QString& m) { message = m; });
    viewer.open(q(folder.write("prices.csv", "date,open,close\n")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, OPEN_TIMEOUT_MS));
    EXPECT_TRUE(message.contains("time/s,voltage/V,current/A"));
    EXPECT_TRUE(viewer.status_text().contains("prices.csv"));
    EXPECT_FALSE(viewer.session());
}

TEST(SessionViewer, AnOverlayLinesUpAtTheStartsOrAtAMarker) {
    SessionFolder folder;
    const auto base = write_session(folder, "base", 100, 50, {{120, "CV"}});
    const auto other = write_session(folder, "other", 3, 50, {{7, "CV"}});
    SessionViewer viewer;
    viewer.open(q(base));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.session() != nullptr; }, OPEN_TIMEOUT_MS));
    bool shown = false;
    QObject::connect(&viewer, &SessionViewer::overlay_shown, [&] { shown = true; });
    viewer.open_overlay(q(other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, OPEN_TIMEOUT_MS));
    QCPGraph* overlay = viewer.chart()->plot()->graph(2);
    ASSERT_GT(overlay->data()->size(), 0);
    EXPECT_DOUBLE_EQ(overlay->data()->begin()->key, 100);  // the starts together

    ASSERT_EQ(viewer.alignment()->count(), 2);
    viewer.alignment()->setCurrentIndex(1);  // the overlay's "CV" at 7 s onto the base's at 120 s
    EXPECT_DOUBLE_EQ(overlay->data()->begin()->key, 3 + 113);
    EXPECT_EQ(overlay->valueAxis(), viewer.chart()->plot()->yAxis);
    viewer.overlay_channel()->setCurrentIndex(1);
    EXPECT_EQ(overlay->valueAxis(), viewer.chart()->plot()->yAxis2);
}

TEST(SessionOpener, OpensFromTheButtonRowADropAndTheCommandLine) {
    EXPECT_EQ(SessionOpener::files_in_arguments({"quarn-host", "--debug", "a.csv", "--english", "b.csv"}),
              (QStringList{"a.csv", "b.csv"}));

    SessionFolder folder;
    const auto file = write_session(folder, "record_b", 0, 10, {});
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* open = new QPushButton(&window);
    row->addWidget(open);
    SessionOpener opener(&window, open);
    EXPECT_EQ(open->text(), "打开");
    window.show();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(q(file))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    const auto viewers = window.findChildren<SessionViewer*>();
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewers[0]->session() != nullptr; }, OPEN_TIMEOUT_MS));
    viewers[0]->close();
}

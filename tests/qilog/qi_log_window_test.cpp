// The Qi protocol analyzer window: its entries (format, colours, routing, counter), starting and
// stopping the analysis with no tester, a bootloader connection and a simulated tester streaming
// packets, saving the log, and a log that keeps up with a packet flood.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

#include "controller/pimlo.h"
#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/windows/qi_log_window.h"

namespace {

// The window on a session that a test connects as it needs.
struct Analyzer {
    // `session` is declared before `window`, so it is built first and destroyed last; the window
    // holds it for its whole life.
    DeviceSession session{1000};
    QiLogWindow window{session};

    // Reads the log widget's lines one by one, in display order.
    QStringList lines() const {
        QStringList all;
        for (qsizetype i = 0; i < window.log_text->line_count(); ++i) all << window.log_text->line(i);
        return all;
    }
    // The message part of every entry ("[stamp] [LEVEL] message").
    QStringList messages() const {
        QStringList all;
        // Drops the first two "] " sections. For example, "[12:00:00.000] [INFO] hello" gives
        // "hello".
        for (const QString& l : lines()) all << l.section("] ", 2);
        return all;
    }
    QString last() const { return lines().last(); }
    // The counter label is updated after the entries are added, so callers poll it with
    // wait_until.
    bool counter_shows(long long n) const {
        return window.line_count_label->text() == QString("行数: %1").arg(n);
    }
};

// Captures the level word and the message of an entry stamped with the time it was added.
const QRegularExpression STAMPED_ENTRY(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] \[([A-Z]+)\] (.*)$)");

// Reads the file as raw bytes, so a byte-order mark or line-ending change would show up in the
// comparison.
std::string read_file(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the next save dialog with `path`, or cancels it when `path` is empty; confirms replacing
// an existing file. The application owns the timer: the test may end before it sees the dialog gone.
void answer_save_dialog(const QString& path) {
    // Polls every 10 ms for the modal dialog that the save button's click opens. The timer is
    // parented to the application, so it outlives the test body that started it.
    auto* timer = new QTimer(qApp);
    // Shared by the lambda's copies, so the file dialog is answered once, even if it is still up
    // on the next tick.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, path, answered] {
        QWidget* modal = QApplication::activeModalWidget();
        // A message box at this point is the replace-file question, and it is always confirmed.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !*answered) {
            *answered = true;
            if (path.isEmpty()) return dialog->reject();
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (!modal && *answered) {
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace

// Construction writes one entry. The first show adds two more and sizes the window to 800×600; a
// second show on a visible window adds none.
TEST(QiLogWindow, FreshWindowHoldsOneEntryAndShowingItAddsTwoOnce) {
    Analyzer a;
    ASSERT_TRUE(wait_until([&] { return a.counter_shows(1); }, 2000));
    EXPECT_EQ(a.window.windowTitle(), "Qi协议分析仪日志");
    EXPECT_EQ(a.window.title_bar->label->text(), "Qi协议分析仪日志");
    EXPECT_FALSE(a.window.title_bar->double_click_maximize_enabled());
    EXPECT_EQ(a.window.status_label->text(), "准备就绪");
    EXPECT_TRUE(a.window.checkbox_auto_scroll->isChecked());

    a.window.show_log_window();
    EXPECT_TRUE(a.window.isVisible());
    EXPECT_EQ(a.window.size(), QSize(800, 600));
    EXPECT_EQ(a.messages(),
              (QStringList{"Qi协议分析仪日志启动", "Qi协议分析仪启动", "点击'开启协议分析'按钮开始实时分析"}));
    EXPECT_TRUE(wait_until([&] { return a.counter_shows(3); }, 2000));
    a.window.show_log_window();  // already visible: raised, nothing added
    EXPECT_EQ(a.window.log_lines, 3);
}

// "->" lines become ASK, labelled RX-> TX, and "<-" lines become FSK, labelled TX-> RX. Both keep
// the 12-character time from the front of the data. Data without an arrow is prefixed "协议数据: " and
// stamped with the current time.
TEST(QiLogWindow, EntriesAreStampedColouredAndRoutedByTheirArrow) {
    Analyzer a;
    a.window.on_protocol_data("12:30:45.123-> 01 02 03 ");
    a.window.on_protocol_data("12:30:45.124<- 0A ");
    a.window.on_protocol_data("08:00:00.000<- 删除末尾 2 个字节后数据过短显示");
    a.window.on_protocol_data("no arrow here");
    a.window.on_protocol_data("12:00:00.001->tight");  // an arrow without its blank still splits
    a.window.add_log("<b>&amp;</b>", "WARNING");  // shown as typed, not as markup
    a.window.add_log("x", "NOTALEVEL");

    const QStringList lines = a.lines();
    // One construction entry plus the seven added here.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], "[12:30:45.123] [ASK] RX-> TX: 01 02 03 ");
    EXPECT_EQ(lines[2], "[12:30:45.124] [FSK] TX-> RX: 0A ");
    EXPECT_EQ(lines[3], "[08:00:00.000] [FSK] TX-> RX: 删除末尾 2 个字节后数据过短显示");
    EXPECT_EQ(lines[5], "[12:00:00.001] [ASK] RX-> TX: tight");
    // These entries carry the current time, so only their form is checked.
    for (int i : {0, 4, 6, 7}) EXPECT_TRUE(STAMPED_ENTRY.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(STAMPED_ENTRY.match(lines[4]).captured(2), "协议数据: no arrow here");
    EXPECT_EQ(STAMPED_ENTRY.match(lines[6]).captured(2), "<b>&amp;</b>");

    const struct {
        int line;
        const char* color;
    } colours[] = {{0, "#ffffff"}, {1, "#00aaff"}, {2, "#ff9900"}, {4, "#888888"}, {6, "#ffcc00"}, {7, "#ffffff"}};
    for (const auto& c : colours) EXPECT_EQ(a.window.log_text->level_color(c.line).name(), c.color) << c.line;
    EXPECT_EQ(qi_log_level_color("ERROR").name(), "#ff4444");
    EXPECT_EQ(qi_log_level_color("SUCCESS").name(), "#00ff88");
    EXPECT_TRUE(wait_until([&] { return a.counter_shows(8); }, 2000));
}

TEST(QiLogWindow, ClearingLeavesOneEntryAndTheCounterAtOne) {
    Analyzer a;
    for (int i = 0; i < 5; ++i) a.window.add_log("line");
    a.window.btn_clear->click();
    EXPECT_EQ(a.messages(), QStringList{"日志已清空"});
    EXPECT_EQ(a.window.log_lines, 1);
    EXPECT_TRUE(wait_until([&] { return a.counter_shows(1); }, 2000));
}

// With auto-scroll off, a view moved to 10 stays put through 200 more entries. The count reaches
// 403: the 3 start-up entries plus 400 added here.
TEST(QiLogWindow, WithAutoScrollOffNewEntriesDoNotMoveTheView) {
    Analyzer a;
    a.window.show_log_window();
    for (int i = 0; i < 200; ++i) a.window.add_log(QString("line %1").arg(i));
    QScrollBar* bar = a.window.log_text->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));
    a.window.checkbox_auto_scroll->setChecked(false);
    bar->setValue(10);
    for (int i = 0; i < 200; ++i) a.window.add_log("more");
    // Waiting for the counter ensures every entry has been laid out before the scroll position is
    // checked.
    ASSERT_TRUE(wait_until([&] { return a.counter_shows(403); }, 2000));
    EXPECT_EQ(bar->value(), 10);
    a.window.checkbox_auto_scroll->setChecked(true);
    a.window.add_log("last");
    EXPECT_TRUE(wait_until([&] { return bar->value() == bar->maximum(); }, 2000));
}

// Without a connection, both start and stop only log the error. That makes 3 entries: the start-up
// one plus one per attempt.
TEST(QiLogWindow, WithoutATesterStartAndStopOnlyReportIt) {
    Analyzer a;
    a.window.btn_start_protocol->click();
    EXPECT_EQ(a.last().section("] ", 1), "[ERROR] 错误: 设备未连接");
    EXPECT_FALSE(a.window.protocol_analysis_active());
    EXPECT_EQ(a.window.btn_start_protocol->text(), "开启协议分析");
    a.window.stop_protocol_analysis();
    EXPECT_EQ(a.last().section("] ", 1), "[ERROR] 错误: 设备未连接");
    EXPECT_EQ(a.window.log_lines, 3);
}

// A bootloader connection offers no way to start the stream. The start fails with its own error
// and writes nothing to the port.
TEST(QiLogWindow, ABootloaderConnectionHasNoPacketStreamToStart) {
    PtyPair pty;
    Analyzer a;
    a.session.connect_bootloader(pty.slave_name());
    a.window.btn_start_protocol->click();
    EXPECT_EQ(a.messages().mid(1), (QStringList{"正在开启协议分析...", "错误: 未找到协议启动方法"}));
    EXPECT_FALSE(a.window.protocol_analysis_active());
    EXPECT_EQ(a.window.btn_start_protocol->text(), "开启协议分析");
    EXPECT_TRUE(pty.read(std::chrono::milliseconds(100)).empty());  // nothing sent
}

// Start installs the output callback, turns on the codec's updating, and sends the tester a frame
// that is_frame matches with 8. After that, packets are logged until stop.
TEST(QiLogWindow, StartShowsTheTestersPacketsAndStopSilencesThemWithoutACommand) {
    SimProcess sim({"--qi-rate", "200"});
    Analyzer a;
    a.session.connect_normal(sim.port());
    const auto controller = a.session.api().pimlo();

    a.window.btn_start_protocol->click();
    EXPECT_EQ(a.messages().mid(1), (QStringList{"正在开启协议分析...", "协议输出回调已设置", "协议数据更新已启用",
                                                "协议分析启动命令已发送"}));
    EXPECT_TRUE(a.window.protocol_analysis_active());
    EXPECT_EQ(a.window.btn_start_protocol->text(), "停止协议分析");
    EXPECT_TRUE(controller->codec()->updating());
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));

    // Counts the ASK or FSK packet entries by their level and arrow label.
    const auto packets = [&](const char* level) {
        return a.lines().filter(QRegularExpression(QString(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] \[%1\] (RX-> TX|TX-> RX): )")
                                                       .arg(level)))
            .size();
    };
    ASSERT_TRUE(wait_until([&] { return packets("ASK") >= 3 && packets("FSK") >= 3; }, 5000));

    // Stop must turn updating off and remove the codec's output callback without sending any
    // frame. Packets the tester keeps sending are dropped, so the log stops growing.
    const auto frames_before = sim.commands().size();
    a.window.btn_start_protocol->click();
    EXPECT_EQ(a.messages().filter("正在停止协议分析...").size(), 1);
    EXPECT_EQ(a.messages().last(), "协议分析已停止");
    EXPECT_FALSE(a.window.protocol_analysis_active());
    EXPECT_FALSE(controller->codec()->updating());
    EXPECT_FALSE(controller->codec()->output());
    const auto lines_after_stop = a.window.log_lines;
    QTest::qWait(200);  // the tester keeps sending; the codec drops its packets
    EXPECT_EQ(a.window.log_lines, lines_after_stop);
    EXPECT_EQ(sim.commands().size(), frames_before);
}

// Losing the tester ends the analysis once and logs it, and the button returns to start. A new
// tester then needs one click to start again.
TEST(QiLogWindow, ALossEndsTheAnalysisAndTheNextTesterOffersStart) {
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--qi-rate", "200"});
    Analyzer a;
    a.session.connect_normal(sim->port());
    // Another listener of the session's packets: it and the analyzer each get every one.
    int other_listener = 0;
    // Counts packet_captured signals, showing the session's packets reach listeners besides the
    // window.
    QObject::connect(&a.session, &DeviceSession::packet_captured, [&] { ++other_listener; });
    a.window.btn_start_protocol->click();
    ASSERT_TRUE(wait_until([&] { return a.window.packet_model->store().size() >= 5; }, 5000));
    EXPECT_GE(other_listener, 5);

    sim->stop();  // the unplug
    ASSERT_TRUE(wait_until([&] { return !a.window.protocol_analysis_active(); }, 5000));
    EXPECT_EQ(a.messages().filter("设备连接已断开，协议分析已结束").size(), 1);
    EXPECT_EQ(a.window.btn_start_protocol->text(), "开启协议分析");

    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--qi-rate", "200"});
    a.session.connect_normal(sim->port());
    EXPECT_EQ(a.window.btn_start_protocol->text(), "开启协议分析");
    // Reconnecting alone does not turn the codec's updating back on.
    EXPECT_FALSE(a.session.api().pimlo()->codec()->updating());
    const auto before = a.window.packet_model->store().size();
    a.window.btn_start_protocol->click();  // the first click starts
    EXPECT_TRUE(a.window.protocol_analysis_active());
    EXPECT_EQ(a.window.btn_start_protocol->text(), "停止协议分析");
    EXPECT_TRUE(sim->wait_for_command([](const auto& c) { return SimProcess::is_frame(c, 8); }));
    EXPECT_TRUE(wait_until([&] { return a.window.packet_model->store().size() >= before + 5; }, 5000));

    // A deliberate disconnect ends the analysis at once, with the same message as the loss.
    a.session.disconnect_tester();  // the user's disconnection ends it the same way
    EXPECT_FALSE(a.window.protocol_analysis_active());
    EXPECT_EQ(a.messages().filter("设备连接已断开，协议分析已结束").size(), 2);
}

// The saved file holds the entries shown before the click, joined by '\n', with no byte-order mark
// and no final line end. The save's own message comes after.
TEST(QiLogWindow, SavingWritesTheEntriesBeforeTheSaveAsUtf8) {
    QTemporaryDir dir;
    Analyzer a;
    a.window.on_protocol_data("12:30:45.123-> 01 02 03 ");
    const QStringList before = a.lines();
    const QString path = dir.filePath("log.txt");
    answer_save_dialog(path);
    a.window.btn_save->click();
    EXPECT_EQ(read_file(path), before.join('\n').toStdString());  // no byte-order mark, no trailing line end
    EXPECT_EQ(a.messages().last(), "日志已保存到: " + path);
    EXPECT_EQ(a.window.status_label->text(), "日志已保存: log.txt");

    // A cancelled save adds no entry.
    answer_save_dialog("");  // cancelled: nothing changes
    const auto lines = a.window.log_lines;
    a.window.btn_save->click();
    EXPECT_EQ(a.window.log_lines, lines);

    {
        // Output files are capped at 10 bytes while in this scope, so saving over the existing
        // file fails. The failure is logged, and the file keeps the contents of the earlier save.
        FileSizeLimit full_disk(10);
        answer_save_dialog(path);  // over the saved file, on a full disk
        a.window.btn_save->click();
    }
    EXPECT_TRUE(a.messages().last().startsWith("保存日志失败: ")) << a.messages().last().toStdString();
    EXPECT_EQ(a.window.status_label->text(), "保存失败");
    EXPECT_EQ(read_file(path), before.join('\n').toStdString());
}

TEST(QiLogWindow, AFloodOfLinesInOneTurnGivesTheSameEntriesInOrder) {
    Analyzer a;
    a.window.show_log_window();
    for (int i = 0; i < 5000; ++i) a.window.on_protocol_data(QString("12:00:00.000-> %1 ").arg(i).toStdString());
    ASSERT_TRUE(wait_until([&] { return a.counter_shows(5003); }, 2000));
    const QStringList lines = a.lines();
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(lines[3 + i], QString("[12:00:00.000] [ASK] RX-> TX: %1 ").arg(i));
}

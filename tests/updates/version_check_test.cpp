/*
 * Tests the update check of the updates dialog: compare_versions on its own, then the whole round
 * trip from the check button, through an HTTP request to a loopback server, to the message box
 * that reports the outcome. The fixture points the update server at loopback and shortens the wait
 * for each byte and the overall deadline so that failing cases finish quickly. It owns the server,
 * a device session and the dialog built on that session. check() clicks the button and lets a box
 * answerer confirm that the button came back before the box was answered. It then waits for the
 * dialog's checking flag to clear, so each test can inspect the recorded box and the labels.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QtTest/QTest>

#include <cstdlib>

#include "message_box_answer.h"
#include "support/event_loop.h"
#include "support/loopback_http_server.h"
#include "ui_updates.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/updates/version_check.h"
#include "vesk_gui/updates/vesk_updates.h"

// The cases fix the rule. "0.1.0" against "0.1" is not newer, so missing parts count as zero.
// "0.10.0" beats "0.1.0" by number, not by text. Blanks in " 0 . 2 " are ignored. Where a part is
// not a number, as in "v0.0.1", the pair falls back to text order, and "v" sorts after "0".
TEST(CompareVersions, NumbersPartByPartElseTextOrder) {
    const struct {
        const char* current;
        const char* latest;
        bool newer;
    } cases[] = {
        {"0.1.0", "0.1.0", false}, {"0.1.0", "0.1", false},     {"0.1.0", "0.1.1", true},
        {"0.1.0", "1.0", true},    {"0.1.0", "0.1.0.1", true},  {"0.1.0", "0.0.9", false},
        {"0.1.0", "0.10.0", true}, {"0.1.0", " 0 . 2 ", true},  {"0.1.0", "v0.1.1", true},
        {"0.1.0", "v0.0.1", true}, {"0.1.0", "0.1.1-beta", true}, {"0.2.0", "0.1.1-beta", false},
        {"0.1.0", "0..1", false},  {"1.0", "0.9.9", false},
    };
    // The message names the pair, because all cases run inside one test.
    for (const auto& c : cases)
        EXPECT_EQ(compare_versions(c.current, c.latest), c.newer) << c.current << " -> " << c.latest;
}

// Stands in for the desktop browser.
class FakeBrowser : public QObject {
    Q_OBJECT
public:
    // Holds the URLs in the order they were opened; the whole list is compared, so an extra open
    // fails the test.
    QStringList opened;
    // Q_INVOKABLE so that QDesktopServices can call it by the name "open" once it is registered as
    // a URL handler.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url.toString()); }
};

namespace {

// The update server on loopback: the version endpoint is always on port 5000 of its host.
class VersionCheck : public ::testing::Test {
protected:
    // The environment variable is overwritten before every test, so each test talks to the
    // loopback server.
    void SetUp() override {
        setenv("VESK_UPDATE_SERVER", "http://127.0.0.1", 1);
        // These 400 ms and 1000 ms values are what the failure texts for 0.4 s and 1 s in
        // FailuresShowTheirDescription report.
        dialog.version_check_timeout_ms = 400;
        dialog.version_check_deadline_ms = 1000;
    }
    // Removed so that tests which do not use this fixture do not see the loopback address.
    void TearDown() override { unsetenv("VESK_UPDATE_SERVER"); }

    QPushButton* button() { return dialog.ui->pushButton; }

    // Presses the check button and answers the outcome box with `answer`; checks that the button
    // is busy during the request and usable again behind the box.
    std::shared_ptr<SeenBox> check(QMessageBox::StandardButton answer) {
        // Set inside the answerer callback, which runs while the box is showing, before the box is
        // answered.
        bool enabled_behind_box = false;
        auto seen = answer_next_box(answer, [&] {
            // Allows up to 1000 ms for re-enabling; the text must also be back to the idle label.
            wait_until([&] { return button()->isEnabled(); }, 1000);
            enabled_behind_box = button()->isEnabled() && button()->text() == "检查更新";
        });
        // The checks right after the click run before any reply can arrive, so they see the busy
        // state.
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_FALSE(button()->isEnabled());
        EXPECT_EQ(button()->text(), "检查中...");
        // The 5000 ms bound covers the 1000 ms deadline plus slack.
        EXPECT_TRUE(wait_until([&] { return seen->shown; }, 5000));
        EXPECT_TRUE(enabled_behind_box);
        // Without this wait, a following check() in a loop could press while the flag is still set
        // and be ignored, as SecondPressDuringACheckIsIgnored shows.
        EXPECT_TRUE(wait_until([&] { return !dialog.checking_updates; }, 1000));
        return seen;
    }

    // Declared before the session and the dialog, so it is built first and destroyed last; the
    // session in turn outlives the dialog that refers to it.
    LoopbackHttpServer server{5000};
    DeviceSession session{1000};
    VeskUpdates dialog{session};
};

}  // namespace

TEST_F(VersionCheck, NewerVersionOffersTheDownloadPage) {
    // "0.1.1" is newer than the current v0.1.0.
    server.route("/version", {200, R"({"version": "0.1.1"})"});
    FakeBrowser browser;
    // Http URLs opened through QDesktopServices now reach FakeBrowser::open instead of a real
    // browser.
    QDesktopServices::setUrlHandler("http", &browser, "open");

    // Answering Yes is what leads to the download page being opened.
    const auto seen = check(QMessageBox::Yes);
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_EQ(seen->title, "发现新版本");
    EXPECT_EQ(seen->text, "检测到新版本: v0.1.1");
    EXPECT_EQ(seen->informative, "当前版本: v0.1.0\n\n是否立即前往下载页面？");
    EXPECT_EQ(dialog.ui->label_3->text(), "v0.1.0 → v0.1.1");
    // The download page sits on the configured host, with no port 5000.
    EXPECT_EQ(browser.opened, QStringList{"http://127.0.0.1/Quarn_GUI/"});
    // Exactly one request was made, and only to the version endpoint.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/version"});
}

TEST_F(VersionCheck, SameVersionSaysUpToDate) {
    // "0.1" compares equal to 0.1.0, so it is not newer.
    server.route("/version", {200, R"({"version": "0.1"})"});
    const auto seen = check(QMessageBox::Ok);
    EXPECT_EQ(seen->title, "检查更新");
    EXPECT_EQ(seen->text, "当前已是最新版本");
    EXPECT_EQ(seen->informative, "当前版本: v0.1.0");
    EXPECT_EQ(dialog.ui->label_2->text(), "上位机版本：已是最新版本");
}

TEST_F(VersionCheck, FailuresShowTheirDescription) {
    const struct {
        LoopbackHttpServer::Response response;
        const char* description;  // empty: any text
    } cases[] = {
        {{200, R"({"name": "x"})"}, "版本信息解析失败"},
        {{200, R"({"version": ""})"}, "版本信息解析失败"},
        {{200, R"({"version": 11})"}, "版本信息解析失败"},
        {{200, "<html>busy</html>"}, "服务器的应答不是JSON对象"},
        {{200, "[\"0.2\"]"}, "服务器的应答不是JSON对象"},
        {{500, "{}"}, ""},
        {{200, "", true}, "服务器在 0.4 秒内没有应答"},
        // Answers no version needs: refused by their stated length, while they arrive, or by depth.
        {{200, QByteArray(1'000'000, '[')}, "服务器的应答超过 4096 字节"},
        {{.body = QByteArray(65536, '['), .endless = true}, "服务器的应答超过 4096 字节"},
        {{200, R"({"version": "0.2", "x": )" + QByteArray(16, '[') + QByteArray(16, ']') + "}"},
         "服务器的应答嵌套超过 16 层"},
        // A byte every 0.1 s never trips the 0.4 s wait for the next byte, only the deadline.
        {{.body = R"({"version": "0.1.1"})", .trickle_ms = 100}, "服务器在 1 秒内没有发完应答"},
    };
    // The same dialog serves every case; only the route is replaced each time.
    for (const auto& c : cases) {
        server.route("/version", c.response);
        const auto seen = check(QMessageBox::Ok);
        EXPECT_EQ(seen->title, "更新检查失败");
        EXPECT_EQ(seen->icon, QMessageBox::Critical);
        EXPECT_TRUE(seen->text.startsWith("检查更新时发生错误："));
        // The 500 case has an empty description, so only the common prefix is checked.
        if (*c.description) {
            EXPECT_EQ(seen->text, QString("检查更新时发生错误：") + c.description);
        }
        // The version label shows the failed state after every case.
        EXPECT_EQ(dialog.ui->label_2->text(), "上位机版本：检查更新失败");
    }
}

TEST_F(VersionCheck, SecondPressDuringACheckIsIgnored) {
    server.route("/version", {200, "", true});
    // Armed before the calls, because the box appears later, from the event loop.
    auto seen = answer_next_box(QMessageBox::Ok);
    dialog.check_updates();
    // Made while the first request is still waiting on a server that sends nothing back.
    dialog.check_updates();
    ASSERT_TRUE(wait_until([&] { return seen->shown; }, 5000));
    // One request proves that the second call was ignored.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(VeskUpdatesForm, FixedFramelessDarkWindowShowingItsVersion) {
    DeviceSession session(1000);
    VeskUpdates dialog(session);
    // Equal minimum and maximum sizes fix the window at 303 by 460.
    EXPECT_EQ(dialog.minimumSize(), QSize(303, 460));
    EXPECT_EQ(dialog.maximumSize(), QSize(303, 460));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.title_bar->label->text(), "软件/固件更新");
    EXPECT_FALSE(dialog.title_bar->minBtn()->isEnabled());
    EXPECT_FALSE(dialog.title_bar->maxBtn()->isEnabled());
    EXPECT_FALSE(dialog.title_bar->double_click_maximize_enabled());
    // Before any check, label_3 shows only the current version; a newer find turns it into "old →
    // new".
    EXPECT_EQ(dialog.ui->label_3->text(), "v0.1.0");
    EXPECT_EQ(dialog.ui->pushButton->text(), "检查更新");
    EXPECT_EQ(dialog.ui->btnFWupdatekKey->text(), "固件更新");
}

#include "version_check_test.moc"

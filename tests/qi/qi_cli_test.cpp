// quarn-cli qi against the simulated tester's scripted Qi session: the JSON lines (names, phases,
// fields exactly as scripts read them) and the text lines.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "support/sim_process.h"

namespace {

// Result of one CLI run: the exit status, each non-empty line of standard output in order, and the
// whole standard error, which the tests print when the status is not zero.
struct CliRun {
    int status;
    std::vector<std::string> lines;
    std::string err;
};

// Runs the built quarn-cli with `args` and waits up to 20 s. A time-out is recorded as a test
// failure, but the run still returns whatever was captured. Output is split on '\n' and empty
// pieces are dropped, so a trailing newline or a blank line adds no entry to `lines`.
CliRun run_cli(const QStringList& args) {
    QProcess cli;
    cli.start(QUARN_BUILD_DIR "/quarn-cli", args);
    EXPECT_TRUE(cli.waitForFinished(20000));
    CliRun run{cli.exitCode(), {}, cli.readAllStandardError().toStdString()};
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) run.lines.push_back(line.toStdString());
    return run;
}

// The phases in the order they came, each once per stretch.
std::vector<std::string> phase_sequence(const std::vector<nlohmann::json>& packets) {
    // Collapses each run of equal phases into one entry. For example, Ping, Ping, Negotiation,
    // Negotiation, Ping gives Ping, Negotiation, Ping, so a phase that comes back after another
    // appears again.
    std::vector<std::string> phases;
    for (const auto& p : packets)
        if (phases.empty() || phases.back() != p["phase"]) phases.push_back(p["phase"]);
    return phases;
}

// Returns a pointer into `packets`, or nullptr when no packet has that name. The pointer stays
// valid only while the vector is left unchanged.
const nlohmann::json* first_named(const std::vector<nlohmann::json>& packets, const std::string& name) {
    for (const auto& p : packets)
        if (p["name"] == name) return &p;
    return nullptr;
}

// With --json, each stdout line must parse as one JSON object. The session scripted by the
// simulator must yield at least 40 of them within 3.5 s.
TEST(QiCli, JsonLinesFollowTheScriptedSession) {
    SimProcess sim({"--qi-session"});
    const CliRun run = run_cli({"qi", "--json", "--duration", "3.5", "--port", QString::fromStdString(sim.port())});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> packets;
    for (const auto& line : run.lines) packets.push_back(nlohmann::json::parse(line));
    ASSERT_GE(packets.size(), 40u);

    // Times are relative to the first packet, which is at 0, and never go backwards.
    EXPECT_EQ(packets.front()["t"], 0.0);
    for (std::size_t i = 1; i < packets.size(); ++i) EXPECT_GE(packets[i]["t"], packets[i - 1]["t"]);
    for (const auto& p : packets) {
        EXPECT_TRUE(p["checksum_ok"]) << p;
        EXPECT_TRUE(p["dir"] == "ASK" || p["dir"] == "FSK") << p;
    }
    // Power Transfer appears twice because the Renegotiation stretch sits between its two runs.
    EXPECT_EQ(phase_sequence(packets),
              (std::vector<std::string>{"Ping", "Identification & Configuration", "Negotiation", "Calibration",
                                        "Power Transfer", "Renegotiation", "Power Transfer", "Ended"}));

    const nlohmann::json* ce = nullptr;
    // The loop does not stop at the first match, so `ce` ends on the last packet with these bytes.
    for (const auto& p : packets)
        if (p["bytes"] == "03 F7 F4") ce = &p;
    ASSERT_TRUE(ce);
    EXPECT_EQ((*ce)["header"], 3);
    EXPECT_EQ((*ce)["name"], "Control Error");
    // 0xF7 read as a signed byte is -9.
    EXPECT_EQ((*ce)["fields"]["control_error"], -9);

    const auto* ping = first_named(packets, "Signal Strength");
    ASSERT_TRUE(ping);
    EXPECT_EQ((*ping)["fields"]["signal_strength"], 128);
    const auto* id = first_named(packets, "Identification");
    ASSERT_TRUE(id);
    EXPECT_EQ((*id)["fields"]["version"], "1.2");
    EXPECT_EQ((*id)["fields"]["manufacturer"], 0x42);
    const auto* cfg = first_named(packets, "Configuration");
    ASSERT_TRUE(cfg);
    EXPECT_EQ((*cfg)["fields"]["max_power_w"], 5.0);
    EXPECT_EQ((*cfg)["fields"]["power_class"], 0);
    const auto* request = first_named(packets, "Specific Request");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["fields"]["request"], 1);
    EXPECT_EQ((*request)["fields"]["parameter"], 10);
    const auto* ack = first_named(packets, "ACK");
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["dir"], "FSK");
    EXPECT_EQ((*ack)["fields"]["response"], "ACK");
    const auto* rp = first_named(packets, "Received Power 24-bit");
    ASSERT_TRUE(rp);
    EXPECT_EQ((*rp)["fields"]["mode"], 1);
    EXPECT_EQ((*rp)["fields"]["received_power_raw"], 100);
    const auto* charge = first_named(packets, "Charge Status");
    ASSERT_TRUE(charge);
    EXPECT_EQ((*charge)["fields"]["charge_percent"], 80);
    // The session must end with End Power Transfer as its last JSON line, in the Ended phase.
    const auto& end = packets.back();
    EXPECT_EQ(end["name"], "End Power Transfer");
    EXPECT_EQ(end["fields"]["reason_code"], 1);
    EXPECT_EQ(end["fields"]["reason"], "Charge Complete");
    EXPECT_EQ(end["phase"], "Ended");

    // The tester's stream is stopped at the end.
    EXPECT_TRUE(sim.wait_for_command([](const auto& c) { return SimProcess::is_text(c, "getmsg 0"); }));
}

// Text mode writes tab-separated fields: the time with three decimals, the direction, the packet
// name, and the short summary.
TEST(QiCli, TextLinesGiveTimeDirectionNameAndWords) {
    SimProcess sim({"--qi-session"});
    const CliRun run = run_cli({"qi", "--duration", "2", "--port", QString::fromStdString(sim.port())});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.front(), "0.000\tASK\tSignal Strength\tSIG 128");
    bool control_error = false;
    // Times differ from line to line, so only the end of each line is matched. A single matching
    // line anywhere is enough.
    for (const auto& line : run.lines) control_error |= line.ends_with("\tASK\tControl Error\tCE -9");
    EXPECT_TRUE(control_error);
}

}  // namespace

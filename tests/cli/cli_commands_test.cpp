// quarn-cli run as a script runs it: help and usage errors, no tester, list, info, output and the
// settings file, against simulated testers on pseudo-terminals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "support/sim_process.h"

namespace {

// Exit statuses quarn-cli is expected to return when no tester can be reached and when the command
// line is wrong.
constexpr int EXIT_NO_TESTER = 2;
constexpr int EXIT_USAGE = 64;

// rfind starting at position 0 can only match at the very start, so this is true just when text
// begins with prefix, e.g. "Usage: quarn-cli list" with prefix "Usage: quarn-cli".
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Points VESK_VIRTUAL_PORTS at a registry that does not exist: no tester anywhere.
class NoTesters {
public:
    // Saves any value already set before overwriting it, so the destructor can put it back; the
    // final 1 makes setenv replace an existing value.
    NoTesters() {
        if (const char* old = std::getenv("VESK_VIRTUAL_PORTS")) _old = old;
        ::setenv("VESK_VIRTUAL_PORTS", "/nonexistent/quarn-cli-test-ports.json", 1);
    }
    // Restores the saved value, or removes the variable if it was unset at construction, so later
    // tests in this process see the environment they started with.
    ~NoTesters() {
        if (_old) ::setenv("VESK_VIRTUAL_PORTS", _old->c_str(), 1);
        else ::unsetenv("VESK_VIRTUAL_PORTS");
    }

private:
    // Empty only when the variable was unset; a set but empty value is still saved and restored.
    std::optional<std::string> _old;
};

TEST(CliHelp, GeneralAndPerCommandHelpGoToStandardOutput) {
    const auto general = CliProcess::run({"--help"});
    EXPECT_EQ(general.status, 0);
    EXPECT_NE(general.out.find("Commands:"), std::string::npos);
    EXPECT_NE(general.out.find("Exit status"), std::string::npos);
    for (const std::string command : {"list", "stream", "record", "flash", "output", "info"}) {
        SCOPED_TRACE(command);
        // Each command's help is asked for both as "command --help" and as "help command"; both
        // must exit 0, print the usage to standard output and leave standard error empty.
        for (const auto& args : {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
            const auto r = CliProcess::run(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(starts_with(r.out, "Usage: quarn-cli " + command)) << r.out;
            EXPECT_NE(r.out.find("--settings FILE"), std::string::npos);
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(CliHelp, WrongCommandLinesExitWithUsageStatusAndAMessage) {
    // Each line is wrong in its own way: no command, an unknown command, a bad or missing option
    // value, an unknown option, a missing argument, or an extra argument.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"bogus"},
        {"stream", "--period", "0"},
        {"stream", "--period", "12.5"},
        {"stream", "--duration", "soon"},
        {"stream", "--unknown"},
        {"stream", "--port"},
        {"output"},
        {"output", "maybe"},
        {"record", "--duration", "1"},
        {"record", "no-duration.csv"},
        {"list", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto r = CliProcess::run(args);
        EXPECT_EQ(r.status, EXIT_USAGE);
        // With no arguments at all the usage text itself goes to standard error; every other case
        // gives a message prefixed with the program name.
        EXPECT_TRUE(starts_with(r.err, args.empty() ? "Usage: quarn-cli" : "quarn-cli: ")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliNoTester, EveryDeviceCommandExitsWithTwoAndSaysWhy) {
    // Kept alive for the whole test, so every child started below inherits the registry path that
    // does not exist.
    NoTesters none;
    const std::vector<std::vector<std::string>> cases{
        {"list"}, {"stream", "--duration", "1"}, {"info"}, {"output", "on"}, {"stream", "--port", "/dev/nonexistent-tty"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto r = CliProcess::run(args);
        EXPECT_EQ(r.status, EXIT_NO_TESTER);
        EXPECT_TRUE(starts_with(r.err, "quarn-cli: ")) << r.err;
        // Only the case naming a port expects the message about opening that port; all the others
        // expect "no tester found".
        const bool port_named = std::find(args.begin(), args.end(), "--port") != args.end();
        EXPECT_NE(r.err.find(port_named ? "cannot open the tester on /dev/nonexistent-tty" : "no tester found"),
                  std::string::npos)
            << r.err;
    }
    // Even with no tester, --json still prints a valid empty JSON array to standard output while
    // exiting with status 2.
    const auto json = CliProcess::run({"list", "--json"});
    EXPECT_EQ(json.status, EXIT_NO_TESTER);
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::array());
}

TEST(CliList, ListsTestersInBothModesAsTextAndJson) {
    SimProcess normal({"--serial", "SIMNORMAL"});
    SimProcess::Options in_bootloader;
    in_bootloader.wait_for = SimProcess::WaitFor::Bootloader;
    // Both simulators share the first one's registry, so quarn-cli sees both testers; this one
    // counts as ready only once it shows up in bootloader mode.
    in_bootloader.registry = normal.registry_path();
    SimProcess bootloader({"--start-in-bootloader"}, in_bootloader);

    const auto text = CliProcess::run({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    // One tab-separated line per tester: port, mode, VID:PID in hex, description, in the order the
    // simulators were started.
    EXPECT_EQ(text.out, normal.port() + "\tnormal\t0906:5A3E\tQuarn Tester (simulated)\n" + bootloader.port() +
                            "\tbootloader\t07E7:5A42\tQuarn Bootloader (simulated)\n");

    const auto json = CliProcess::run({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (nlohmann::json{{"port", normal.port()}, {"mode", "normal"}, {"vid", 0x0906}, {"pid", 0x5A3E},
                                       {"description", "Quarn Tester (simulated)"}}));
    EXPECT_EQ(list[1]["port"], bootloader.port());
    EXPECT_EQ(list[1]["mode"], "bootloader");
    EXPECT_EQ(list[1]["vid"], 0x07E7);
    EXPECT_EQ(list[1]["pid"], 0x5A42);
}

TEST(CliInfo, PrintsWhatTheTesterAnswers) {
    SimProcess sim({"--serial", "CLI0000042", "--sw-version", "V3.01", "--hw-version", "HW_2.0"});
    const auto r = CliProcess::run({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "port: " + sim.port() +
                         "\ndescription: Quarn Tester (simulated)\nserial number: CLI0000042\n"
                         "software version: V3.01\nhardware version: HW_2.0\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliOutput, SwitchesTheOutputOnTheNamedPort) {
    SimProcess sim;
    for (const std::string state : {"off", "on"}) {
        const auto r = CliProcess::run({"output", state, "--port", sim.port()});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string command = state == "on" ? "OUTP ON" : "OUTP OFF";
        EXPECT_TRUE(sim.wait_for_command([&](const auto& c) { return SimProcess::is_text(c, command); })) << command;
    }
    // The simulator must have seen exactly these two text commands, in this order, and no other
    // text.
    EXPECT_EQ(sim.texts(), (std::vector<std::string>{"OUTP OFF", "OUTP ON"}));
}

TEST(CliSettings, NamedSettingsFileCalibratesSamplesAndAMissingOneIsAnError) {
    SimProcess sim({"--vout-mv", "5000", "--isense-ma", "800"});
    const auto file = sim.dir() / "bench-settings.json";
    // The expected row below has voltage 10.5, which matches 2.0 × 5 V + 0.5, and current 0, with
    // the simulated 0.8 A under the 0.9 threshold.
    std::ofstream(file) << R"({"use_cali": true, "v_cali_k": 2.0, "v_cali_b": 0.5, "i_threshold": 0.9})";

    const auto r = CliProcess::run({"stream", "--duration", "0.3", "--settings", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n0.000000,10.500000,0.000000,0.000000\n"), std::string::npos) << r.out;

    const auto missing = CliProcess::run({"stream", "--settings", (sim.dir() / "none.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("settings file not found"), std::string::npos) << missing.err;
    // A missing settings file fails with status 1 and is not created by the run.
    EXPECT_FALSE(std::filesystem::exists(sim.dir() / "none.json"));
}

}  // namespace

/*
 * Turns the command-line words into SimOptions. A cursor walks the list once and each flag sets
 * one field. Flags that take a value pull the next word and check it as a number, a whole number,
 * or printable ASCII within a length limit. Any bad or missing value throws std::invalid_argument
 * naming the flag. After the loop, two defaults that depend on more than one flag are filled in:
 * the charging period and the registry path from the environment. help_text returns the usage text
 * as a single raw string.
 */
#include "sim_options.h"

#include <cstdlib>
#include <stdexcept>

namespace sim {
namespace {

// A forward-only cursor over the argument list; it holds a reference, so the vector must outlive
// the reader.
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args) : _args(args) {}
    bool done() const { return _i >= _args.size(); }
    // Does no bounds check of its own; parse_options calls it only after done() is false, and
    // value_of checks first.
    std::string next() { return _args[_i++]; }
    std::string value_of(const std::string& flag) {
        // A flag given as the last word, such as "--seed" with nothing after it, throws here
        // instead of reading past the end.
        if (done()) throw std::invalid_argument(flag + " needs a value");
        return next();
    }

private:
    const std::vector<std::string>& _args;
    std::size_t _i = 0;
};

// Accepts the whole text as one number within [min, max]. For example, "1.5" is accepted, while
// "1.5x" fails because end stops at 'x'.
double to_number(const std::string& flag, const std::string& text, double min, double max) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The negated range test also rejects NaN, because every comparison with NaN is false.
    if (text.empty() || *end != '\0' || !(v >= min && v <= max))
        throw std::invalid_argument(flag + ": expected a number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", got \"" + text + "\"");
    return v;
}

// Reads base 10 only, so "0x10" stops at 'x' and is rejected. strtol skips leading whitespace, so
// " 12" passes, while trailing text such as "12 " does not.
int to_int(const std::string& flag, const std::string& text, long min, long max) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min || v > max)
        throw std::invalid_argument(flag + ": expected a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", got \"" + text + "\"");
    // The narrowing cast is safe because every caller's max fits in an int.
    return static_cast<int>(v);
}

// Allows only bytes 0x20 to 0x7E, so tabs and non-ASCII UTF-8 are refused. The character check
// comes before the length check, and an empty text is accepted.
std::string ascii_text(const std::string& flag, const std::string& text, std::size_t max) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            throw std::invalid_argument(flag + ": printable ASCII only");
    if (text.size() > max) throw std::invalid_argument(flag + ": at most " + std::to_string(max) + " characters");
    return text;
}

}  // namespace

// Flags may come in any order, and a repeated flag simply overwrites the earlier value, so the
// last one wins.
SimOptions parse_options(const std::vector<std::string>& args) {
    SimOptions o;
    // Records whether --period was given explicitly, so the charging default below never overrides
    // a value the user chose.
    bool period_given = false;
    ArgReader r(args);
    while (!r.done()) {
        const std::string a = r.next();
        // Help does not stop the loop, so an unknown word later on the line still throws.
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--registry") o.registry = r.value_of(a);
        else if (a == "--log") o.command_log = r.value_of(a);
        else if (a == "--profile") {
            const std::string name = r.value_of(a);
            const auto kind = profile_from_name(name);
            // The error lists the accepted profile names, so a typo tells the user what to type
            // instead.
            if (!kind) throw std::invalid_argument("--profile: unknown profile \"" + name + "\" (constant, ramp, charging)");
            o.profile.kind = *kind;
        } else if (a == "--vout-mv") o.profile.vout_mv = to_int(a, r.value_of(a), 0, 65535);
        else if (a == "--isense-ma") o.profile.isense_ma = to_int(a, r.value_of(a), 0, 65535);
        else if (a == "--vrect-mv") o.profile.vrect_mv = to_int(a, r.value_of(a), 0, 65535);
        else if (a == "--period") {
            // The lower bound of 0.1 s keeps ramp and charging periods from reaching zero.
            o.profile.period_s = to_number(a, r.value_of(a), 0.1, 1e6);
            period_given = true;
        } else if (a == "--seed") o.profile.seed = static_cast<unsigned>(to_int(a, r.value_of(a), 0, 2147483647));
        else if (a == "--qi-rate") o.qi_rate_hz = to_number(a, r.value_of(a), 0, 1000);
        else if (a == "--qi-session") o.qi_session = true;
        else if (a == "--burst") o.burst = true;
        else if (a == "--serial") o.serial_number = ascii_text(a, r.value_of(a), 12);
        else if (a == "--sw-version") o.software_version = ascii_text(a, r.value_of(a), 5);
        else if (a == "--hw-version") o.hardware_version = ascii_text(a, r.value_of(a), 6);
        else if (a == "--bootloader-delay") o.bootloader_delay_s = to_number(a, r.value_of(a), 0, 3600);
        else if (a == "--restart-delay") o.restart_delay_s = to_number(a, r.value_of(a), 0, 3600);
        else if (a == "--received-dir") o.received_dir = r.value_of(a);
        else if (a == "--link-dir") o.link_dir = r.value_of(a);
        else if (a == "--bootloader-never") o.bootloader_never = true;
        else if (a == "--stall-after-blocks") o.stall_after_blocks = to_int(a, r.value_of(a), 0, 1 << 30);
        else if (a == "--unplug-after") o.unplug_after_s = to_number(a, r.value_of(a), 0, 1e6);
        else if (a == "--start-in-bootloader") o.start_in_bootloader = true;
        else throw std::invalid_argument("unknown argument \"" + a + "\" (see --help)");
    }
    // Checked after the loop, so "--period 60 --profile charging" keeps 60, while "--profile
    // charging" alone gets 300.
    if (!period_given && o.profile.kind == ProfileKind::Charging) o.profile.period_s = 300.0;
    // The environment is read only when no registry was given and help was not asked for, so
    // "--help" works without one. An explicit "--registry ''" also falls back to the environment.
    if (o.registry.empty() && !o.help) {
        const char* env = std::getenv("VESK_VIRTUAL_PORTS");
        // A variable that is set but empty is treated as missing.
        if (!env || !*env)
            throw std::invalid_argument("no port registry: give --registry PATH or set VESK_VIRTUAL_PORTS");
        o.registry = env;
    }
    return o;
}

// Only the text is returned; printing it and ending the program are left to the caller, based on
// SimOptions::help.
std::string help_text() {
    return R"HELP(Usage: quarn-sim [options]

A simulated Quarn tester on a pseudo-terminal. It registers its port in the virtual port
registry (a JSON array of {"port", "description", "vid", "pid"} objects) so that the Quarn host
application lists it like a tester on USB, and removes the entry when it stops (also on Ctrl-C
and SIGTERM).

Normal mode (USB 0906:5A3E, "Quarn Tester (simulated)"):
  After the start-protocol frame (command 8) it streams measurement frames (command 1, 15-byte
  payload) every "getmsg N" milliseconds (20 by default; "getmsg 0" stops the stream).
  "OUTP OFF" makes the current 0 until "OUTP ON". Commands 5 and 6 get the serial number and
  version replies. Commands 3 and 4 enter the bootloader.

Bootloader mode (USB 07E7:5A42, "Quarn Bootloader (simulated)"):
  The old port disappears, and after --bootloader-delay a new one appears with a YMODEM receiver
  (1024-byte CRC blocks; 'C' about once a second until the header). The received image, cut to
  the size in the header, is stored under --received-dir with a JSON report beside it
  (NAME.json: name, size, SHA-256, bad blocks, second byte of the header). Then the tester
  restarts: after --restart-delay it is back in normal mode on a new port.

Options:
  --registry PATH          port registry file (default: $VESK_VIRTUAL_PORTS)
  --log PATH               append every command received to PATH as JSON lines
  --profile NAME           values over time: constant (default), ramp, charging
  --vout-mv N              output voltage in mV (default 5000)
  --isense-ma N            output current in mA (default 1000; ramp top, charging current)
  --vrect-mv N             rectifier voltage in mV (default: derived from voltage and current)
  --period S               ramp: seconds per sweep (60); charging: seconds from empty to full (300)
  --seed N                 seed of the noise, Qi packets and bursts (default 1)
  --qi-rate HZ             after the start frame, also send captured Qi packets (ASK and FSK
                           frames) about HZ times a second
  --qi-session             after the start frame, play a scripted Qi charging session (ping,
                           identification, configuration, negotiation, calibration, power
                           transfer, end of power) every few seconds instead of random packets
  --burst                  now and then write two frames in one write
  --serial TEXT            serial number, up to 12 characters (default QT2412000017)
  --sw-version TEXT        software version, up to 5 characters (default V2.13)
  --hw-version TEXT        hardware version, up to 6 characters (default HW_1.2)
  --bootloader-delay S     seconds between leaving normal mode and the bootloader port (1)
  --restart-delay S        seconds between the end of a transfer and normal mode (2)
  --received-dir DIR       where received images and reports go (default ./quarn-sim-received)
  --link-dir DIR           register each port as a link DIR/quarn-port-N to its pseudo-terminal,
                           removed at unplug, so that no later device is found under its name

Failure switches:
  --bootloader-never       ignore the bootloader commands
  --stall-after-blocks K   stop answering after K acknowledged data blocks
  --unplug-after S         vanish S seconds after normal mode starts (the process then ends)
  --start-in-bootloader    start in bootloader mode

Signals: SIGINT, SIGTERM and SIGHUP stop the simulator; SIGUSR1 stops the measurement stream as
"getmsg 0" does (a later "getmsg N" starts it again).

  --help                   this text

What it does is logged to standard error.
)HELP";
}

}  // namespace sim

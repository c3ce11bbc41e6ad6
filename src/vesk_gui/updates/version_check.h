#pragma once
// Asking the update server for the newest version of this application: the comparison rule and
// the request, which runs on a thread of its own so the window never waits for the network.

#include <QUrl>

#include <functional>
#include <string>
#include <string_view>

// True when `latest` is newer than `current`. Dot-separated whole numbers compare part by part,
// the shorter list filled with zeros (0.1 == 0.1.0 < 0.1.0.1); as soon as one part of either is
// not a number (a letter, an empty part, "1.0-beta") the texts compare by character codes.
bool compare_versions(const std::string& current, const std::string& latest);

// An answer of a few dozen bytes; anything longer, or nested deeper, is not one.
inline constexpr int VERSION_ANSWER_MAX_BYTES = 4096;
inline constexpr int VERSION_ANSWER_MAX_DEPTH = 16;

// The member "version" of a version answer, as received. Throws std::runtime_error with a
// description for the user: a body that is not a JSON object (or nests deeper than
// VERSION_ANSWER_MAX_DEPTH), or a missing, empty or non-text "version" ("版本信息解析失败").
std::string parse_version_answer(std::string_view body);

// The version answer at `url`. Throws std::runtime_error with a description for the user: network
// failure, no byte within `timeout_ms`, the answer not complete within `deadline_ms`, an error
// status, a body longer than VERSION_ANSWER_MAX_BYTES, or a failure of parse_version_answer().
// Blocks; never call it on the GUI thread.
std::string fetch_latest_version(const QUrl& url, int timeout_ms, int deadline_ms);

struct VersionCheckOutcome {
    enum class Kind { Newer, NotNewer, Failed };
    Kind kind;
    // Newer: the new version as shown ("v" + received text); Failed: the description.
    std::string text;
};

// Runs one check on a detached thread (it never holds up the end of the program) and hands the
// outcome to `deliver` on that thread; the caller moves it to the GUI thread.
void start_version_check(QUrl url, int timeout_ms, int deadline_ms, std::string current_version,
                         std::function<void(const VersionCheckOutcome&)> deliver);

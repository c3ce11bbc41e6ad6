/*
 * Renders an update's progress under one mutex. status() prints each text and keeps the latest
 * non-final one as the reason. progress() clamps and skips repeated percentages. On a terminal,
 * draw_bar() repaints the bar in place. finish() ends the bar's line, so no bar is redrawn until
 * the next percentage.
 */
#include "cli/flash_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int BAR_WIDTH = 40;

}  // namespace

FlashProgress::FlashProgress(std::FILE* out, bool terminal, std::set<std::string> final_texts)
    : _out(out), _terminal(terminal), _final_texts(std::move(final_texts)) {}

void FlashProgress::status(const std::string& text) {
    std::lock_guard lock(_mutex);
    if (_final_texts.contains(text)) {
        if (!_finals_shown.insert(text).second) return;
    } else {
        _reason = text;
    }
    if (_terminal) {
        // The text goes above the bar: clear the bar's line, write the text, draw the bar again.
        fmt::print(_out, "\r\x1b[K{}\n", text);
        if (_bar_shown) draw_bar();
    } else {
        fmt::print(_out, "{}\n", text);
    }
    std::fflush(_out);
}

void FlashProgress::progress(int percent) {
    std::lock_guard lock(_mutex);
    percent = std::clamp(percent, 0, 100);
    // _percent starts at -1, so the first call is always shown, even when it reports 0.
    if (percent == _percent) return;
    _percent = percent;
    if (_terminal) draw_bar();
    else fmt::print(_out, "progress {}%\n", percent);
    std::fflush(_out);
}

void FlashProgress::finish() {
    std::lock_guard lock(_mutex);
    if (_terminal && _bar_shown) fmt::print(_out, "\n");
    _bar_shown = false;
    std::fflush(_out);
}

std::string FlashProgress::reason() const {
    std::lock_guard lock(_mutex);
    return _reason;
}

void FlashProgress::draw_bar() {
    const int percent = std::max(_percent, 0);
    // Integer division rounds down: 37% gives 1480 / 100, which fills 14 of the 40 cells.
    const int filled = percent * BAR_WIDTH / 100;
    fmt::print(_out, "\r\x1b[K[{}{}] {:3}%", std::string(filled, '#'), std::string(BAR_WIDTH - filled, '.'), percent);
    _bar_shown = true;
}

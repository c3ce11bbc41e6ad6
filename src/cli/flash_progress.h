#pragma once
// What a firmware update shows while it runs. On a terminal: the status texts as lines and, under
// them, one bar redrawn in place. Otherwise (a log file, a pipe): one line per status text and one
// "progress N%" line per new percentage, so that a log reads in order.
// The flasher calls from its own threads; every call is serialised here.

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

class FlashProgress {
public:
    // `final_texts`: the texts with which a run ends. Each is shown once (a flasher may tell it
    // twice, once overtaking the texts still queued) and none counts as a reason.
    FlashProgress(std::FILE* out, bool terminal, std::set<std::string> final_texts);

    void status(const std::string& text);
    void progress(int percent);
    // Ends the bar's line; later output starts on a fresh line.
    void finish();

    // The latest status text other than the final ones: why a failed run failed.
    std::string reason() const;

private:
    void draw_bar();

    std::FILE* _out;
    const bool _terminal;
    std::set<std::string> _final_texts;
    std::set<std::string> _finals_shown;
    mutable std::mutex _mutex;
    int _percent = -1;
    std::string _reason;
    bool _bar_shown = false;
};

#pragma once
// A WaitClock whose time runs `factor` times faster than real time, for unit tests of code with
// long waits (bootloader entry, draining, YMODEM time-outs): waits keep their order and their
// proportions, and a 15 s wait takes 15/factor s. Every sleep is recorded in virtual seconds.

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/wait_clock.h"

class FastClock {
public:
    explicit FastClock(double factor) : _state(std::make_shared<State>()) {
        _state->factor = factor;
        _state->start = std::chrono::steady_clock::now();
    }

    WaitClock clock() const {
        auto state = _state;
        return {[state] { return state->virtual_now(); },
                [state](double seconds) {
                    {
                        std::lock_guard lock(state->mutex);
                        state->sleeps.push_back(seconds);
                    }
                    if (seconds > 0)
                        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / state->factor));
                }};
    }

    double now() const { return _state->virtual_now(); }
    std::vector<double> sleeps() const {
        std::lock_guard lock(_state->mutex);
        return _state->sleeps;
    }
    int count_sleeps(double seconds) const {
        int n = 0;
        for (double s : sleeps())
            if (s == seconds) ++n;
        return n;
    }

private:
    struct State {
        double factor = 1.0;
        std::chrono::steady_clock::time_point start;
        std::mutex mutex;
        std::vector<double> sleeps;
        double virtual_now() const {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * factor;
        }
    };
    std::shared_ptr<State> _state;
};

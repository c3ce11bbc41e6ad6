#pragma once
// A thread-safe FIFO with a timed take: the hand-over between a producer thread and a consumer
// that must never wait forever (reply lines, progress events, flasher results).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

template <typename T>
class BlockingQueue {
public:
    void push(T item) {
        {
            std::lock_guard lock(_mutex);
            _items.push_back(std::move(item));
        }
        _ready.notify_one();
    }

    // Takes the oldest item at once, or nothing when the queue is empty.
    std::optional<T> try_pop() {
        std::lock_guard lock(_mutex);
        return take_locked();
    }

    // Waits at most `timeout` for an item.
    template <typename Rep, typename Period>
    std::optional<T> pop(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(_mutex);
        _ready.wait_for(lock, timeout, [this] { return !_items.empty(); });
        return take_locked();
    }

    // Waits at most `timeout_s` seconds (fractions allowed) for an item.
    std::optional<T> pop(double timeout_s) {
        return pop(std::chrono::duration<double>(timeout_s < 0 ? 0 : timeout_s));
    }

    bool empty() const {
        std::lock_guard lock(_mutex);
        return _items.empty();
    }

    std::size_t size() const {
        std::lock_guard lock(_mutex);
        return _items.size();
    }

    void clear() {
        std::lock_guard lock(_mutex);
        _items.clear();
    }

private:
    std::optional<T> take_locked() {
        if (_items.empty()) return std::nullopt;
        std::optional<T> item(std::move(_items.front()));
        _items.pop_front();
        return item;
    }

    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<T> _items;
};

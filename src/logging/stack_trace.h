#pragma once
// Stack traces with file and line for failures nothing expected: the unhandled-failure log and the
// connection failures. A trace is captured as bare addresses (cheap) and resolved against the
// debug information only when it is written out.

#include <memory>
#include <stdexcept>
#include <string>

class StackTrace {
public:
    // The calling thread's stack from the caller of this constructor outward, leaving out
    // `skip` more frames.
    explicit StackTrace(int skip = 0);
    ~StackTrace();
    StackTrace(const StackTrace&);
    StackTrace& operator=(const StackTrace&);

    // "Stack (most recent call first):" and one line per frame: function, file and line where the
    // debug information has them, else the binary.
    std::string text() const;

private:
    struct Frames;
    std::shared_ptr<Frames> _frames;  // shared by copies; resolving only reads it
};

// A failure of our own that remembers where it was thrown, so that the log can show that place
// even after the stack has unwound to the handler.
class TracedError : public std::runtime_error {
public:
    explicit TracedError(const std::string& what) : std::runtime_error(what), _trace(1) {}
    const StackTrace& trace() const { return _trace; }

private:
    StackTrace _trace;
};

// Where `failure` was thrown when it is one of ours, else the stack of the caller.
std::string stack_trace_of(const std::exception& failure);

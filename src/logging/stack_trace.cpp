/*
 * Captures the calling stack's addresses with backward when a StackTrace is made, and resolves
 * them to functions, files and lines only in text(). Copies share one captured stack.
 */
#include "logging/stack_trace.h"

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <fmt/format.h>


// Kept out of the header so backward's types stay in this file.
struct StackTrace::Frames {
    backward::StackTrace trace;
    std::size_t first = 0;
};

namespace {
constexpr std::size_t MAX_DEPTH = 64;
}

StackTrace::StackTrace(int skip) {
    auto frames = std::make_shared<Frames>();
    // At most 64 frames are captured; deeper callers are cut off.
    frames->trace.load_here(MAX_DEPTH);
    // The first frames are backward's own and this constructor.
    frames->first = 2 + static_cast<std::size_t>(skip > 0 ? skip : 0);
    _frames = std::move(frames);
}

StackTrace::~StackTrace() = default;
StackTrace::StackTrace(const StackTrace&) = default;
StackTrace& StackTrace::operator=(const StackTrace&) = default;

std::string StackTrace::text() const {
    backward::StackTrace& trace = _frames->trace;
    backward::TraceResolver resolver;
    // Resolution runs on every call with a fresh resolver, so text() is the costly step.
    resolver.load_stacktrace(trace);
    std::string out = "Stack (most recent call first):";
    for (std::size_t i = _frames->first; i < trace.size(); ++i) {
        const backward::ResolvedTrace frame = resolver.resolve(trace[i]);
        const std::string& function =
            frame.source.function.empty() ? frame.object_function : frame.source.function;
        if (!frame.source.filename.empty())
            out += fmt::format("\n  File \"{}\", line {}, in {}", frame.source.filename, frame.source.line,
                               function.empty() ? "??" : function);
        else
            out += fmt::format("\n  {} in {}", function.empty() ? "??" : function,
                               frame.object_filename.empty() ? "??" : frame.object_filename);
    }
    return out;
}

std::string stack_trace_of(const std::exception& failure) {
    if (const auto* traced = dynamic_cast<const TracedError*>(&failure)) return traced->trace().text();
    // A skip of 1 drops this function's own frame, so the trace starts at its caller.
    return StackTrace(1).text();
}

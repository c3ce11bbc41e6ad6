#pragma once
// Parsing JSON that comes from outside (a settings file, a server's answer) with a bound on how
// deep containers nest: the bound is checked as each container opens, before it is built, so that
// a text of a million "[" is refused instead of being built and later copied level by level.

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <stdexcept>
#include <string_view>

class JsonTooDeep : public std::runtime_error {
public:
    explicit JsonTooDeep(int max_depth)
        : std::runtime_error(fmt::format("containers nested deeper than {} levels", max_depth)) {}
};

// Parses `text` as `Json` (nlohmann::json or ordered_json). Throws Json::exception when it is not
// JSON and JsonTooDeep when containers nest more than `max_depth` levels.
template <typename Json>
Json parse_bounded_json(std::string_view text, int max_depth) {
    return Json::parse(text, [max_depth](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= max_depth) throw JsonTooDeep(max_depth);
        return true;
    });
}

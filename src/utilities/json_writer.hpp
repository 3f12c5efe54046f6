#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tsvo {

struct JsonWriteOptions {
    bool sort_keys = true;        // object keys in Unicode code-point order, at every level
    bool ensure_ascii = false;    // escape every non-ASCII character as \uXXXX
    int indent = -1;              // -1: compact, one line; otherwise spaces per level
    bool trailing_newline = false;

    bool operator==(const JsonWriteOptions&) const = default;
};

// Serialises a JSON value as UTF-8 text. Reals keep a decimal point (12.0),
// integers print as integers. Invalid UTF-8 in strings is replaced by
// U+FFFD instead of failing.
std::string write_json(const nlohmann::ordered_json& value, const JsonWriteOptions& options = {});

// nlohmann::json keeps its keys in byte order already, which is code-point
// order for UTF-8; sort_keys therefore changes nothing for it.
std::string write_json(const nlohmann::json& value, const JsonWriteOptions& options = {});

} // namespace tsvo

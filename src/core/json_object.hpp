#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tsvo {

// True when a and b are the same JSON value, ignoring the order of keys in
// every object at any depth. Arrays keep their order; numbers compare by
// value, so 1 equals 1.0.
bool json_equal_ignoring_key_order(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// An insertion-ordered JSON object held by a record: text keys mapping to
// JSON values. Always an object; the default is the empty object.
class JsonObject {
public:
    // One key/value pair of a braced list: JsonObject{{"serial", s}, {"n", 2}}.
    struct Entry {
        std::string key;
        nlohmann::ordered_json value;
    };

    JsonObject();

    // Keys in list order; a key given twice keeps its first position and its
    // last value.
    JsonObject(std::initializer_list<Entry> entries);

    // Throws std::invalid_argument when value is not a JSON object.
    explicit JsonObject(nlohmann::ordered_json value);

    // Parses JSON text that must hold an object. Throws
    // nlohmann::ordered_json::parse_error on malformed text and
    // std::invalid_argument when the text holds something else.
    static JsonObject parse(std::string_view text);

    const nlohmann::ordered_json& value() const { return value_; }
    bool empty() const { return value_.empty(); }
    std::size_t size() const { return value_.size(); }
    bool contains(std::string_view key) const;

    // The value under key, or nullptr.
    const nlohmann::ordered_json* find(std::string_view key) const;

    // The value under key; throws std::out_of_range when it is absent.
    const nlohmann::ordered_json& operator[](std::string_view key) const;

    // Compact JSON text, keys in insertion order.
    std::string dump() const { return value_.dump(); }

    bool operator==(const JsonObject& other) const
    {
        return json_equal_ignoring_key_order(value_, other.value_);
    }

private:
    nlohmann::ordered_json value_;
};

} // namespace tsvo

/*
 * Compares JSON values without regard to key order and implements a wrapper whose value is checked
 * to be an object. Parsed text goes through the same checking constructor as a ready-made value,
 * and the other lookups are built on find, so a missing key is detected in one place.
 */
#include "core/json_object.hpp"

#include <stdexcept>
#include <utility>

namespace tsvo {

bool json_equal_ignoring_key_order(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b)
{
    if (a.is_object() && b.is_object()) {
        // Keys within an object are unique, so with equal sizes it is enough to find every key of
        // a in b; b cannot then hold an extra one.
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto match = b.find(it.key());
            if (match == b.end() || !json_equal_ignoring_key_order(it.value(), *match)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!json_equal_ignoring_key_order(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    // Reached for scalars and for values of different kinds, such as an object against an array,
    // which compare unequal.
    return a == b;
}

JsonObject::JsonObject() : value_(nlohmann::ordered_json::object()) {}

JsonObject::JsonObject(std::initializer_list<Entry> entries) : JsonObject()
{
    for (const auto& entry : entries) {
        // Indexing adds a missing key at the end and overwrites an existing one where it stands.
        value_[entry.key] = entry.value;
    }
}

JsonObject::JsonObject(nlohmann::ordered_json value) : value_(std::move(value))
{
    if (!value_.is_object()) {
        throw std::invalid_argument(std::string("A JSON object was expected, got ") + value_.type_name() + ".");
    }
}

JsonObject JsonObject::parse(std::string_view text)
{
    return JsonObject(nlohmann::ordered_json::parse(text));
}

bool JsonObject::contains(std::string_view key) const
{
    return find(key) != nullptr;
}

const nlohmann::ordered_json* JsonObject::find(std::string_view key) const
{
    const auto it = value_.find(std::string(key));
    // The pointer refers into value_, so it must not outlive this object.
    return it == value_.end() ? nullptr : &*it;
}

const nlohmann::ordered_json& JsonObject::operator[](std::string_view key) const
{
    if (const auto* found = find(key)) {
        return *found;
    }
    throw std::out_of_range("No JSON value for key: " + std::string(key));
}

} // namespace tsvo

#include "utilities/json_writer.hpp"

#include <algorithm>
#include <vector>

namespace tsvo {

namespace {

// A copy whose objects list their keys in byte order. std::string compares
// through char_traits<char>, i.e. as unsigned bytes, and UTF-8 byte order
// equals code-point order.
nlohmann::ordered_json sorted_copy(const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        std::vector<nlohmann::ordered_json::const_iterator> members;
        members.reserve(value.size());
        for (auto it = value.cbegin(); it != value.cend(); ++it) {
            members.push_back(it);
        }
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
        nlohmann::ordered_json result = nlohmann::ordered_json::object();
        // Keys are already unique, so append straight to the underlying
        // vector rather than through ordered_map's linear duplicate search.
        auto& object = result.get_ref<nlohmann::ordered_json::object_t&>();
        object.reserve(members.size());
        for (const auto& member : members) {
            object.emplace_back(member.key(), sorted_copy(member.value()));
        }
        return result;
    }
    if (value.is_array()) {
        nlohmann::ordered_json result = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            result.push_back(sorted_copy(element));
        }
        return result;
    }
    return value;
}

template <typename Json>
std::string dump(const Json& value, const JsonWriteOptions& options)
{
    std::string text = value.dump(options.indent < 0 ? -1 : options.indent, ' ', options.ensure_ascii,
                                  nlohmann::detail::error_handler_t::replace);
    if (options.trailing_newline) {
        text.push_back('\n');
    }
    return text;
}

} // namespace

std::string write_json(const nlohmann::ordered_json& value, const JsonWriteOptions& options)
{
    if (options.sort_keys) {
        return dump(sorted_copy(value), options);
    }
    return dump(value, options);
}

std::string write_json(const nlohmann::json& value, const JsonWriteOptions& options)
{
    return dump(value, options);
}

} // namespace tsvo

/*
 * Turns a rename pattern into JSON text for storage and back. Reading walks the keys and fills a
 * default-built pattern, with text_field choosing the member a text key writes to. One bad key or
 * value discards the whole result, so a caller never gets a half-read pattern.
 */
#include "services/rename/pattern_json.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/record_json.hpp"
#include "utilities/json_writer.hpp"

namespace tsvo::rename {

namespace {

// The text fields of a pattern by their stored key.
QString* text_field(RenamePattern& pattern, const std::string& key)
{
    // The pointer aims into the caller's pattern and is valid only as long as it; `padding` is
    // handled by the caller because it is a number.
    if (key == "template") return &pattern.name_template;
    if (key == "project_prefix") return &pattern.project_prefix;
    if (key == "department_prefix") return &pattern.department_prefix;
    if (key == "camera_prefix") return &pattern.camera_prefix;
    if (key == "scene") return &pattern.scene;
    if (key == "shot") return &pattern.shot;
    if (key == "take") return &pattern.take;
    if (key == "sequence") return &pattern.sequence;
    if (key == "custom_text") return &pattern.custom_text;
    if (key == "separator") return &pattern.separator;
    return nullptr;
}

} // namespace

std::string stored_pattern_json(const RenamePattern& pattern)
{
    return write_json(to_json(pattern), JsonWriteOptions{.sort_keys = true, .ensure_ascii = true});
}

std::optional<RenamePattern> pattern_from_stored_json(std::string_view text)
{
    // The false turns parse exceptions off, so malformed text comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    RenamePattern pattern;
    for (const auto& [key, value] : json.items()) {
        if (key == "padding") {
            // Non-negative integers parse as unsigned, and 9223372036854775808 would not fit the
            // int64 below, so it is refused; 3.0 is a float and fails too.
            if (!value.is_number_integer() ||
                (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))) {
                return std::nullopt;
            }
            pattern.padding = value.get<std::int64_t>();
        } else if (QString* field = text_field(pattern, key)) {
            if (!value.is_string()) {
                return std::nullopt;
            }
            *field = QString::fromStdString(value.get<std::string>());
        } else {
            return std::nullopt;
        }
    }
    return pattern;
}

} // namespace tsvo::rename

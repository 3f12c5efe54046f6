/*
 * Prints JSON records either as JSON or as plain key: value lines, with one print_plain call per
 * record in a list.
 */
#include "record_output.hpp"

#include <ostream>

#include "utilities/json_writer.hpp"

namespace tsvo::cli {

namespace {

std::string plain_value(const nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // Null prints as nothing after the colon; a list or object falls through and stays JSON.
    if (value.is_null()) {
        return "";
    }
    return write_json(value, JsonWriteOptions{.sort_keys = false});
}

void print_plain(std::ostream& out, const nlohmann::ordered_json& record)
{
    // A list may hold bare values: ["a", 3] prints a and 3 with a blank line between.
    if (!record.is_object()) {
        out << plain_value(record) << "\n";
        return;
    }
    for (const auto& [key, value] : record.items()) {
        out << key << ": " << plain_value(value) << "\n";
    }
}

} // namespace

QCommandLineOption json_option()
{
    return QCommandLineOption("json", "Print the result as JSON, records keyed by their field names.");
}

void print_records(std::ostream& out, const nlohmann::ordered_json& records, bool as_json)
{
    if (as_json) {
        out << write_json(records, JsonWriteOptions{.sort_keys = false, .indent = 2, .trailing_newline = true});
        return;
    }
    if (!records.is_array()) {
        print_plain(out, records);
        return;
    }
    // Only the plain form says (none); with --json an empty list has already gone out as JSON.
    if (records.empty()) {
        out << "(none)\n";
        return;
    }
    bool first = true;
    for (const auto& record : records) {
        if (!first) {
            out << "\n";
        }
        print_plain(out, record);
        first = false;
    }
}

} // namespace tsvo::cli

#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

#include "core/record_json.hpp"

#include <QCommandLineOption>

namespace tsvo::cli {

// The --json option every subcommand that prints records offers.
QCommandLineOption json_option();

// Prints one record (a JSON object keyed by field names) or a list of them:
// as indented JSON with --json, otherwise as "field: value" lines, records
// separated by a blank line.
void print_records(std::ostream& out, const nlohmann::ordered_json& records, bool as_json);

// A list of records as a JSON array of objects keyed by field names.
template <typename Records>
nlohmann::ordered_json records_json(const Records& records)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        list.push_back(record_json(record));
    }
    return list;
}

} // namespace tsvo::cli

#pragma once

#include <iosfwd>

#include <nlohmann/json.hpp>

#include <QCommandLineOption>

namespace tsvo::cli {

// The --json option every subcommand that prints records offers.
QCommandLineOption json_option();

// Prints one record (a JSON object keyed by field names) or a list of them:
// as indented JSON with --json, otherwise as "field: value" lines, records
// separated by a blank line.
void print_records(std::ostream& out, const nlohmann::ordered_json& records, bool as_json);

} // namespace tsvo::cli

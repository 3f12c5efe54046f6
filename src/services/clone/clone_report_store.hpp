#pragma once

#include <filesystem>
#include <optional>

#include "core/json_object.hpp"
#include "core/records/clone_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::clone {

// The report as its row's JSON and its completion event hold it: the
// eleven keys in code-point order.
JsonObject report_object(const CloneReport& report);

// Writes the report row of its operation into history.db (replacing a
// row of the same serial, which then counts as the newest).
void write_report(const db::ConnectionFactory& connect, const Project& project, const CloneReport& report);

// The newest report row of the project, or nothing.
std::optional<CloneReport> read_latest_report(const db::ConnectionFactory& connect, const Project& project);

// The report's duration and rate: seconds rounded half to even to three
// decimals, and bytes per rounded second (the bytes themselves when that
// rounds to 0).
double rounded_duration(double seconds);
double transfer_rate(std::int64_t bytes, double rounded_seconds);

} // namespace tsvo::clone

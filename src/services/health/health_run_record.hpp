#pragma once

#include <string>

#include <QString>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo::health {

// The detail of a run as stored: compact JSON, keys sorted.
std::string health_run_detail_json(const HealthReport& report);

// Appends the run to the project's health history (health_runs of logs.db).
void record_health_run(const db::ConnectionFactory& connect, const Project& project, const HealthReport& report,
                       const QString& trigger_name);

} // namespace tsvo::health

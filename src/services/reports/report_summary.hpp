#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

// Who made a report, where and when; the service fills it from the clock
// and the operating system, tests freeze it.
struct ReportStamp {
    QString serial{};
    QString report_type{};
    QString generated_at{};
    QString user{};
    QString machine{};
};

// The summary every format shows: the statistics in their fixed order
// (integers, or reals for durations and rates), then what needs attention.
struct ReportSummary {
    ReportStamp stamp{};
    Project project{};
    nlohmann::ordered_json statistics = nlohmann::ordered_json::object();
    QStringList warnings{};
    std::int64_t errors = 0;
    QStringList recommendations{};
};

// Reads the statistics of `stamp.report_type` from the project's metrics and
// history: the base counts for every type, the latest clone run, restore or
// health run for their own types when one exists. Each query uses its own
// short connection.
ReportSummary read_report_summary(const db::ConnectionFactory& connect, const Project& project,
                                  const ProjectMetrics& metrics, const ReportStamp& stamp);

// A statistic as plain decimal text: integers as they are, reals by
// real_text().
QString statistic_text(const nlohmann::ordered_json& value);

// The summary payload in its fixed member order, as the JSON report opens.
nlohmann::ordered_json report_payload(const ReportSummary& summary);

} // namespace tsvo

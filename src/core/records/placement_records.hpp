#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_object.hpp"

namespace tsvo {

// One proposed placement of an incoming file.
struct AssignProposal {
    QString proposal_id{};
    std::filesystem::path source{};
    QString destination_relative{};
    QString category{};
    double confidence = 0.0;
    QString action{};
    QString state = QStringLiteral("preview");
    QString dependency_context{};
    QString status = QStringLiteral("Online");

    bool operator==(const AssignProposal&) const = default;
};

// One media reference found in an editing or compositing project file.
struct ProjectDependency {
    std::filesystem::path source_project{};
    QString reference{};
    std::optional<std::filesystem::path> resolved_path{};
    QString category{};
    QString status{};
    QString usage{};
    QString parser{};
    double confidence = 0.0;
    JsonObject metadata{};

    bool operator==(const ProjectDependency&) const = default;
};

// The analysis of one project file.
struct SmartProjectAnalysis {
    QString analysis_id{};
    std::filesystem::path project_file{};
    QString parser{};
    std::vector<ProjectDependency> dependencies{};
    QString created_at{};

    // Dependencies whose status is exactly "Online".
    std::int64_t online_count() const
    {
        std::int64_t count = 0;
        for (const auto& dependency : dependencies) {
            if (dependency.status == QLatin1String("Online")) {
                ++count;
            }
        }
        return count;
    }

    // Dependencies whose status is "Broken Reference", "Missing" or "Offline".
    // Any other status counts in neither this nor online_count().
    std::int64_t missing_count() const
    {
        std::int64_t count = 0;
        for (const auto& dependency : dependencies) {
            if (dependency.status == QLatin1String("Broken Reference")
                || dependency.status == QLatin1String("Missing")
                || dependency.status == QLatin1String("Offline")) {
                ++count;
            }
        }
        return count;
    }

    bool operator==(const SmartProjectAnalysis&) const = default;
};

} // namespace tsvo

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QString>

#include "core/constants.hpp"
#include "core/ordered_map.hpp"

namespace tsvo {

// An open project.
struct Project {
    QString project_id{};
    QString name{};
    std::filesystem::path root{};
    QString created_at{};
    std::int64_t format_version = 0;

    // The hidden project directory; every database lives directly inside it.
    std::filesystem::path vexo_root() const { return root / TSVO_DIRECTORY; }

    bool operator==(const Project&) const = default;
};

// What the creation dialog asks the project service to build.
struct ProjectCreationRequest {
    QString name{};
    std::filesystem::path location{};
    QString project_type{};
    QString mode{};
    DepartmentMap departments{};
    std::optional<QString> template_name{};
    std::optional<QString> preset_id{};

    bool operator==(const ProjectCreationRequest&) const = default;
};

// A reusable department structure.
struct ProjectTemplate {
    QString template_id{};
    QString name{};
    QString project_type{};
    DepartmentMap departments{};
    QString created_at{};
    QString updated_at{};

    bool operator==(const ProjectTemplate&) const = default;
};

// Asset counts of the open project; the default value stands for no project.
struct ProjectMetrics {
    std::int64_t assets = 0;
    std::int64_t folders = 0;
    std::int64_t bytes_total = 0;
    std::int64_t missing = 0;
    std::optional<QString> last_scan_at{};

    bool operator==(const ProjectMetrics&) const = default;
};

} // namespace tsvo

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/records/project_records.hpp"
#include "database/connection_factory.hpp"

namespace tsvo {

// One indexed asset as the JSON and CSV reports list it.
struct ReportAssetRow {
    std::string relative_path{};
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::optional<std::string> mime_type{};
    std::optional<std::string> content_sha256{};
    bool present = false;
};

// Hands every asset of asset.db to `visit`, in byte order of relative_path,
// over one read connection. Rows are read in keyset pages of 1000, so only
// one page is held at a time and no read transaction spans the whole
// export. Returns the number of rows visited.
std::int64_t for_each_report_asset(const db::ConnectionFactory& connect, const Project& project,
                                   const std::function<void(const ReportAssetRow&)>& visit);

} // namespace tsvo

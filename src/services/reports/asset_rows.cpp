/*
 * Walks the asset table in pages and turns each row into a record for the callback. Between pages
 * only the last path and the running count are carried over, and the next query resumes strictly
 * after that path.
 */
#include "services/reports/asset_rows.hpp"

namespace tsvo {

namespace {

// Serves both as the SQL limit and as the test for the last page, so the two uses must stay equal.
constexpr std::int64_t PAGE_ROWS = 1000;

// The indexes follow the column order of both SELECT statements below; a change to one list must
// be made in all three places.
ReportAssetRow asset_row(const db::Row& row)
{
    ReportAssetRow asset;
    asset.relative_path = row[0].as_string();
    asset.size = row[1].as_int();
    asset.modified_ns = row[2].as_int();
    if (const auto mime = row[3].as_optional_text()) {
        asset.mime_type = mime->toStdString();
    }
    if (const auto digest = row[4].as_optional_text()) {
        asset.content_sha256 = digest->toStdString();
    }
    asset.present = row[5].as_int() != 0;
    return asset;
}

} // namespace

std::int64_t for_each_report_asset(const db::ConnectionFactory& connect, const Project& project,
                                   const std::function<void(const ReportAssetRow&)>& visit)
{
    return connect.connect(project, "asset.db", [&](db::Connection& c) {
        std::int64_t count = 0;
        // An empty optional marks the first page. An empty string would not do, because a
        // comparison with "" skips a row whose path is empty.
        std::optional<std::string> after;
        for (;;) {
            // relative_path has the BINARY collation: byte order of the UTF-8 text.
            const auto page = after
                ? c.query("SELECT relative_path, size, modified_ns, mime_type, content_sha256, is_present "
                          "FROM assets WHERE relative_path > ? ORDER BY relative_path LIMIT ?",
                          {*after, PAGE_ROWS})
                : c.query("SELECT relative_path, size, modified_ns, mime_type, content_sha256, is_present "
                          "FROM assets ORDER BY relative_path LIMIT ?",
                          {PAGE_ROWS});
            for (const auto& row : page) {
                const ReportAssetRow asset = asset_row(row);
                visit(asset);
                ++count;
            }
            // A short page is the last one: 2500 rows take pages of 1000, 1000 and 500, while 2000
            // rows need a third, empty page. Past this test the page is full, so back() is valid.
            if (static_cast<std::int64_t>(page.size()) < PAGE_ROWS) {
                return count;
            }
            after = page.back()[0].as_string();
        }
    });
}

} // namespace tsvo

/*
 * Lets SQLite do the counting over the asset index, once for the totals a run starts with and once
 * for findings that need no access to the files.
 */
#include "services/health/index_counts.hpp"

namespace tsvo::health {

IndexSize count_index(const db::ConnectionFactory& connect, const Project& project)
{
    return connect.connect(project, "asset.db", [](db::Connection& c) {
        // An aggregate without GROUP BY gives one row even for an empty table, so the result can
        // be dereferenced.
        const db::Row row = *c.query_one(
            "SELECT COUNT(*), "
            "COALESCE(SUM(CASE WHEN COALESCE(content_sha256, '') <> '' THEN size ELSE 0 END), 0) FROM assets");
        // A negative sum would wrap to a huge unsigned number, hence the floor at zero.
        return IndexSize{row[0].as_int(), static_cast<std::uint64_t>(std::max<std::int64_t>(0, row[1].as_int()))};
    });
}

IndexFindings count_index_findings(const db::ConnectionFactory& connect, const Project& project)
{
    return connect.connect(project, "asset.db", [](db::Connection& c) {
        IndexFindings findings;
        // Counts members, not groups: digests A, A, A, B, B, C give 5.
        findings.duplicate_assets =
            (*c.query_one("SELECT COALESCE(SUM(members), 0) FROM (SELECT COUNT(*) AS members FROM assets "
                          "WHERE content_sha256 IS NOT NULL AND content_sha256 <> '' "
                          "GROUP BY content_sha256 HAVING COUNT(*) >= 2)"))[0]
                .as_int();
        findings.missing_metadata =
            (*c.query_one("SELECT COUNT(*) FROM assets AS a WHERE NOT EXISTS "
                          "(SELECT 1 FROM asset_intelligence AS i WHERE i.relative_path = a.relative_path)"))[0]
                .as_int();
        return findings;
    });
}

} // namespace tsvo::health

/*
 * Walks the asset index page by page, has check_asset judge each row and adds up the outcomes. No
 * connection is open while files are read, since read_page copies its rows out first. The
 * checkpoint, the meter and the cancel query are consulted per asset, and progress is reported at
 * intervals with a closing call for the remainder.
 */
#include "services/health/asset_pass.hpp"

#include <set>
#include <vector>

#include "core/errors.hpp"
#include "services/health/asset_check.hpp"
#include "utilities/byte_meter.hpp"

namespace tsvo::health {

namespace {

constexpr std::int64_t PAGE_SIZE = 1000;
constexpr std::int64_t PROGRESS_EVERY = 250;

std::vector<IndexedAsset> read_page(const db::ConnectionFactory& connect, const Project& project,
                                    std::int64_t after_id)
{
    return connect.connect(project, "asset.db", [&](db::Connection& c) {
        std::vector<IndexedAsset> page;
        page.reserve(PAGE_SIZE);
        // Continues after the last id seen instead of using an offset, so rows added or removed
        // between pages do not shift the next one. The ordering is required: the caller takes the
        // last row's id as the next start.
        for (const db::Row& row :
             c.query("SELECT id, relative_path, size, modified_ns, content_sha256, device_id FROM assets "
                     "WHERE id > ? ORDER BY id LIMIT ?",
                     {after_id, PAGE_SIZE})) {
            page.push_back({row[0].as_int(), row[1].as_text(), row[2].as_int(), row[3].as_int(), row[4].as_text(),
                            row[5].as_text()});
        }
        return page;
    });
}

} // namespace

AssetPassResult run_asset_pass(const db::ConnectionFactory& connect, const Project& project,
                               const AssetPassOptions& options)
{
    AssetPassResult result;
    std::set<QString> missing_devices;
    QString last_path;
    // Starts as true so that an empty index makes no closing progress call.
    bool last_reported = true;
    std::int64_t after_id = 0;
    // With 2300 assets the pages hold 1000, 1000 and 300 rows, and a fourth, empty one ends the
    // loop.
    for (;;) {
        const std::vector<IndexedAsset> page = read_page(connect, project, after_id);
        if (page.empty()) {
            break;
        }
        for (const IndexedAsset& asset : page) {
            if (options.checkpoint) {
                options.checkpoint();
            }
            CopyOptions digest_options = options.meter ? options.meter->options_for_one_file() : CopyOptions{};
            // Set after the meter's options are taken, so cancelling works with or without a
            // meter.
            digest_options.cancel = options.cancel;
            AssetState state;
            try {
                state = check_asset(options.resolved_root, asset, options.hash, digest_options);
            } catch (const OperationCancelled&) {
                // Replaces the message with the caller's; exceptions from the checkpoint are
                // outside this try and pass unchanged.
                throw OperationCancelled(options.cancel_message);
            }
            if (options.meter) {
                options.meter->report_if_due();
            }
            ++result.processed;
            if (state == AssetState::Missing) {
                ++result.missing;
                missing_devices.insert(asset.device_id.isEmpty() ? QStringLiteral("Unknown") : asset.device_id);
            } else if (state == AssetState::Changed) {
                ++result.changed;
            }
            last_path = asset.relative_path;
            // 600 assets report at 250 and 500, then once more at 600 after the loop; 500 assets
            // need no closing call.
            last_reported = result.processed % PROGRESS_EVERY == 0;
            if (last_reported && options.progress) {
                options.progress(result.processed, options.total, asset.relative_path);
            }
        }
        after_id = page.back().id;
    }
    if (!last_reported && options.progress) {
        options.progress(result.processed, options.total, last_path);
    }
    result.missing_devices = static_cast<std::int64_t>(missing_devices.size());
    return result;
}

} // namespace tsvo::health

/*
 * Checks that the asset index keeps describing the right files after a batch of renames. The
 * fixture writes and scans real files, renames them on disk, and then passes the matching from, to
 * and digest records to move_index_rows inside one connection callback. Snapshots of the asset and
 * relationship tables, taken through separate connections, show which row ended up at which path.
 * Row ids captured before the move are what tie a row to its original file.
 */
#include <gtest/gtest.h>

#include <map>

#include "services/history_service.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "services/rename/index_mover.hpp"
#include "services/scanner_service.hpp"
#include "services/serial_service.hpp"
#include "support/project_fixture.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::rename {
namespace {

using tsvo::testing::write_file;

class IndexMoverTest : public tsvo::testing::ProjectFixture {
protected:
    void scan()
    {
        auto events = std::make_shared<ProjectEventLog>(connect());
        auto serials = std::make_shared<SerialService>(connect());
        ScannerService(connect(), std::make_shared<HistoryService>(connect(), serials), events,
                       std::make_shared<IntelligenceService>(connect(), events))
            .scan(project);
    }

    // Path -> "id content-digest-prefix first-seen name extension parent".
    std::map<std::string, std::string> rows()
    {
        return connect().connect(project, "asset.db", [](db::Connection& c) {
            std::map<std::string, std::string> result;
            for (const auto& row : c.query("SELECT relative_path, id, substr(coalesce(content_sha256, '-'), 1, 6), "
                                           "name, extension, parent_path FROM assets")) {
                result[row[0].as_string()] = row[1].as_string() + " " + row[2].as_string() + " " + row[3].as_string() +
                                             " " + row[4].as_string() + " [" + row[5].as_string() + "]";
            }
            return result;
        });
    }

    std::map<std::string, std::string> relationships()
    {
        return connect().connect(project, "asset.db", [](db::Connection& c) {
            std::map<std::string, std::string> result;
            for (const auto& row : c.query("SELECT relative_path, group_id FROM asset_relationships")) {
                result[row[0].as_string()] = row[1].as_string();
            }
            return result;
        });
    }

    // Renames on disk first and hashes the file at its new place, so the digest describes what now
    // sits at the target. The rename would silently replace an existing target, so callers have to
    // clear that place beforehand.
    IndexMove moved(const char* from, const char* to)
    {
        std::filesystem::create_directories((dir / to).parent_path());
        std::filesystem::rename(dir / from, dir / to);
        return {from, to, sha256_file(dir / to)};
    }
};

TEST_F(IndexMoverTest, RowsFollowSwapsChainsAndBackupsInOneGo)
{
    // Each file contains its own name, which gives all five different digests.
    for (const char* name : {"A.mov", "B.mov", "C.WAV", "T.mov", "gone.mov"}) {
        write_file(dir / name, name);
    }
    scan();
    std::filesystem::remove(dir / "gone.mov");   // its row stays, describing no file
    connect().connect(project, "asset.db", [](db::Connection& c) {
        c.execute("INSERT INTO asset_relationships VALUES ('g1', 'A.mov', 'x', 95, 'then'), "
                  "('g2', 'B.mov', 'x', 95, 'then'), ('g3', 'gone.mov', 'x', 95, 'then')");
    });
    const auto before = rows();
    auto id = [&](const char* path) { return before.at(path).substr(0, before.at(path).find(' ')); };

    // Files as an execution leaves them: A and B swapped, T backed up and
    // replaced by C, which also takes a new extension case.
    std::filesystem::rename(dir / "A.mov", dir / "swap");
    // A.mov has to be parked under another name by now, or this rename would overwrite it.
    const IndexMove b_to_a = moved("B.mov", "A.mov");
    std::filesystem::rename(dir / "swap", dir / "B.mov");
    // Built by hand because the file travelled through "swap", a path the index has never known.
    const IndexMove a_to_b{"A.mov", "B.mov", sha256_file(dir / "B.mov")};
    const IndexMove backup = moved("T.mov", ".tsvo/overwrite-recovery/OP/T.mov");
    moved("C.WAV", "sub/gone.mov");   // through another folder, as staging would
    const IndexMove into_stale = moved("sub/gone.mov", "gone.mov");

    connect().connect(project, "asset.db", [&](db::Connection& c) {
        // The source given for the stale place is C.WAV, the path the index holds, and not the
        // intermediate sub/gone.mov.
        move_index_rows(c, dir.path(), {backup}, {a_to_b, b_to_a, {"C.WAV", "gone.mov", into_stale.sha256}},
                        "now");
    });
    const auto after = rows();
    // Five rows were scanned and the stale gone.mov row gives way to the one arriving from C.WAV,
    // which leaves four.
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(after.at("B.mov").substr(0, after.at("B.mov").find(' ')), id("A.mov"));
    EXPECT_EQ(after.at("A.mov").substr(0, after.at("A.mov").find(' ')), id("B.mov"));
    EXPECT_EQ(after.at("gone.mov"), id("C.WAV") + " " + into_stale.sha256.substr(0, 6) + " gone.mov .mov []");
    EXPECT_EQ(after.at(".tsvo/overwrite-recovery/OP/T.mov"),
              id("T.mov") + " " + backup.sha256.substr(0, 6) + " T.mov .mov [.tsvo/overwrite-recovery/OP]");
    // Groups g1 and g2 travel with their files through the swap, while g3 goes away with the stale
    // row instead of passing to the newcomer.
    EXPECT_EQ(relationships(), (std::map<std::string, std::string>{{"A.mov", "g2"}, {"B.mov", "g1"}}));
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM assets WHERE last_seen_at = 'now'"), 4);
}

} // namespace
} // namespace tsvo::rename

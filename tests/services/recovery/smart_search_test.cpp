/*
 * Runs the smart recovery mode, which looks for assets that are indexed in asset.db but gone from
 * the project. The tests write index rows directly, put files with matching names into a source
 * folder and run discover over it. A digest in the index decides between files of the same name,
 * and without one the name alone is enough, at lower scores. An asset that is not found still
 * becomes a candidate, marked as a missing source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "services/recovery/discovery_fixture.hpp"
#include "support/warning_recorder.hpp"
#include "utilities/sha256.hpp"

namespace tsvo::testing {
namespace {

namespace fs = std::filesystem;

class SmartSearch : public DiscoveryFixture {
protected:
    // Leaves the extension and parent path empty, so the folders expected later can only come from
    // relative_path. Without a digest, an asset can be matched by name but not confirmed.
    void index(const std::string& relative_path, const std::string& name, std::int64_t size,
               const std::optional<std::string>& sha256)
    {
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, "
                      "created_ns, content_sha256, first_seen_at, last_seen_at, scan_generation) "
                      "VALUES (?, ?, '', '', ?, 0, 0, ?, 'now', 'now', 'g1')",
                      {relative_path, name, static_cast<long long>(size), sha256});
        });
    }
};

std::string digest_of(const std::string& content)
{
    Sha256 digest;
    digest.update(content.data(), content.size());
    return digest.finish();
}

TEST_F(SmartSearch, MissingAssetsAreFoundByNameAndConfirmedByDigest)
{
    // In the project: one asset still present.
    write_file(project.root / "Footage" / "Here.mov", "present");
    // Still in place, so it must not appear among the candidates.
    index("Footage/Here.mov", "Here.mov", 7, digest_of("present"));
    // Missing assets.
    index("Footage/Day 1/A001.mov", "A001.mov", 5, digest_of("alpha"));
    // A file of this name exists in the source, but its digest differs, so the asset has to stay
    // missing.
    index("Audio/B.wav", "B.wav", 4, digest_of("beta"));
    index("Stills/C.jpg", "C.jpg", 3, std::nullopt);
    // Indexed with 9 bytes, while the files found have 5 and 6. Without a digest the first is
    // taken anyway, and the candidate reports the 5 bytes of the file found.
    index("D.png", "D.png", 9, std::nullopt);
    // Rows that could never be restored safely.
    index("../escape.mov", "escape.mov", 1, std::nullopt);
    // An absolute path; joined to a destination, it would replace the destination altogether.
    index("/abs/abs.mov", "abs.mov", 1, std::nullopt);
    index(".tsvo/inside.mov", "inside.mov", 1, std::nullopt);

    const fs::path source = media / "backup";
    // Its folder sorts before y, so a search that took the first match without comparing digests
    // could pick this file.
    write_file(source / "x" / "a001.MOV", "not alpha"); // same name, other content
    write_file(source / "y" / "A001.mov", "alpha");
    write_file(source / "B.wav", "other");             // digest differs
    write_file(source / "rename-staging" / "C.jpg", "c"); // never walked
    write_file(source / "._hidden" / "C.jpg", "c");
    write_file(source / "p" / "D.png", "first");
    write_file(source / "q" / "D.png", "second");
    // These three match the rows that are passed over. They are walked and add their 3 bytes to
    // the scanned total, but give no candidate.
    write_file(source / "escape.mov", "e");
    write_file(source / "abs.mov", "e");
    write_file(source / "inside.mov", "e");
    // Following this link would count the 5 bytes of A001.mov a second time.
    fs::create_symlink(source / "y", source / "z-link");

    std::vector<QString> progress;
    RecoveryCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString& text) {
        progress.push_back(QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(text));
    };
    // Has to exist before discover runs, or the warnings would not be recorded.
    const testing::AttachedWarningRecorder log;
    const RecoveryScanResult result = discover(source, QStringLiteral("Smart"), std::nullopt, callbacks);

    const std::string passed_over =
        "Smart recovery passed over an indexed asset whose path is not a plain project path: ";
    EXPECT_EQ(log.recorder->warnings(), (std::vector<std::string>{passed_over + "../escape.mov",
                                                            passed_over + "/abs/abs.mov",
                                                            passed_over + ".tsvo/inside.mov"}));

    struct Expected {
        const char* hierarchy;
        const char* folder;
        std::string source_path;
        std::int64_t size;
        const char* status;
        const char* quality;
        std::int64_t probability, health, integrity;
    };
    // A digest match scores 100 for probability and integrity, a match by name alone 94 and 90.
    // Missing assets have no source path and keep their indexed size. The order is that of the
    // index rows, not of the paths.
    const std::vector<Expected> expected = {
        {"Footage/Day 1/A001.mov", "Footage/Day 1", (source / "y" / "A001.mov").string(), 5, "Recoverable",
         "Excellent", 100, 98, 100},
        {"Audio/B.wav", "Audio", "", 4, "Missing Source", "Unavailable", 25, 0, 0},
        {"Stills/C.jpg", "Stills", "", 3, "Missing Source", "Unavailable", 25, 0, 0},
        {"D.png", ".", (source / "p" / "D.png").string(), 5, "Recoverable", "Excellent", 94, 98, 90},
    };
    // Stops the test on a different count, since the loop indexes both lists.
    ASSERT_EQ(result.candidates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const RecoveryCandidate& c = result.candidates[i];
        SCOPED_TRACE(e.hierarchy);
        EXPECT_EQ(c.hierarchy_relative, e.hierarchy);
        EXPECT_EQ(c.original_folder, e.folder);
        EXPECT_EQ(c.original_name, fs::path(e.hierarchy).filename().string().c_str());
        EXPECT_EQ(c.recovered_name, c.original_name);
        EXPECT_EQ(c.source_path.toStdString(), e.source_path);
        EXPECT_EQ(c.size, e.size);
        EXPECT_EQ(c.status, e.status);
        EXPECT_EQ(c.quality, e.quality);
        EXPECT_EQ(c.probability, e.probability);
        EXPECT_EQ(c.health_score, e.health);
        EXPECT_EQ(c.integrity_score, e.integrity);
        EXPECT_EQ(c.mode, "smart");
        EXPECT_EQ(c.deleted_at, std::nullopt);
        EXPECT_EQ(c.offset, std::nullopt);
    }
    // Every file walked counts, rename-staging and "._" folders aside.
    EXPECT_EQ(result.scanned_bytes, 9 + 5 + 5 + 5 + 6 + 3);
    // The total of 4 leaves out the asset still present and the three rows passed over. Assets
    // that are not found are reported too.
    EXPECT_EQ(progress, (std::vector<QString>{"1/4 Footage/Day 1/A001.mov", "2/4 Audio/B.wav", "3/4 Stills/C.jpg",
                                              "4/4 D.png"}));
}

// The image holds the text A.mov, but smart mode searches folders for names and does not look into
// a file. Nothing is scanned, and the size comes from the index.
TEST_F(SmartSearch, OnAFileSourceEveryMissingAssetIsMissingSource)
{
    index("A.mov", "A.mov", 12, std::nullopt);
    const fs::path image = media / "card.img";
    write_file(image, "A.mov");

    const RecoveryScanResult result = discover(image, QStringLiteral("smart"));

    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].status, "Missing Source");
    EXPECT_EQ(result.candidates[0].size, 12);
    EXPECT_EQ(result.scanned_bytes, 0);
}

} // namespace
} // namespace tsvo::testing

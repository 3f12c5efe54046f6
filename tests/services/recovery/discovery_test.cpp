/*
 * Runs discovery over small made-up images, folders and a device node, and checks the returned
 * result, the scan row, the stored candidates and the logged event against each other. The cases
 * cover a full carve, refusals and media failures, cancelling, a database failure while storing,
 * the candidate limit and the filter. Exact byte counts matter throughout, because the expected
 * lengths and totals follow from where each item is placed in its image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors.hpp"
#include "services/recovery/recovery_run.hpp"
#include "services/recovery/discovery_fixture.hpp"

namespace tsvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::uint64_t MIB = 1024 * 1024;
// 20971520 bytes, two and a half of the 8 MiB blocks, so a full scan crosses two boundaries and
// ends in a short block.
constexpr std::uint64_t IMAGE_SIZE = 20 * MIB;

// Head and footer are kept apart so that an image can also hold a head that is never closed.
const std::string JPEG_HEAD("\xFF\xD8\xFF\xE0", 4);
const std::string JPEG_FOOT("\xFF\xD9", 2);

// The result is body + 6 bytes long: jpeg(100) is carved as 106 bytes. The filler cannot be
// mistaken for a footer.
std::string jpeg(std::size_t body)
{
    return JPEG_HEAD + std::string(body, 'j') + JPEG_FOOT;
}

// Every kind of item the image below holds, at the offset it holds it.
std::vector<std::pair<std::uint64_t, std::string>> mixed_image()
{
    // Lengths follow from the bytes placed. The PNG runs from 4 bytes before the boundary to the
    // end of its 8-byte trailer, 4 + 100 + 8 = 112. The MOV is a 20-byte box plus a 16-byte one,
    // 36. The ZIP has 200 bytes before its end record, which is 22 bytes long with its zero tail
    // taken from the hole, so 222. The DPX length is the 2048 stored at offset 16 of its header.
    return {
        {0x1f400, jpeg(100)},
        // A PNG whose header straddles the first block boundary.
        {8 * MIB - 4, std::string("\x89PNG\r\n\x1A\n", 8)},
        {8 * MIB + 100, std::string("IEND\xAE\x42\x60\x82", 8)},
        {1 * MIB, "SDPX" + std::string(12, '\0') + be32(2048)},
        {1 * MIB + 8192, "XPDS" + std::string(12, '\0') + le32(1000)},   // too small: no file
        {2 * MIB, be32(20) + "ftypqt  " + be32(0) + "qt  " + be32(16) + "mdat" + std::string(8, 'm')},
        {3 * MIB, "RIFF" + le32(100) + "AVI "},                          // not WAVE: no file
        {4 * MIB, std::string("PK\x03\x04", 4) + std::string(196, 'z') + std::string("PK\x05\x06", 4)},
        {IMAGE_SIZE - 1000, JPEG_HEAD},                                   // no footer: partial
    };
}

TEST_F(DiscoveryFixture, ImageItemsBecomeCandidatesNamedAfterTheirOffsets)
{
    const fs::path image = media / "card.img";
    write_image(image, IMAGE_SIZE, mixed_image());

    // The spaces and the capital are deliberate: the mode must come back as "deep" in the result
    // and in each candidate.
    const RecoveryScanResult result = discover(image, QStringLiteral(" Deep "));

    struct Expected {
        std::int64_t offset;
        std::int64_t length;
        const char* name;
        const char* hierarchy;
        const char* extension;
        const char* file_type;
        const char* status;
        const char* quality;
        std::int64_t probability, health, integrity;
    };
    // In offset order. Names carry the offset as twelve lower-case hex digits, so 20 MiB - 1000
    // becomes 0000013ffc18. The last item has no footer and therefore runs to the end of the
    // image, 1000 bytes, with lower scores.
    const std::vector<Expected> expected = {
        {0x1f400, 106, "Recovered_00000001f400.jpg", "Recovered/JPG/Recovered_00000001f400.jpg", ".jpg", "Image",
         "Carved", "Excellent", 92, 95, 100},
        {1 * MIB, 2048, "Recovered_000000100000.dpx", "Recovered/DPX/Recovered_000000100000.dpx", ".dpx", "Image",
         "Carved", "Excellent", 94, 96, 100},
        {2 * MIB, 36, "Recovered_000000200000.mov", "Recovered/MOV/Recovered_000000200000.mov", ".mov", "Video",
         "Carved", "Excellent", 94, 96, 100},
        {4 * MIB, 222, "Recovered_000000400000.zip", "Recovered/ZIP/Recovered_000000400000.zip", ".zip", "Other",
         "Carved", "Excellent", 92, 95, 100},
        {8 * MIB - 4, 112, "Recovered_0000007ffffc.png", "Recovered/PNG/Recovered_0000007ffffc.png", ".png",
         "Image", "Carved", "Excellent", 92, 95, 100},
        {IMAGE_SIZE - 1000, 1000, "Recovered_0000013ffc18.jpg", "Recovered/JPG/Recovered_0000013ffc18.jpg", ".jpg",
         "Image", "Partial", "Partial", 55, 50, 45},
    };

    std::vector<RecoveryCandidate> found = result.candidates;
    // Sorted here so that the check does not depend on the order in which items are reported. Each
    // offset is dereferenced, so every candidate must have one.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return *a.offset < *b.offset; });
    // Has to stop the test on a mismatch, since the loop below indexes found by the size of
    // expected.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const RecoveryCandidate& c = found[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.offset, e.offset);
        EXPECT_EQ(c.length, e.length);
        EXPECT_EQ(c.size, e.length);
        EXPECT_EQ(c.original_name, e.name);
        EXPECT_EQ(c.recovered_name, e.name);
        EXPECT_EQ(c.original_folder, "Signature Scan");
        EXPECT_EQ(c.hierarchy_relative, e.hierarchy);
        EXPECT_EQ(c.extension, e.extension);
        EXPECT_EQ(c.file_type, e.file_type);
        EXPECT_EQ(c.status, e.status);
        EXPECT_EQ(c.quality, e.quality);
        EXPECT_EQ(c.probability, e.probability);
        EXPECT_EQ(c.health_score, e.health);
        EXPECT_EQ(c.integrity_score, e.integrity);
        EXPECT_EQ(c.mode, "deep");
        EXPECT_EQ(c.source_path.toStdString(), image.string());
        EXPECT_EQ(c.deleted_at, std::nullopt);
        EXPECT_EQ(c.scan_id, result.scan_id);
        struct stat status {};
        ASSERT_EQ(::stat(image.c_str(), &status), 0);
        // The device number is read from the image itself, as it differs between machines.
        EXPECT_EQ(c.source_drive.toStdString(), "/ [device " + std::to_string(status.st_dev) + "]");
    }

    EXPECT_EQ(result.mode, "deep");
    EXPECT_EQ(result.source, image);
    EXPECT_EQ(result.scanned_bytes, static_cast<std::int64_t>(IMAGE_SIZE));
    EXPECT_GE(result.duration_seconds, 0.0);
    // 20971520 is the full 20 MiB; the two malformed headers add nothing to the count of 6.
    EXPECT_EQ(scans(), "completed|20971520|6|\n");

    // Stored as found, handed back by folder and name.
    std::vector<RecoveryCandidate> by_name = result.candidates;
    // Sorting by name alone is enough because all six share the folder "Signature Scan".
    std::sort(by_name.begin(), by_name.end(),
              [](const auto& a, const auto& b) { return a.original_name < b.original_name; });
    EXPECT_EQ(service.candidates(project, result.scan_id), by_name);

    const std::optional<ProjectEvent> completed = event(QStringLiteral("Read-only recovery discovery completed"));
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->level, "INFO");
    EXPECT_EQ(completed->module, recovery::EVENT_MODULE);
    EXPECT_EQ(completed->context, (JsonObject{{"scan_id", result.scan_id.toStdString()},
                                               {"mode", "deep"},
                                               {"source", image.string()},
                                               {"candidates", 6},
                                               {"scanned_bytes", IMAGE_SIZE}}));
}

TEST_F(DiscoveryFixture, RefusalsAndMediaFailuresAreReportedWithTheirRows)
{
    const fs::path empty = media / "empty.img";
    write_image(empty, 0, {});
    const fs::path image = media / "card.img";
    write_image(image, MIB, {{0, jpeg(10)}});

    // Compares the whole message. Only FileVexoError is caught, so an exception of an unrelated
    // type escapes and fails the test.
    const auto refused = [](std::function<void()> scan, const std::string& message) {
        try {
            scan();
            ADD_FAILURE() << "no failure, expected: " << message;
        } catch (const FileVexoError& error) {
            EXPECT_EQ(error.message().toStdString(), message);
        }
    };
    const std::string no_size =
        "The selected media did not report a readable byte size. Choose a disk image or a raw disk device.";
    const std::string denied =
        "The system denied read-only access to this disk. Run the scan as a user allowed to read the device (for "
        "example a member of the disk group) and retry.";

    // Refused before anything is stored.
    refused([&] { discover(image, QStringLiteral("fast")); }, "Recovery mode must be Quick, Deep, Smart, or Global.");
    refused([&] { discover(media / "gone.img", QStringLiteral("quick")); },
            "The selected recovery source is unavailable.");
    // An unknown mode and a missing source are both rejected before a scan row exists.
    EXPECT_EQ(scans(), "");

    // Failures of the media leave a failed scan with the message.
    refused([&] { discover(empty, QStringLiteral("quick")); }, no_size);
    // The same empty file now fails with the tool's message, which shows that a file of zero
    // length also makes the engine ask the device service.
    backend->size_failure = "The disk tool exited with status 1.";
    refused([&] { discover(empty, QStringLiteral("quick")); }, "The disk tool exited with status 1.");
    // Must be cleared first, or the next scan would report the tool's failure again instead of the
    // missing size.
    backend->size_failure.reset();
    refused([&] { discover("/dev/null", QStringLiteral("quick")); }, no_size);
    // Raises the permission error itself, so the outcome does not depend on which user runs the
    // tests. Only discover_with accepts an opener.
    const recovery::SourceOpener refuse = [](const fs::path& path) -> std::unique_ptr<PositionalSource> {
        throw OsError::from_errno(EACCES, path.string());
    };
    refused([&] { discover_with(image, QStringLiteral("quick"), CarveLimits{}, refuse); }, denied);
    // Four rows for the four media failures, in the order they ran; the two refusals above left
    // none.
    EXPECT_EQ(scans(), "failed|0|0|" + no_size + "\nfailed|0|0|The disk tool exited with status 1.\nfailed|0|0|"
                           + no_size + "\nfailed|0|0|" + denied + "\n");
    EXPECT_EQ(stored_candidate_count(), 0);

    // A device reports no size of its own; the device service gives it.
    backend->size = 4096;
    // Reading /dev/null ends at once, yet the scan completes and reports the 4096 bytes the
    // backend claimed.
    const RecoveryScanResult device = discover("/dev/null", QStringLiteral("global"));
    EXPECT_EQ(device.scanned_bytes, 4096);
    EXPECT_TRUE(device.candidates.empty());
    EXPECT_EQ(backend->asked.back(), fs::path("/dev/null"));
}

TEST_F(DiscoveryFixture, CancelLeavesACancelledScanWithoutCandidates)
{
    const fs::path image = media / "card.img";
    // Three blocks, with the item in the first. The cancel comes at the second block, so an empty
    // candidate table shows that earlier finds are not kept.
    write_image(image, 3 * 8 * MIB, {{0x1f400, jpeg(10)}});
    const fs::path trash = media / "volume" / ".Trashes";
    write_file(trash / "a.mov", "a");
    write_file(trash / "b.mov", "b");
    write_file(trash / "c.mov", "c");

    struct Case {
        const char* name;
        fs::path source;
        QString mode;
        int checkpoints_before_cancel;
    };
    for (const Case& c : {Case{"carving, at the second block", image, QStringLiteral("quick"), 1},
                          Case{"trash walk, at the third file", trash, QStringLiteral("quick"), 2}}) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        RecoveryCallbacks callbacks;
        // Each checkpoint asks twice: before and after the pause wait.
        callbacks.cancel = [&] { return ++asked > 2 * c.checkpoints_before_cancel; };
        try {
            discover(c.source, c.mode, std::nullopt, callbacks);
            ADD_FAILURE() << "not cancelled";
        } catch (const OperationCancelled& cancelled) {
            EXPECT_EQ(cancelled.message(), "Recovery cancelled by operator.");
        }
    }
    // Scanned bytes stay 0 even though the carving case got past its first block.
    const std::string cancelled = "cancelled|0|0|Recovery cancelled by operator.\n";
    EXPECT_EQ(scans(), cancelled + cancelled);
    EXPECT_EQ(stored_candidate_count(), 0);
}

TEST_F(DiscoveryFixture, AFailureWhileStoringKeepsNoCandidates)
{
    const fs::path image = media / "card.img";
    write_image(image, 2 * MIB, {{0x1f400, jpeg(10)}, {MIB, jpeg(20)}});
    // The trigger must be in place before the scan. It rejects the first candidate insert, after
    // carving has finished, so the failure falls in the storing step.
    connect().connect(project, "recovery.db", [](db::Connection& c) {
        c.execute_script("CREATE TRIGGER injected_failure BEFORE INSERT ON recovery_candidates "
                         "BEGIN SELECT RAISE(FAIL, 'injected'); END");
    });

    EXPECT_THAT([&] { discover(image, QStringLiteral("quick")); },
                ::testing::ThrowsMessage<std::exception>(HasSubstr("injected")));
    const std::string row = scans();
    // 2097152 is the whole 2 MiB image: the bytes read are still recorded, while the candidate
    // count is 0. Only the start is compared because the rest is database error text.
    EXPECT_THAT(row, ::testing::StartsWith("failed|2097152|0|"));
    EXPECT_THAT(row, HasSubstr("injected"));
    EXPECT_EQ(stored_candidate_count(), 0);
    EXPECT_FALSE(event(QStringLiteral("Read-only recovery discovery completed")));
}

TEST_F(DiscoveryFixture, TheCandidateLimitEndsTheScanCompletedWithAWarning)
{
    const fs::path image = media / "card.img";
    // Three items lie in the first block and one in the second, so a limit of 2 is reached with
    // finds left over in both.
    write_image(image, IMAGE_SIZE, {{0x1000, jpeg(10)}, {0x2000, jpeg(10)}, {0x3000, jpeg(10)}, {9 * MIB, jpeg(10)}});

    const RecoveryScanResult result = discover_with(image, QStringLiteral("quick"), CarveLimits{.max_items = 2});

    EXPECT_EQ(result.candidates.size(), 2u);
    // The block in which the limit was reached counts in full, 8388608 bytes, and the item at 9
    // MiB is never reached.
    EXPECT_EQ(result.scanned_bytes, static_cast<std::int64_t>(8 * MIB));
    EXPECT_EQ(scans(), "completed|8388608|2|\n");
    const std::optional<ProjectEvent> warning =
        event(QStringLiteral("Recovery discovery stopped at the candidate limit"));
    // Stops the test here if the event is absent, since the lines below dereference it.
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, "WARNING");
    EXPECT_EQ(warning->module, recovery::EVENT_MODULE);
    EXPECT_EQ(warning->context,
              (JsonObject{{"scan_id", result.scan_id.toStdString()}, {"limit", 2}, {"scanned_bytes", 8 * MIB}}));
}

TEST_F(DiscoveryFixture, OnlyCandidatesThatPassTheFilterAreKeptAndTheFilterIsStored)
{
    const fs::path image = media / "card.img";
    write_image(image, IMAGE_SIZE, mixed_image());

    RecoveryFilter filter;
    // Spaces, capitals and the missing dot must still match the stored extension ".jpg".
    filter.extension = QStringLiteral(" JPG ");
    // Equal to the length of the first JPEG, so the bound has to be inclusive for it to be kept;
    // the partial one has 1000 bytes.
    filter.minimum_size = 106;
    const RecoveryScanResult result = discover(image, QStringLiteral("quick"), filter);

    ASSERT_EQ(result.candidates.size(), 2u);
    EXPECT_EQ(hierarchies(result.candidates), (std::vector<std::string>{"Recovered/JPG/Recovered_00000001f400.jpg",
                                                                        "Recovered/JPG/Recovered_0000013ffc18.jpg"}));
    // The whole image is still read; the count is taken after filtering, 2 of the 6 items.
    EXPECT_EQ(scans(), "completed|20971520|2|\n");
    EXPECT_EQ(stored_candidate_count(), 2);
    // The filter is stored as the caller gave it, with " JPG " untrimmed and unset fields written
    // as null. The text is compared exactly, so the key order matters too.
    EXPECT_EQ(text("recovery.db", "SELECT filters_json FROM recovery_scans"),
              "{\"date_from\":null,\"date_to\":null,\"drive\":null,\"extension\":\" JPG \",\"file_type\":null,"
              "\"folder\":null,\"maximum_size\":null,\"minimum_size\":106,\"project\":null,\"status\":null}\n");
}

} // namespace
} // namespace tsvo::testing

/*
 * Checks how media files are recognised and how the results are kept for a project. Byte builders
 * make small WAVE and PNG headers, which the probe tests write to a temporary directory and pass
 * to analyze_path; only the extracted facts are compared. The project tests write files and
 * matching rows in asset.db, run the analysis, and then inspect asset_intelligence, the returned
 * results and the event log. File and row have to agree before an analysis, because a later run
 * decides from size and modification time what has changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "services/image_sequence.hpp"
#include "services/intelligence_service.hpp"
#include "services/project_event_log.hpp"
#include "support/project_fixture.hpp"

namespace tsvo {
namespace {

using nlohmann::ordered_json;
using tsvo::testing::write_file;

// Little byte builders for hand-made WAVE and PNG headers.
std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
// The low half goes first: 0x00010002 becomes the bytes 02 00 01 00.
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// PNG stores its integers with the highest byte first, the reverse of WAVE, hence a separate
// helper.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// A RIFF chunk, padded to an even length as the format requires.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared_size)
{
    // The declared size is independent of the body, so a test can claim hours of audio without
    // writing any. Padding follows the real body: three bytes give 8 + 3 + 1 = 12 bytes in the
    // file.
    return id + le32(declared_size) + body + (body.size() % 2 == 1 ? std::string(1, '\0') : std::string());
}
// The usual case, in which the header tells the true body length; the padding byte is not counted
// in it.
std::string chunk(const std::string& id, const std::string& body)
{
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

std::string fmt_body(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
{
    // Bits are rounded up to whole bytes per sample: 12 bits take (12 + 7) / 8 = 2 bytes, so a
    // mono frame is 2 bytes and a stereo one 4.
    const std::uint32_t block = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

// A WAVE_FORMAT_EXTENSIBLE format chunk whose sub-format GUID starts with `sub_format`.
std::string extensible_fmt_body(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                                std::uint32_t sub_format)
{
    // The tag 0xFFFE sends the reader to the sub-format for the real encoding. The extension after
    // the first 16 bytes is 2 + 4 + 16 = 22 bytes, the length written first. The GUID tail
    // contains zero bytes, so its length must be passed explicitly.
    return fmt_body(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) + le32(3) + le16(sub_format)
           + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

std::string wave(const std::string& chunks)
{
    // The RIFF size covers the WAVE word and the bytes really present, not the lengths that the
    // chunks declare.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// `count` small odd-sized chunks, each padded.
std::string many_chunks(int count)
{
    std::string chunks;
    for (int i = 0; i < count; ++i) {
        // A one-byte body takes 8 + 1 + 1 = 10 bytes, so a reader that forgets the padding loses
        // its place at the first chunk.
        chunks += chunk("LIST", "x");
    }
    return chunks;
}

const std::string PNG_SIGNATURE("\x89PNG\r\n\x1A\n", 8);

std::string png(std::uint32_t width, std::uint32_t height)
{
    // Signature, length, type, width and height fill exactly 24 bytes, the minimum the media type
    // test relies on. The checksum is left at zero, so the probe is expected not to verify it.
    return PNG_SIGNATURE + be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)
           + be32(0);
}

// Recognition and header probes need files but no project.
class IntelligenceProbeTest : public ::testing::Test {
protected:
    // The technical keys analyze_path reports for a file with this name and content.
    ordered_json technical(const std::string& name, const std::string& content)
    {
        write_file(dir / name, content);
        return technical_of(dir / name);
    }

    // The technical keys analyze_path reports for a file.
    ordered_json technical_of(const std::filesystem::path& file)
    {
        // Only keys that are present get copied. Comparing the whole object therefore also proves
        // that a fact is absent, which a check of single keys would miss.
        const ordered_json metadata = service.analyze_path(file).metadata.value();
        ordered_json facts = ordered_json::object();
        for (const char* key : {"media_type", "audio_channels", "sample_rate", "sample_width_bits", "duration_seconds",
                                "width", "height", "container"}) {
            if (metadata.contains(key)) {
                facts[key] = metadata[key];
            }
        }
        return facts;
    }

    // The order of these members matters: the service is built from the factory, so the factory
    // has to come first.
    tsvo::testing::TempDir dir;
    db::ConnectionFactory factory;
    IntelligenceService service{factory, std::make_shared<ProjectEventLog>(factory)};
};

// Adds to the project fixture what an earlier scan would have left behind: files on disk with rows
// in the assets table. Tests can then change file and row separately.
class IntelligenceServiceTest : public tsvo::testing::ProjectFixture {
protected:
    // Writes a file under the project and indexes it as a present asset with
    // its real size and modification time.
    void add_asset(const std::string& relative, const std::string& content, bool present = true)
    {
        const auto file = project.root / relative;
        write_file(file, content);
        struct stat status {};
        // A fatal assertion ends only this helper, not the calling test, which goes on without the
        // row.
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        // Widened to 64 bits before multiplying, and kept as an integer throughout, since a double
        // cannot hold present-day nanosecond times exactly.
        const std::int64_t mtime =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        // Audio/b.wav is split into the name b.wav and the parent Audio. Without a slash the whole
        // path is the name and the parent stays empty.
        const auto slash = relative.rfind('/');
        // The extension column is left empty, yet the tests expect facts such as the MOV
        // container, so the analysis has to take the extension from the path.
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, created_ns, "
                      "first_seen_at, last_seen_at, scan_generation, is_present) "
                      "VALUES (?, ?, '', ?, ?, ?, 0, 'now', 'now', 'g1', ?)",
                      {relative, slash == std::string::npos ? relative : relative.substr(slash + 1),
                       slash == std::string::npos ? std::string() : relative.substr(0, slash),
                       static_cast<std::int64_t>(status.st_size), mtime, present});
        });
    }

    // Sets a file's modification time, in nanoseconds, and updates its asset row to match.
    void touch(const std::string& relative, std::int64_t mtime_ns)
    {
        // The access time is left alone. Division and remainder split the time:
        // 1700000000123456789 becomes 1700000000 seconds and 123456789 nanoseconds.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {mtime_ns / 1'000'000'000, mtime_ns % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (project.root / relative).c_str(), times, 0), 0);
        // The index must be updated with the file, otherwise the analysis would be given two
        // different times for one asset.
        execute("UPDATE assets SET modified_ns = ? WHERE relative_path = ?", {mtime_ns, relative});
    }

    void execute(const std::string& sql, const db::Params& params = {})
    {
        connect().connect(project, "asset.db", [&](db::Connection& c) { c.execute(sql, params); });
    }

    std::string stored_metadata(const std::string& relative) const
    {
        // The row is dereferenced without a check, so call this only for an asset that has already
        // been analysed.
        return connect().connect(project, "asset.db", [&](db::Connection& c) {
            return (*c.query_one("SELECT metadata_json FROM asset_intelligence WHERE relative_path = ?", {relative}))[0]
                .as_string();
        });
    }

    // Keeps the order of the results, because several tests compare the order as well as the
    // members.
    static std::vector<QString> paths(const std::vector<AssetIntelligence>& results)
    {
        std::vector<QString> out;
        for (const auto& result : results) {
            out.push_back(result.relative_path);
        }
        return out;
    }

    // Declared before the service, which receives the same log; the tests read back through it
    // what the service recorded.
    std::shared_ptr<const ProjectEventLog> events = std::make_shared<ProjectEventLog>(connect());
    IntelligenceService service{connect(), events};
};

TEST_F(IntelligenceProbeTest, ClassificationScoresExtensionHintsAndNameWords)
{
    const QString fallback = "unrecognized extension; safe reference fallback";
    // In this table an extension alone scores 64, with a path hint 92, with a filename word 86 and
    // with both 99. A hint or filename word without the extension scores 45, and no match at all
    // gives Reference at 35. In the two absolute Sound paths, Sound is the fifth component from
    // the end in one and counts, but the sixth in the other and does not.
    const struct {
        const char* path;
        Classification expected;
    } cases[] = {
        // Camera, Delivery and Proxy tie on .mov; the table order decides.
        {"/p/shoot/day1/clip.mov", {"Camera", 64, {"extension .mov"}}},
        {"/p/Proxies/interview_proxy.mov", {"Proxy", 99, {"extension .mov", "path hint proxy", "proxy filename"}}},
        // "graphic" followed by "s" is no hint; Graphics and Reference tie at 64.
        {"/p/Graphics/logo.png", {"Graphics", 64, {"extension .png"}}},
        {"/p/misc/arri_notes.xyz", {"Camera", 45, {"camera filename"}}},
        {"/p/misc/notes.xyz", {"Reference", 35, {fallback}}},
        {"/p/misc/redemption.xyz", {"Reference", 35, {fallback}}},
        {"/p/a/A001_C003.R3D", {"Camera", 86, {"extension .r3d", "camera filename"}}},
        {"/p/x/fx6-take.xyz", {"Camera", 45, {"camera filename"}}},
        // Only the first matching hint of a category counts.
        {"/p/Color/LUT/show.cube", {"Color", 92, {"extension .cube", "path hint color"}}},
        {"/p/lutsforshow/grade.cube", {"Color", 92, {"extension .cube", "path hint grade"}}},
        {"/p/x/shot.v2.xyz", {"Reference", 35, {fallback}}},
        // Folders above a project root count while among the last five components.
        {"/vol/Sound/Project/day1/take.xyz", {"Audio", 45, {"path hint sound"}}},
        {"/Sound/vol/Project/a/b/take.xyz", {"Reference", 35, {fallback}}},
        {"relative/Sound Mix/take.xyz", {"Audio", 45, {"path hint sound"}}},
    };
    // None of these paths is created on disk, so classify has to work from the text of the path
    // alone.
    for (const auto& c : cases) {
        EXPECT_EQ(service.classify(c.path), c.expected) << c.path;
    }
}

TEST(ImageSequenceTest, ShortestPrefixThenThreeToEightDigits)
{
    // The prefix grows only as far as it must: clip_123456789 has nine digits, so the first goes
    // to the prefix and eight remain as the frame. Padding is the number of digits, which keeps
    // the leading zeros that the frame number loses. The null cases have too few digits, no
    // extension after the digits, or digits that do not stand right before the last extension.
    const struct {
        const char* name;
        ordered_json expected;
    } cases[] = {
        {"shot_0001234.exr", {{"extension", ".exr"}, {"frame", 1234}, {"padding", 7}, {"prefix", "shot_"}}},
        {"clip_123456789.dpx", {{"extension", ".dpx"}, {"frame", 23456789}, {"padding", 8}, {"prefix", "clip_1"}}},
        {"A001.0100.DPX", {{"extension", ".dpx"}, {"frame", 100}, {"padding", 4}, {"prefix", "A001."}}},
        {"shot_\u0661\u0662\u0663\u0664.exr", {{"extension", ".exr"}, {"frame", 1234}, {"padding", 4}, {"prefix", "shot_"}}},
        {"take12.wav", nullptr},
        {"frame.1234", nullptr},
        {"0001.tar.gz", nullptr},
    };
    for (const auto& c : cases) {
        const ordered_json facts = sequence_facts(QString::fromUtf8(c.name));
        // Key order is ignored here; only the facts themselves count.
        EXPECT_TRUE(json_equal_ignoring_key_order(facts, c.expected)) << c.name << ": " << facts.dump();
    }
}

TEST_F(IntelligenceProbeTest, WaveHeadersGiveAudioFactsOnlyForLinearPcm)
{
    // Two channels of 16 bits at 48000 Hz make 4 bytes a frame and 192000 bytes a second, so the
    // 1920 declared bytes used in many cases last 0.01 seconds.
    const std::string pcm16 = chunk("fmt ", fmt_body(1, 2, 48000, 16));
    // What remains when a header is refused: the extension still makes the file audio, but no
    // channel, rate or duration is reported.
    const ordered_json audio_only = {{"media_type", "audio"}};
    // Duration counts whole frames: in padded.bwf 8001 bytes at 2 bytes a frame are 4000 frames,
    // or 0.5 seconds at 8000 Hz. A rate of 0 gives a duration of 0 instead of a division. In
    // split-fmt.wav the format chunk starts at 12 + 8 + 65512 = 65532, four bytes before the 64
    // KiB mark. In the chunk limit cases, 62 fillers plus format and data make 64, and 63 fillers
    // make 65.
    const struct {
        const char* name;
        std::string content;
        ordered_json expected;
    } cases[] = {
        {"stereo.wav", wave(pcm16 + chunk("data", std::string(1920, '\0'))),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.01}}},
        // An odd-sized chunk is padded before "fmt "; 12 bits take two bytes;
        // the declared data length counts, not the bytes present.
        {"padded.bwf", wave(chunk("junk", "abc") + chunk("fmt ", fmt_body(1, 1, 8000, 12)) + chunk("data", "", 8001)),
         {{"media_type", "audio"}, {"audio_channels", 1}, {"sample_rate", 8000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.5}}},
        {"extensible.wav", wave(chunk("fmt ", extensible_fmt_body(6, 48000, 24, 1)) + chunk("data", "", 18 * 4800)),
         {{"media_type", "audio"}, {"audio_channels", 6}, {"sample_rate", 48000}, {"sample_width_bits", 24},
          {"duration_seconds", 0.1}}},
        {"norate.wav", wave(chunk("fmt ", fmt_body(1, 1, 0, 8)) + chunk("data", "", 10)),
         {{"media_type", "audio"}, {"audio_channels", 1}, {"sample_rate", 0}, {"sample_width_bits", 8},
          {"duration_seconds", 0.0}}},
        {"float.wav", wave(chunk("fmt ", fmt_body(3, 2, 48000, 32)) + chunk("data", std::string(8, '\0'))), audio_only},
        {"float-ext.wav", wave(chunk("fmt ", extensible_fmt_body(2, 48000, 32, 3)) + chunk("data", "", 8)), audio_only},
        {"short-ext.wav", wave(chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 16)) + chunk("data", "", 8)), audio_only},
        {"data-first.wav", wave(chunk("data", std::string(4, '\0')) + pcm16), audio_only},
        {"no-data.wav", wave(pcm16), audio_only},
        {"mono0.wav", wave(chunk("fmt ", fmt_body(1, 0, 48000, 16)) + chunk("data", "", 8)), audio_only},
        {"width0.wav", wave(chunk("fmt ", fmt_body(1, 2, 48000, 0)) + chunk("data", "", 8)), audio_only},
        // Broadcast WAVE: "fmt " after bext and odd-sized LIST/iXML chunks.
        {"bwf.wav",
         wave(chunk("bext", std::string(602, 'b')) + chunk("LIST", "INFOabc") + chunk("iXML", "<x/>\n")
              + pcm16 + chunk("data", "", 19200)),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.1}}},
        // "fmt " straddling the first 64 KiB, and wholly beyond them.
        {"split-fmt.wav", wave(chunk("JUNK", std::string(65512, '\0')) + pcm16 + chunk("data", "", 1920)),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.01}}},
        {"far-fmt.wav", wave(chunk("JUNK", std::string(70000, 'j')) + pcm16 + chunk("data", "", 1920)),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.01}}},
        // At most 64 chunks up to and including "data".
        {"64-chunks.wav", wave(many_chunks(62) + pcm16 + chunk("data", "", 1920)),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.01}}},
        {"65-chunks.wav", wave(many_chunks(63) + pcm16 + chunk("data", "", 1920)), audio_only},
        // Zeros where a chunk should start end the walk.
        {"zero-gap.wav", wave(std::string(16, '\0') + pcm16 + chunk("data", "", 1920)), audio_only},
        {"riff-only.wav", wave(""), audio_only},
        {"truncated.wav", wave(pcm16).substr(0, 30), audio_only},
        {"aiff.wav", "FORM" + le32(4) + "AIFF", audio_only},
    };
    for (const auto& c : cases) {
        const ordered_json facts = technical(c.name, c.content);
        EXPECT_TRUE(json_equal_ignoring_key_order(facts, c.expected)) << c.name << ": " << facts.dump();
    }
}

TEST_F(IntelligenceProbeTest, WaveHeaderFollowedByZerosIsProbedWithoutReadingTheZeros)
{
    // 1 GiB, sparse, so made at once: a WAVE header, then zeros, and at the
    // end, where a walk over the zeros eight bytes at a time would arrive,
    // a format and a data chunk that must not be found.
    constexpr off_t file_size = off_t{1} << 30;
    // On the grid such a walk steps on from offset 12 (every head below
    // ends on it too).
    constexpr off_t tail_at = file_size - 52;
    // The heads end at offsets 12, 28 and 44, all a multiple of 8 past offset 12. A walk in steps
    // of eight would therefore land exactly on the tail; change a head or the tail position and
    // the trap may no longer be hit.
    static_assert((tail_at - 12) % 8 == 0);
    // Describes mono 8-bit audio at 1000 Hz lasting one second, which no expected result contains,
    // so finding it would show up in the facts.
    const std::string tail = chunk("fmt ", fmt_body(1, 1, 1000, 8)) + chunk("data", "", 1000);
    const std::string pcm16 = chunk("fmt ", fmt_body(1, 2, 48000, 16));
    const ordered_json audio_only = {{"media_type", "audio"}};
    const struct {
        const char* name;
        std::string head;
        ordered_json expected;
    } cases[] = {
        // Pre-allocated, or damaged: nothing after "WAVE".
        {"preallocated.wav", wave(""), audio_only},
        {"damaged.wav", wave(chunk("LIST", "INFOlist")), audio_only},
        // A recording whose header was written first: read as usual.
        {"recording.wav", wave(pcm16 + chunk("data", "", 96000)),
         {{"media_type", "audio"}, {"audio_channels", 2}, {"sample_rate", 48000}, {"sample_width_bits", 16},
          {"duration_seconds", 0.5}}},
    };
    for (const auto& c : cases) {
        // Names the case in every failure below, including those of the fatal assertions, which
        // print no case name of their own.
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        write_file(file, c.head);
        // Opened without O_TRUNC, so the head just written survives while the file is extended.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file with zeros that need no disk blocks, and pwrite then places
        // the tail at its offset. The outcome is stored first, so the descriptor is closed before
        // an assertion can leave the test.
        const bool made = ::ftruncate(fd, file_size) == 0
                          && ::pwrite(fd, tail.data(), tail.size(), tail_at) == static_cast<ssize_t>(tail.size());
        ::close(fd);
        ASSERT_TRUE(made);

        const ordered_json facts = technical_of(file);
        EXPECT_TRUE(json_equal_ignoring_key_order(facts, c.expected)) << facts.dump();
        // Removed within the loop, so that at most one of these files exists when all goes well.
        std::filesystem::remove(file);
    }
}

TEST_F(IntelligenceProbeTest, MediaTypeFollowsTheExtensionAndThePngHeader)
{
    // A PNG needs a valid start to count as an image, whereas an empty EXR or MOV is judged by its
    // extension alone. The width 0xFFFFFFFF must come back as 4294967295, so it may not pass
    // through a signed 32-bit value. Extensions match in either case, and a leading dot, as in
    // .hidden, does not begin an extension.
    const struct {
        const char* name;
        std::string content;
        ordered_json expected;
    } cases[] = {
        {"frame.png", png(1920, 1080), {{"media_type", "image"}, {"width", 1920}, {"height", 1080}}},
        {"wide.PNG", png(0xFFFFFFFF, 1), {{"media_type", "image"}, {"width", 4294967295LL}, {"height", 1}}},
        // A PNG signature but fewer than 24 bytes, or a wrong signature: not an image.
        {"x.png", png(1, 1).substr(0, 16), {{"media_type", "document"}}},
        {"fake.png", std::string(24, 'x'), {{"media_type", "document"}}},
        {"plate.EXR", "", {{"media_type", "image"}}},
        {"clip.mov", "", {{"media_type", "video"}, {"container", "MOV"}}},
        {"clip.m2ts", "", {{"media_type", "video"}, {"container", "M2TS"}}},
        {"notes.txt", "", {{"media_type", "document"}}},
        {"README", "", {{"media_type", "unknown"}}},
        {".hidden", "", {{"media_type", "unknown"}}},
    };
    for (const auto& c : cases) {
        const ordered_json facts = technical(c.name, c.content);
        EXPECT_TRUE(json_equal_ignoring_key_order(facts, c.expected)) << c.name << ": " << facts.dump();
    }
}

TEST_F(IntelligenceProbeTest, AnalyzePathResolvesLinksAndFillsTheMetadata)
{
    // One byte a frame at 100 Hz: the 50 declared bytes last the 0.5 seconds expected below.
    write_file(dir / "Sound" / "take_0101.wav", wave(chunk("fmt ", fmt_body(1, 1, 100, 8)) + chunk("data", "", 50)));
    std::filesystem::create_symlink(dir / "Sound" / "take_0101.wav", dir / "alias.bin");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "Sound" / "take_0101.wav").c_str(), &status), 0);

    // The alias has an extension that says nothing about audio, and the path holds a dot
    // component. Path, category, hint and extension must all come from the link's target.
    const AssetIntelligence result = service.analyze_path(dir / "." / "alias.bin");
    EXPECT_EQ(result.relative_path, QString::fromStdString((dir / "Sound" / "take_0101.wav").string()));
    EXPECT_EQ(result.category, "Audio");
    EXPECT_EQ(result.confidence, 92);
    // The length of a UTC time with milliseconds, such as 2026-01-01T00:00:00.000Z.
    EXPECT_EQ(result.analyzed_at.size(), 24);
    const ordered_json& metadata = result.metadata.value();
    EXPECT_EQ(metadata["extension"], ".wav");
    EXPECT_EQ(metadata["size"], status.st_size);
    EXPECT_EQ(metadata["modified_ns"].get<std::int64_t>(),
              static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
    // The value called created_ns is the inode's change time, which also moves when a file's
    // metadata changes, and not a birth time.
    EXPECT_EQ(metadata["created_ns"].get<std::int64_t>(),
              static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec);
    EXPECT_EQ(metadata["evidence"], ordered_json::array({"extension .wav", "path hint sound"}));
    // take_0101 yields the number 101; the leading zero survives only in the padding.
    EXPECT_EQ(metadata["sequence"]["frame"], 101);
    EXPECT_EQ(metadata["duration_seconds"], 0.5);
    // An ordered_json keeps its insertion order, so walking through it shows the real order of the
    // keys and the check for sorting means something.
    std::vector<std::string> keys;
    for (const auto& [key, value] : metadata.items()) {
        keys.push_back(key);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // A path given by the caller replaces the resolved one in the result, though the file is still
    // read through the link.
    EXPECT_EQ(service.analyze_path(dir / "alias.bin", QString("Sound/x.wav")).relative_path, "Sound/x.wav");
    EXPECT_THROW(service.analyze_path(dir / "missing.wav"), OsError);
}

TEST_F(IntelligenceServiceTest, ProjectAnalysisStoresPresentAssetsAndSkipsVanishedOnes)
{
    // At 192000 bytes a second, the declared length is exactly one second.
    add_asset("Audio/b.wav", wave(chunk("fmt ", fmt_body(1, 2, 48000, 16)) + chunk("data", "", 192000)));
    add_asset("Camera/Caf\u00e9/Caf\u00e9_001.mov", "");
    add_asset("Camera/gone.mov", "");
    // The file exists, but its row is marked as not present, so it is neither analysed nor
    // counted.
    add_asset("Graphics/old.png", "", false);
    // Now the row says present while the file is gone, as when a file is deleted after the last
    // scan. The analysis must pass over it without failing.
    std::filesystem::remove(project.root / "Camera" / "gone.mov");

    std::vector<std::tuple<std::int64_t, std::int64_t, QString>> calls;
    const auto results = service.analyze_project(
        project, [&](std::int64_t i, std::int64_t n, const QString& path) { calls.emplace_back(i, n, path); });

    EXPECT_EQ(paths(results), (std::vector<QString>{"Audio/b.wav", "Camera/Caf\u00e9/Caf\u00e9_001.mov"}));
    // The total of 3 counts the present rows, including the vanished file. That file comes last in
    // path order and gets no call of its own, so progress stops at 2 of 3.
    EXPECT_EQ(calls, (std::vector<std::tuple<std::int64_t, std::int64_t, QString>>{
                         {1, 3, "Audio/b.wav"}, {2, 3, "Camera/Caf\u00e9/Caf\u00e9_001.mov"}}));
    EXPECT_EQ(results[0].metadata["duration_seconds"], 1.0);
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM asset_intelligence"), 2);
    const std::string stored = stored_metadata("Camera/Caf\u00e9/Caf\u00e9_001.mov");
    // Keys sorted, non-ASCII written as \u escapes.
    EXPECT_NE(stored.find(R"("container":"MOV","created_ns":)"), std::string::npos) << stored;
    // In a raw string the escape stays as six literal characters, which is what the database
    // should hold; in the ordinary literals above it becomes the letter itself.
    EXPECT_NE(stored.find(R"("prefix":"Caf\u00e9_")"), std::string::npos) << stored;
    // 0xC3 is the first UTF-8 byte of the accented letter, so its absence shows that the letter
    // was not also stored raw.
    EXPECT_EQ(stored.find('\xC3'), std::string::npos) << stored;
    // This compares order too. The list sorts by confidence before path while the analysis goes by
    // path, so new assets in this test must keep the two orders equal.
    EXPECT_EQ(service.list(project), results) << "the stored form reads back as analysed";

    const auto event = events->recent(project, 1).at(0);
    EXPECT_EQ(event.level, "INFO");
    EXPECT_EQ(event.module, "Asset Intelligence");
    EXPECT_EQ(event.message, "Incremental film asset analysis completed");
    EXPECT_EQ(event.context, (JsonObject{{"analyzed", 2}, {"indexed", 3}}));
}

TEST_F(IntelligenceServiceTest, RerunsAnalyseOnlyChangedAssetsAndAlwaysRecordTheirEvent)
{
    add_asset("a.mov", "1");
    add_asset("b.mov", "2");
    add_asset("c.mov", "3");
    // Nanosecond times beyond 2^53: a comparison through doubles would see
    // every asset as changed, or b's one-nanosecond change as none.
    touch("a.mov", 1'700'000'000'123'456'789);
    touch("b.mov", 1'700'000'000'123'456'789);
    ASSERT_EQ(service.analyze_project(project).size(), 3u);
    // Kept to show that the next run leaves the stored row untouched, not merely that it returns
    // nothing.
    const std::string first_b = stored_metadata("b.mov");

    EXPECT_TRUE(service.analyze_project(project).empty());
    EXPECT_EQ(stored_metadata("b.mov"), first_b);
    // A run that finds nothing to do still records its event, with 0 analysed out of 3 indexed.
    EXPECT_EQ(events->recent(project, 1).at(0).context, (JsonObject{{"analyzed", 0}, {"indexed", 3}}));

    touch("b.mov", 1'700'000'000'123'456'790);
    write_file(project.root / "c.mov", "three");
    // Only the size in the row changes, from 1 to 5; its modified_ns keeps the first value. The
    // size by itself has to mark c.mov as changed.
    execute("UPDATE assets SET size = 5 WHERE relative_path = 'c.mov'");
    const auto rerun = service.analyze_project(project);
    EXPECT_EQ(paths(rerun), (std::vector<QString>{"b.mov", "c.mov"}));
    // Still three rows: a new result replaces the old one for the same path.
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM asset_intelligence"), 3);
    // Searched as text so that every digit counts; a value rounded on its way through a double
    // would not match.
    EXPECT_NE(stored_metadata("b.mov").find("\"modified_ns\":1700000000123456790"), std::string::npos);
    EXPECT_EQ(scalar("asset.db", "SELECT json_extract(metadata_json, '$.size') FROM asset_intelligence "
                                 "WHERE relative_path = 'c.mov'"),
              5);
    // One event for each of the three runs, the empty one included.
    EXPECT_EQ(scalar("logs.db", "SELECT count(*) FROM events WHERE module = 'Asset Intelligence'"), 3);
}

// Assets are read and results written a chunk at a time: every asset of a
// project larger than a chunk is analysed once, in path order, and a cancel
// part-way stores nothing.
TEST_F(IntelligenceServiceTest, LargeProjectsAreAnalysedChunkByChunkAndACancelStoresNothing)
{
    const int count = 1234;
    for (int i = 0; i < count; ++i) {
        // The number is padded to four digits so that text order equals numeric order: clip_0009
        // comes before clip_0010, which the sorting check below depends on.
        add_asset(QStringLiteral("Reel/clip_%1.mov").arg(i, 4, 10, QLatin1Char('0')).toStdString(), "");
    }
    std::int64_t seen = 0;
    // The callback answers yes from its 701st call on, so the cancel arrives well into the work
    // and not before it starts.
    EXPECT_THROW(service.analyze_changed_assets(project, {}, [&] { return ++seen > 700; }), OperationCancelled);
    // Results reached before the cancel must not remain, so the next run starts with the full
    // count again.
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM asset_intelligence"), 0);

    std::vector<QString> analysed;
    EXPECT_EQ(service.analyze_changed_assets(
                  project, [&](const AssetIntelligence& result) { analysed.push_back(result.relative_path); }),
              count);
    ASSERT_EQ(analysed.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(std::is_sorted(analysed.begin(), analysed.end()));
    // std::unique finds only neighbouring duplicates, so it proves that every path is distinct
    // only together with the sorting check above.
    EXPECT_EQ(std::unique(analysed.begin(), analysed.end()), analysed.end());
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM asset_intelligence"), count);
    EXPECT_TRUE(service.analyze_project(project).empty());
}

TEST_F(IntelligenceServiceTest, DamagedStoredMetadataAbortsWithNothingStored)
{
    add_asset("a.mov", "");
    add_asset("b.mov", "");
    // The planted row stands for an earlier result of a.mov whose metadata cannot be parsed when
    // the analysis compares it with the asset.
    execute("INSERT INTO asset_intelligence VALUES ('a.mov', 'Camera', 64, '{not json', 'then')");
    EXPECT_THROW(service.analyze_project(project), std::exception);
    // Only the planted row is left: b.mov is sound, but it is not stored either when the run
    // fails.
    EXPECT_EQ(scalar("asset.db", "SELECT count(*) FROM asset_intelligence"), 1);
    EXPECT_EQ(scalar("logs.db", "SELECT count(*) FROM events WHERE module = 'Asset Intelligence'"), 0);
}

TEST_F(IntelligenceServiceTest, ListOrdersByConfidenceThenPathAndClampsTheLimit)
{
    // Together with the three rows added next there are 10004, more than the upper bound, so the
    // limits and not the data decide the sizes checked below.
    execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
            "INSERT INTO asset_intelligence SELECT printf('bulk/%05d', i), 'Reference', 35, '{}', 'then' FROM n");
    execute("INSERT INTO asset_intelligence VALUES ('b.mov', 'Camera', 64, '{\"size\":1}', 'then'), "
            "('a.mov', 'Camera', 64, '{}', 'then'), ('z.exr', 'VFX', 99, 'damaged', 'then')");

    const auto top = service.list(project, 4);
    // Highest confidence first, 99 before 64 before 35, with equal scores in path order: a.mov
    // precedes b.mov although it was inserted later.
    EXPECT_EQ(paths(top), (std::vector<QString>{"z.exr", "a.mov", "b.mov", "bulk/00001"}));
    EXPECT_EQ(top[0].metadata, JsonObject()) << "damaged metadata reads as empty";
    EXPECT_EQ(top[2].metadata, (JsonObject{{"size", 1}}));
    EXPECT_EQ(top[2].confidence, 64.0);
    // Limits below 1 are raised to 1. Without a limit the list stops at 2000, and a larger request
    // stops at 10000.
    EXPECT_EQ(service.list(project, 0).size(), 1u);
    EXPECT_EQ(service.list(project, -5).size(), 1u);
    EXPECT_EQ(service.list(project).size(), 2000u);
    EXPECT_EQ(service.list(project, 1'000'000).size(), 10000u);
}

} // namespace
} // namespace tsvo

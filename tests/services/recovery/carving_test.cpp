/*
 * Feeds small synthetic disk images to the carver and checks which files it cuts out, with offset,
 * length and completeness. Images are zero-filled and get headers, footers and size fields at
 * chosen offsets; a helper hands them to the carver from memory and also reports how many bytes
 * were served. Exact tests pin down ends of images, block boundaries and limits, while hostile and
 * mutated images are held only to bounds: items stay inside the image and the reading stays within
 * a fixed multiple of its size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "services/recovery/positional_source.hpp"
#include "services/recovery/signature_carver.hpp"

namespace tsvo {
namespace {

constexpr std::uint64_t BLOCK = CARVE_BLOCK_SIZE;

// A zero-filled image with chosen bytes placed at chosen offsets.
class Image {
public:
    explicit Image(std::size_t size) : bytes_(size) {}

    Image& put(std::size_t at, std::string_view text)
    {
        // Bytes that would fall past the end are dropped without an error, and tests rely on this
        // to cut a marker off at the end of the image.
        for (std::size_t i = 0; i < text.size() && at + i < bytes_.size(); ++i) {
            bytes_[at + i] = static_cast<std::byte>(text[i]);
        }
        return *this;
    }
    Image& be32(std::size_t at, std::uint32_t v)
    {
        // The braces build a string of exactly four characters, so zero bytes in the value are
        // kept. Each shift brings one byte down and the cast to char drops the rest.
        return put(at, std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)});
    }
    Image& le32(std::size_t at, std::uint32_t v)
    {
        return put(at, std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)});
    }
    Image& be64(std::size_t at, std::uint64_t v)
    {
        // The high half goes first, so the eight bytes together are big-endian too.
        be32(at, static_cast<std::uint32_t>(v >> 32));
        return be32(at + 4, static_cast<std::uint32_t>(v));
    }
    // An ISO box header of the given size and type.
    Image& box(std::size_t at, std::uint32_t size, std::string_view type)
    {
        // The size counts the 8 header bytes as well, so a box of 24 at 12024 ends at 12048.
        be32(at, size);
        return put(at + 4, type);
    }

    std::vector<std::byte>& bytes() { return bytes_; }
    const std::vector<std::byte>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::byte> bytes_;
};

const std::string kJpegHead("\xFF\xD8\xFF\xE0", 4);
const std::string kJpegFoot("\xFF\xD9", 2);
const std::string kPngHead("\x89PNG\r\n\x1A\n", 8);
const std::string kPngFoot("IEND\xAE\x42\x60\x82", 8);
const std::string kZipHead("PK\x03\x04", 4);
const std::string kZipFoot("PK\x05\x06", 4);

struct Carved {
    // The result's bytes_read covers each part of the image once, while served below also grows
    // when the carver reads a stretch again.
    CarveResult result;
    std::uint64_t served = 0;
};

Carved run(Image image, CarveLimits limits = {}, CarveCallbacks callbacks = {})
{
    // The size must be taken before the bytes are moved out of the image in the next line.
    const std::uint64_t total = image.size();
    MemorySource source(std::move(image.bytes()));
    Carved carved;
    carved.result = carve(source, total, callbacks, limits);
    carved.served = source.bytes_served();
    return carved;
}

// One file of every kind, each at its own offset in a 64 KiB image.
Image every_kind()
{
    Image image(64 * 1024);
    image.put(100, kJpegHead).put(150, kJpegFoot);
    // Text follows the footer directly at 1048, so an item that ran even one byte too far would
    // differ from the expected 48.
    image.put(1000, kPngHead).put(1040, kPngFoot).put(1048, "trailing");
    image.put(2000, "%PDF-1.4").put(2030, "%%EOF");
    // The ZIP end record is 22 bytes long, so the file ends at 3060 + 22 = 3082, where "after"
    // begins.
    image.put(3000, kZipHead).put(3060, kZipFoot).put(3082, "after");
    // A RIFF size leaves out its first 8 bytes: 92 stored means 100 in all.
    image.put(5000, "RIFF").le32(5004, 92).put(5008, "WAVE");
    // The two DPX markers tell the byte order of the size at offset 16: big-endian after SDPX,
    // little-endian after XPDS.
    image.put(6000, "SDPX").be32(6016, 2000);
    image.put(9000, "XPDS").le32(9016, 1700);
    image.box(12000, 16, "ftyp").put(12008, "isom").box(12016, 8, "moov").box(12024, 24, "mdat");
    // The brand decides the extension: "qt  " gives mov, and "isom" above gives mp4. Lengths are
    // sums of boxes, here 20 + 8 = 28.
    image.box(13000, 20, "ftyp").put(13008, "qt  ").box(13020, 8, "mdat");
    return image;
}

TEST(SignatureCarver, CutsOutOneFileOfEveryKindInTableOrder)
{
    const auto carved = run(every_kind());
    // Within a block items come kind by kind and not by offset, which is why the DPX at 6000
    // follows the MOV at 13000. The last flag is true for the kinds that are cut at a footer and
    // false for those measured from their own size fields.
    const std::vector<CarvedItem> expected = {
        {100, 52, "jpg", true, true},
        {1000, 48, "png", true, true},
        {2000, 35, "pdf", true, true},
        {3000, 82, "zip", true, true},
        {5000, 100, "wav", true, false},
        {12000, 48, "mp4", true, false},
        {13000, 28, "mov", true, false},
        {6000, 2000, "dpx", true, false},
        {9000, 1700, "dpx", true, false},
    };
    EXPECT_EQ(carved.result.items, expected);
    EXPECT_EQ(carved.result.bytes_read, 64u * 1024);
    EXPECT_FALSE(carved.result.item_limit_reached);
}

TEST(SignatureCarver, MeasuresFilesNearTheEndOfTheImage)
{
    struct Case {
        const char* name;
        Image image;
        std::vector<CarvedItem> expected;
    };
    std::vector<Case> cases;
    {
        Image image(4096);
        // The whole 22-byte end record fits into the last 30 bytes, so the file is complete and
        // stops 8 bytes before the end of the image.
        image.put(100, kZipHead).put(4096 - 30, kZipFoot);
        cases.push_back({"end record 30 bytes before the end", image,
                         {{100, 4096 - 30 + 22 - 100, "zip", true, true}}});
    }
    {
        Image image(4096);
        // Only 10 of the 22 bytes are there, so the item runs to the end of the image and is
        // marked incomplete.
        image.put(100, kZipHead).put(4096 - 10, kZipFoot);
        cases.push_back({"end record 10 bytes before the end", image,
                         {{100, 4096 - 100, "zip", false, true}}});
    }
    {
        Image image(4096);
        // Three bytes are enough to be taken as a JPEG header, even with nothing behind them.
        image.put(4096 - 3, "\xFF\xD8\xFF");
        cases.push_back({"header cut at the end", image, {{4093, 3, "jpg", false, true}}});
    }
    {
        Image image(4096);
        image.put(0, "RIFF").le32(4, 100).put(8, "AVI ");
        cases.push_back({"RIFF of another form", image, {}});
    }
    {
        Image image(4096);
        image.box(0, 16, "ftyp").put(8, "isom").box(16, 64, "free");
        cases.push_back({"ftyp and free only", image, {}});
    }
    {
        Image image(4096);
        // The stored 4 covers just "WAVE", so the file has 12 bytes and ends exactly at 4096,
        // which must still count as inside.
        image.put(4096 - 12, "RIFF").le32(4096 - 8, 4).put(4096 - 4, "WAVE");
        cases.push_back({"smallest WAV ending the image", image, {{4084, 12, "wav", true, false}}});
    }
    {
        Image image(4096);
        // The stored size is 3989, the file 3997 bytes, and its end 4097. A kind that states its
        // own size is dropped when it does not fit, where a footer kind would be kept as partial.
        image.put(100, "RIFF").le32(104, 4096 - 100 - 7).put(108, "WAVE");
        cases.push_back({"WAV one byte longer than the image", image, {}});
    }
    {
        Image image(4096);
        image.put(100, "SDPX").be32(116, 1663);
        cases.push_back({"DPX below its smallest size", image, {}});
    }
    for (auto& c : cases) {
        EXPECT_EQ(run(c.image).result.items, c.expected) << c.name;
    }
}

TEST(SignatureCarver, HeaderJustBeforeABlockEndIsCarvedOnceWithItsFooterInTheNextBlock)
{
    Image image(BLOCK + 4096);
    // The length is 16 bytes before the boundary, 100 after it and 2 for the footer, 118 in all.
    // The search for the footer therefore has to go on from one block into the next.
    image.put(BLOCK - 16, kJpegHead).put(BLOCK + 100, kJpegFoot);
    const auto carved = run(image);
    const std::vector<CarvedItem> expected = {{BLOCK - 16, 118, "jpg", true, true}};
    EXPECT_EQ(carved.result.items, expected);
    EXPECT_EQ(carved.result.bytes_read, BLOCK + 4096);
}

TEST(SignatureCarver, StructureMarkerInTheBlockOverlapIsCarvedOnce)
{
    Image image(BLOCK + 4096);
    // "ftyp" lies in the overlap searched again with the next block, while its
    // file starts 34 bytes before the boundary.
    const std::size_t at = BLOCK - 30;
    // The marker sits 4 bytes into its box, so the file starts at BLOCK - 34 and has 16 + 40 = 56
    // bytes.
    image.box(at - 4, 16, "ftyp").put(at + 4, "isom").box(at + 12, 40, "mdat");
    // The WAV begins inside the mdat box just written. Both items are expected, so one file lying
    // within another hides neither.
    image.put(BLOCK - 8, "RIFF").le32(BLOCK - 4, 100).put(BLOCK, "WAVE");
    const auto carved = run(image);
    const std::vector<CarvedItem> expected = {{BLOCK - 8, 108, "wav", true, false},
                                              {at - 4, 56, "mp4", true, false}};
    EXPECT_EQ(carved.result.items, expected);
}

TEST(SignatureCarver, HeaderWithoutFooterIsPartialUpToTheLimitOrTheImageEnd)
{
    struct Case {
        std::optional<std::uint64_t> limit;
        std::uint64_t length;
    };
    // From offset 10 there are 4086 bytes left. No limit and a limit of 5000 both end there, while
    // 1000 cuts earlier.
    for (const Case c : {Case{std::nullopt, 4096 - 10}, Case{1000, 1000}, Case{5000, 4096 - 10}}) {
        Image image(4096);
        image.put(10, kJpegHead);
        CarveLimits limits;
        limits.footer_length_limit = c.limit;
        const std::vector<CarvedItem> expected = {{10, c.length, "jpg", false, true}};
        EXPECT_EQ(run(image, limits).result.items, expected) << c.length;
    }
}

TEST(SignatureCarver, FooterBeyondTheLimitLeavesTheItemPartial)
{
    Image image(4096);
    // The footer lies 1990 bytes after the header, so with a limit of 1000 the item must stop at
    // the limit and not stretch to the footer.
    image.put(10, kJpegHead).put(2000, kJpegFoot);
    CarveLimits limits;
    limits.footer_length_limit = 1000;
    const std::vector<CarvedItem> expected = {{10, 1000, "jpg", false, true}};
    EXPECT_EQ(run(image, limits).result.items, expected);
}

TEST(SignatureCarver, ManyHeadersShareOneFooterSearch)
{
    // Headers every few bytes over two blocks and a single footer at the
    // end: each header is measured, but the bytes are searched about once.
    Image image(BLOCK + BLOCK / 2);
    for (std::size_t at = 0; at + 8 < image.size(); at += 4096) {
        image.put(at, kJpegHead);
    }
    image.put(image.size() - 2, kJpegFoot);
    const auto carved = run(image);
    // The division rounds up, as one header stands at every multiple of 4096 starting with 0.
    ASSERT_EQ(carved.result.items.size(), (image.size() + 4095) / 4096);
    for (const auto& item : carved.result.items) {
        EXPECT_TRUE(item.complete);
        EXPECT_EQ(item.offset + item.length, image.size());
    }
    // A separate footer search for each header would serve a number of bytes that grows with
    // headers times image size, far above this bound.
    EXPECT_LE(carved.served, 3 * image.size());
}

Image random_image(std::mt19937& random, std::size_t size)
{
    Image image(size);
    for (auto& b : image.bytes()) {
        // The cast keeps the low 8 bits of each draw. The generator is passed by reference, so a
        // further call continues the same sequence.
        b = static_cast<std::byte>(random());
    }
    return image;
}

Image repeated(std::string_view unit, std::size_t size)
{
    Image image(size);
    for (std::size_t at = 0; at < size; at += unit.size()) {
        // The last unit may be cut by the end of the image: 256 KiB is 3 * 87,381 + 1, so the
        // three-byte JPEG header ends with a single byte.
        image.put(at, unit);
    }
    return image;
}

// Every item lies inside the image and the source was read a bounded
// number of times over.
void expect_sane(const char* name, Image image)
{
    const std::uint64_t size = image.size();
    Carved carved;
    // A failed ASSERT leaves only this helper, so the caller goes on with its next image.
    ASSERT_NO_THROW(carved = run(std::move(image))) << name;
    for (const auto& item : carved.result.items) {
        EXPECT_LE(item.offset + item.length, size) << name;
        // Needed beside the sum above, which is unsigned and can wrap: offset 1 with length 2^64 -
        // 1 adds up to 0 and would pass there.
        EXPECT_LE(item.length, size) << name;
        EXPECT_FALSE(item.extension.empty()) << name;
    }
    EXPECT_EQ(carved.result.bytes_read, size) << name;
    // The fixed 64 KiB gives room to tiny images, where a few small extra reads already exceed
    // twice the size.
    EXPECT_LE(carved.served, 2 * size + 64 * 1024) << name;
}

TEST(SignatureCarver, HostileImagesStayInBounds)
{
    // A fixed seed gives the same images on every run, so a failure can be repeated.
    std::mt19937 random(20261218);
    std::vector<std::pair<const char*, Image>> cases;
    cases.emplace_back("random bytes", random_image(random, 256 * 1024));
    {
        Image ff(256 * 1024);
        for (auto& b : ff.bytes()) {
            b = std::byte{0xFF};
        }
        cases.emplace_back("all FF", ff);
    }
    cases.emplace_back("repeated JPEG headers", repeated("\xFF\xD8\xFF", 256 * 1024));
    cases.emplace_back("repeated ZIP headers", repeated(kZipHead, 256 * 1024));
    cases.emplace_back("repeated ftyp", repeated("ftyp", 64 * 1024));
    cases.emplace_back("repeated RIFF", repeated("RIFF", 64 * 1024));
    cases.emplace_back("repeated SDPX", repeated("SDPX", 64 * 1024));
    {
        Image image(4096);
        // A box size of 1 means that the real size follows as 64 bits, here at offset 24. Adding
        // 2^64 - 1 to a position would wrap round and lead the walk backwards.
        image.box(0, 16, "ftyp").box(16, 1, "mdat").be64(24, ~0ULL);
        cases.emplace_back("64-bit box size 2^64-1", image);
    }
    {
        Image image(4096);
        // A box with a 64-bit size has a header of 16 bytes, so 15 cannot even hold that.
        image.box(0, 16, "ftyp").box(16, 1, "mdat").be64(24, 15);
        cases.emplace_back("64-bit box size below its header", image);
    }
    {
        Image image(4096);
        image.box(0, 16, "ftyp").box(16, 7, "mdat");
        cases.emplace_back("box size 7", image);
    }
    {
        Image image(4096);
        // In ISO files a size of 0 means that the box reaches to the end of the file; taken as a
        // plain step it would never move the walk on.
        image.box(0, 0, "ftyp");
        cases.emplace_back("box size 0", image);
    }
    {
        Image image(200 * 1024);
        image.box(0, 16, "ftyp").put(8, "isom");
        for (std::size_t i = 0; i < 10'000; ++i) {
            // Only the last box is mdat, so the walk has to pass all the others before it finds
            // what it needs.
            image.box(16 + 8 * i, 8, i == 9'999 ? "mdat" : "free");
        }
        cases.emplace_back("ten thousand tiny boxes", image);
    }
    // The box would start 4 bytes before its marker, which for shifts 0 to 3 is before the image
    // itself, where an unsigned offset would wrap.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        Image image(64);
        image.put(shift, "ftyp");
        cases.emplace_back("ftyp near the start", image);
    }
    {
        Image image(4096);
        // Adding the 8 header bytes to FFFFFFFF in 32 bits would give 7, a size that looks as if
        // it fits.
        image.put(0, "RIFF").le32(4, 0xFFFFFFFF).put(8, "WAVE");
        cases.emplace_back("RIFF size FFFFFFFF", image);
    }
    {
        Image image(4096);
        image.put(0, "SDPX").be32(16, 0xFFFFFFFF).put(2048, "XPDS").le32(2064, 0xFFFFFFFF);
        cases.emplace_back("DPX size FFFFFFFF", image);
    }
    {
        Image image(4096);
        // The size field starts 16 bytes after the marker, so only 2 of its 4 bytes are inside the
        // image.
        image.put(4096 - 18, "SDPX");
        image.put(4096 - 6, kPngHead.substr(0, 6));
        cases.emplace_back("markers cut at the end", image);
    }
    for (auto& [name, image] : cases) {
        expect_sane(name, std::move(image));
    }
}

TEST(SignatureCarver, NamedHostileBoxesGiveNoItems)
{
    // The walk ends at an impossible size; none of these reaches a required box.
    for (const std::uint64_t size : {~0ULL, 15ULL, 4096ULL}) {
        Image image(4096);
        image.box(0, 16, "ftyp").put(8, "isom").box(16, 1, "mdat").be64(24, size);
        EXPECT_TRUE(run(image).result.items.empty()) << size;
    }
    Image tiny(200 * 1024);
    tiny.box(0, 16, "ftyp").put(8, "isom");
    for (std::size_t i = 0; i < 10'000; ++i) {
        tiny.box(16 + 8 * i, 8, i == 9'999 ? "mdat" : "free");
    }
    // The file is the 16-byte ftyp and ten thousand boxes of 8 bytes, and long chains of boxes
    // must not be given up halfway.
    const std::vector<CarvedItem> expected = {{0, 16 + 80'000, "mp4", true, false}};
    EXPECT_EQ(run(tiny).result.items, expected);
}

TEST(SignatureCarver, MutatedImagesStayInBounds)
{
    std::mt19937 random(4373);
    const Image base = every_kind();
    for (int round = 0; round < 300; ++round) {
        // Every round changes a fresh copy, so damage does not pile up and the base stays whole
        // for the copying below.
        Image image = base;
        auto& bytes = image.bytes();
        switch (round % 3) {
        case 0:
            for (int flips = 0; flips < 20; ++flips) {
                bytes[random() % bytes.size()] = static_cast<std::byte>(random());
            }
            break;
        case 1:
            // The added 1 keeps the new length between 1 and the full size, so the image is never
            // empty.
            bytes.resize(random() % bytes.size() + 1);
            break;
        case 2: {
            // Copies a header-bearing stretch of the image over another place.
            const std::size_t from = std::vector<std::size_t>{100, 1000, 2000, 3000, 5000, 6000,
                                                              9000, 12000, 13000}[random() % 9];
            // Leaving out the last 64 positions makes sure that the copied stretch fits. It is
            // read from the base, so source and destination never overlap.
            const std::size_t to = random() % (bytes.size() - 64);
            std::copy_n(base.bytes().begin() + static_cast<std::ptrdiff_t>(from), 64,
                        bytes.begin() + static_cast<std::ptrdiff_t>(to));
            break;
        }
        }
        expect_sane("mutation", std::move(image));
    }
}

TEST(SignatureCarver, CheckpointRunsBeforeEachBlockAndCanCancel)
{
    Image image(BLOCK + 100);
    image.put(10, kJpegHead);
    int checkpoints = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    CarveCallbacks callbacks;
    callbacks.checkpoint = [&] {
        // The first call lets the first block through and the second stops the run before the next
        // block is read.
        if (++checkpoints == 2) {
            throw OperationCancelled("Recovery cancelled by operator.");
        }
    };
    callbacks.progress = [&](std::uint64_t done, std::uint64_t total) {
        progress.emplace_back(done, total);
    };
    EXPECT_THROW(run(image, {}, callbacks), OperationCancelled);
    EXPECT_EQ(checkpoints, 2);
    // Progress is reported once, after the finished block. The exception leaves the carver, so the
    // caller gets no partial result.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {BLOCK, BLOCK + 100}};
    EXPECT_EQ(progress, expected);
}

TEST(SignatureCarver, ItemLimitStopsReading)
{
    Image image(BLOCK + 4096);
    for (std::size_t i = 0; i < 50; ++i) {
        image.put(i * 100, kJpegHead);
    }
    // Lies in the second block, which must not be read once the limit is reached in the first.
    image.put(BLOCK + 10, kJpegHead);
    CarveLimits limits;
    limits.max_items = 10;
    const auto carved = run(image, limits);
    EXPECT_TRUE(carved.result.item_limit_reached);
    EXPECT_EQ(carved.result.items.size(), 10u);
    // Headers stand 100 bytes apart from offset 0, so the tenth is at 900: the limit keeps the
    // earliest ones.
    EXPECT_EQ(carved.result.items.back().offset, 900u);
    EXPECT_EQ(carved.result.bytes_read, BLOCK);
}

} // namespace
} // namespace tsvo

// Measures `tsvo recover` against the physical limit and against what an
// operator would otherwise script, in one run:
//
//   discovery   a disk image (1.5 GiB, 256 MiB with --quick, or --size GIB)
//               laid out like a camera card: JPEG stills of 1-8 MB with an
//               embedded thumbnail, PNG and PDF files, a ZIP of 2,000
//               entries, WAV files of 10-50 MB, MP4 and MOV clips of
//               50-200 MB (ftyp, moov, mdat; smaller with --quick), DPX
//               frames of 12 MiB, with incompressible filler and runs of
//               zeros between them. `cat IMAGE > /dev/null`, then
//               `tsvo recover scan` in quick mode over the same image,
//               each cold and warm. Goal: discovery within 1.5x of cat,
//               cold.
//
//   untrusted   three 256 MiB images scanned warm: a plain one (random
//               bytes), one dense with JPEG and ZIP headers that have no
//               footers (one of each every 16 KiB), and one holding a ZIP
//               of 50,000 entries. Goal: each hostile one within 3x of the
//               plain one; the peak memory of each scan is printed.
//
//   restore     a trash folder (.Trashes) with three large files (200-500
//               MB; 20-50 MB with --quick) and 2,000 small ones of 4-256
//               KiB, scanned once, then restored by `tsvo recover restore`
//               into a fresh folder, against `cp -r` of the same files +
//               `sync` + `sha256sum` of the sources + `sha256sum -c` on the
//               copies; cold and warm. Goal: the restore ahead of that.
//               Everything is on one file system, so the restore passes
//               --allow-same-drive. Then the carved candidates of the image
//               are restored and their throughput printed (no goal).
//
// Cold: the files are written out (fdatasync) and their pages dropped with
// posix_fadvise(POSIX_FADV_DONTNEED) after a sync; no root needed. Warm:
// they are read once, untimed. GB and MB are 10^9 and 10^6 bytes.
//
// The data goes into a folder made under --dir PARENT (by default a
// disk-backed temp folder) and is removed at the end. The tsvo measured is
// the one built beside this program.
//
// Usage: recovery_bench [--quick] [--size GIB] [--dir PARENT]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_places.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// Binary units size the images, while the trash files and the printed rates use decimal units, so
// the same data shows a larger number in print: 256 MiB is printed as 0.27 GB.
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

// ------------------------------------------------------------- the writer

// Appends to one file through a 4 MiB buffer.
class ImageWriter {
public:
    // Creates the file or empties an existing one, and ends the program if it cannot be opened, so
    // the other methods can rely on a valid descriptor.
    explicit ImageWriter(const fs::path& path, std::uint64_t seed) : path_(path), seed_(seed)
    {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    // Writes out what is still buffered and waits for the data to reach the disk. The file is
    // complete only once the writer has gone out of scope, which is why each image is written
    // inside its own function.
    ~ImageWriter()
    {
        flush();
        ::fdatasync(fd_);
        ::close(fd_);
    }

    // Counts buffered bytes as well as those already written, so the value is the offset at which
    // the next byte lands. write_zip takes its entry offsets from it, and the image writers use it
    // to work out how much filler is left.
    std::uint64_t position() const { return written_ + buffer_.size(); }

    // Takes the whole block into the buffer first and checks the limit afterwards, so the buffer
    // can pass 4 MiB by up to one block. The largest block that zeros() and random() hand over is
    // 1 MiB plus 8 bytes.
    void bytes(const void* data, std::size_t size)
    {
        const auto* from = static_cast<const unsigned char*>(data);
        buffer_.insert(buffer_.end(), from, from + size);
        if (buffer_.size() >= 4 * MiB) {
            flush();
        }
    }
    void text(const std::string& value) { bytes(value.data(), value.size()); }
    // Most significant byte first, as PNG chunks, MP4 boxes and DPX files starting with SDPX store
    // their numbers: 13 becomes 00 00 00 0D.
    void be32(std::uint32_t value)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        bytes(b, 4);
    }
    // Least significant byte first, for the ZIP and RIFF fields: 400 (0x190) becomes 90 01 00 00.
    void le32(std::uint32_t value)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        bytes(b, 4);
    }
    void le16(std::uint16_t value)
    {
        const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
        bytes(b, 2);
    }
    // Reuses one block of at most 1 MiB instead of allocating the whole run. A size of 0 gives an
    // empty block and skips the loop.
    void zeros(std::uint64_t size)
    {
        const std::vector<unsigned char> block(std::min<std::uint64_t>(size, MiB), 0);
        for (std::uint64_t done = 0; done < size;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
            bytes(block.data(), n);
            done += n;
        }
    }
    // Incompressible bytes; `without_ff` replaces every 0xFF by 0xFE, as the
    // byte stuffing of JPEG entropy data keeps markers out of it.
    void random(std::uint64_t size, bool without_ff = false)
    {
        // The length is a multiple of 8 and always greater than a size below 1 MiB: 13 gives 16
        // bytes, of which 13 are written, and 1 MiB or more gives 1 MiB + 8. The loop refills the
        // block on each pass, so a long run does not repeat one block.
        std::vector<unsigned char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, MiB)) / 8 * 8 + 8);
        for (std::uint64_t done = 0; done < size;) {
            fill_random(block, seed_);
            if (without_ff) {
                std::replace(block.begin(), block.end(), static_cast<unsigned char>(0xFF),
                             static_cast<unsigned char>(0xFE));
            }
            // The last pass writes only what is missing, so exactly `size` bytes come out although
            // the block is rounded up.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
            bytes(block.data(), n);
            done += n;
        }
    }

private:
    // write() may accept fewer bytes than it was given, so the loop carries on behind the part
    // already taken. With 4 MiB buffered and 1 MiB accepted, the next call starts 1 MiB into the
    // buffer. A result of 0 or less ends the program, so no image is left silently truncated.
    void flush()
    {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n <= 0) {
                std::perror(path_.c_str());
                std::exit(1);
            }
            done += static_cast<std::size_t>(n);
        }
        // Both lines belong together: the bytes move from the buffer's share of position() to the
        // written share, and the sum stays the same.
        written_ += buffer_.size();
        buffer_.clear();
    }

    fs::path path_;
    std::uint64_t seed_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::uint64_t written_ = 0;
};

// -------------------------------------------------------------- the items

void write_jpeg(ImageWriter& out, std::uint64_t size)
{
    // Start of image followed by an APP0 segment whose length, 0x0010, counts itself and the 14
    // bytes behind it.
    const unsigned char soi_app0[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                      0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    out.bytes(soi_app0, sizeof soi_app0);
    // An Exif block holding a thumbnail: a small JPEG of its own.
    const unsigned char app1[] = {0xFF, 0xE1, 0x40, 0x00, 'E', 'x', 'i', 'f', 0x00, 0x00};
    out.bytes(app1, sizeof app1);
    const unsigned char thumb_start[] = {0xFF, 0xD8, 0xFF, 0xDB};
    out.bytes(thumb_start, sizeof thumb_start);
    out.random(16 * KiB - 64, true);
    const unsigned char eoi[] = {0xFF, 0xD9};
    out.bytes(eoi, 2);
    // Without 0xFF in the filler, the next end marker after the thumbnail is the real one. The
    // headers and markers add up so that the file comes out 90 bytes shorter than `size`, which
    // must be well above 16 KiB or the subtraction wraps around.
    out.random(size - 16 * KiB - 64, true);
    out.bytes(eoi, 2);
}

// Writes signature, IHDR, a single IDAT chunk and IEND. The check values of IHDR and IDAT are
// constants and not computed from the data; the chunk lengths are exact, so the file can be walked
// from chunk to chunk to its end.
void write_png(ImageWriter& out, std::uint64_t size)
{
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.bytes(signature, sizeof signature);
    out.be32(13);
    out.text("IHDR");
    out.be32(4000);
    out.be32(3000);
    const unsigned char rest[] = {8, 2, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    out.bytes(rest, sizeof rest);
    // Takes off the signature (8), the IHDR chunk (25: length, type, 13 bytes of data, check
    // value), the 12 bytes around the IDAT data and the 12 of IEND, so the file is exactly `size`
    // bytes long.
    const std::uint64_t data = size - 8 - 25 - 12 - 12;
    out.be32(static_cast<std::uint32_t>(data));
    out.text("IDAT");
    out.random(data);
    out.be32(0x9ABCDEF0);
    const unsigned char iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.bytes(iend, sizeof iend);
}

// Only the header and the trailer are real; the body is random bytes without objects. The 9 and 7
// taken off are the lengths of those two texts, newlines included.
void write_pdf(ImageWriter& out, std::uint64_t size)
{
    out.text("%PDF-1.7\n");
    out.random(size - 9 - 7);
    out.text("\n%%EOF\n");
}

// Writes the local entries first and remembers where each began, then the central directory, then
// the end record that points back to the directory. Entry sizes are drawn from `rng`, so a caller
// that goes on using the generator gets a sequence that depends on the number of entries.
void write_zip(ImageWriter& out, int entries, std::mt19937_64& rng)
{
    struct Entry {
        std::uint32_t offset;
        std::uint32_t size;
        std::string name;
    };
    std::vector<Entry> central;
    // ZIP offsets count from the start of the archive, not of the image, so this base is
    // subtracted wherever an offset is stored.
    const std::uint64_t start = out.position();
    for (int i = 0; i < entries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "scene/take_%05d.xml", i);
        // 0 to 399 bytes, so some entries may be empty. Since entries are stored uncompressed, the
        // same number serves as compressed and uncompressed size.
        const auto size = static_cast<std::uint32_t>(rng() % 400);
        central.push_back({static_cast<std::uint32_t>(out.position() - start), size, name});
        out.text("PK\x03\x04");
        out.le16(20);
        out.le16(0);
        out.le16(0);   // stored
        out.le32(0);   // time and date
        // The same constant goes into the local and the central record, so the two agree with each
        // other, but it is not the checksum of the random contents.
        out.le32(0x1234ABCD);
        out.le32(size);
        out.le32(size);
        out.le16(static_cast<std::uint16_t>(std::strlen(name)));
        out.le16(0);
        out.text(name);
        out.random(size);
    }
    const std::uint64_t directory = out.position();
    // Each central record repeats the sizes and the name of its local header and adds the offset
    // of that header, which is how a reader gets from the directory to the data.
    for (const Entry& entry : central) {
        out.text("PK\x01\x02");
        out.le16(20);
        out.le16(20);
        out.le16(0);
        out.le16(0);
        out.le32(0);
        out.le32(0x1234ABCD);
        out.le32(entry.size);
        out.le32(entry.size);
        out.le16(static_cast<std::uint16_t>(entry.name.size()));
        out.le16(0);
        out.le16(0);
        out.le16(0);
        out.le16(0);
        out.le32(0);
        out.le32(entry.offset);
        out.text(entry.name);
    }
    const std::uint64_t end = out.position();
    out.text("PK\x05\x06");
    out.le16(0);
    out.le16(0);
    // The two entry counts are 16-bit fields, so a larger number is held at 0xFFFF. The 2,000 and
    // 50,000 entries used here both fit.
    out.le16(static_cast<std::uint16_t>(std::min(entries, 0xFFFF)));
    out.le16(static_cast<std::uint16_t>(std::min(entries, 0xFFFF)));
    out.le32(static_cast<std::uint32_t>(end - directory));
    out.le32(static_cast<std::uint32_t>(directory - start));
    out.le16(0);
}

// The RIFF length leaves out the first 8 bytes and the data length the 44-byte header: a file of
// 10,485,760 bytes carries 10,485,752 and 10,485,716.
void write_wav(ImageWriter& out, std::uint64_t size)
{
    out.text("RIFF");
    out.le32(static_cast<std::uint32_t>(size - 8));
    out.text("WAVEfmt ");
    out.le32(16);
    out.le16(1);
    out.le16(2);
    out.le32(48000);
    // Bytes per second: 48,000 frames of 6 bytes, that is two channels of 24 bits, gives 288,000.
    // The block size and bit depth below have to agree with it.
    out.le32(48000 * 6);
    out.le16(6);
    out.le16(24);
    out.text("data");
    out.le32(static_cast<std::uint32_t>(size - 44));
    out.random(size - 44);
}

// Writes three boxes one after the other, ftyp, moov and mdat, each led by a big-endian length
// that includes its own 8-byte header. The contents of moov are random, so the box lengths are
// what leads from the start of the clip to its end.
void write_movie(ImageWriter& out, std::uint64_t size, bool quicktime)
{
    out.be32(24);
    out.text("ftyp");
    out.text(quicktime ? "qt  " : "isom");
    out.be32(0x200);
    out.text(quicktime ? "qt  " : "isom");
    out.text("mp41");
    out.be32(8 + 4096);
    out.text("moov");
    out.random(4096);
    // The length of the whole mdat box, header included, which is why 8 is taken off again for the
    // payload. 24 + 4,104 + `media` adds up to `size`.
    const std::uint64_t media = size - 24 - 8 - 4096;
    out.be32(static_cast<std::uint32_t>(media));
    out.text("mdat");
    out.random(media - 8);
}

void write_dpx(ImageWriter& out, std::uint64_t size)
{
    out.text("SDPX");
    out.be32(2048);
    // The explicit length keeps the four NUL bytes of the 8-byte version field; built from the
    // literal alone, the string would end at the first NUL and shift the fields behind it.
    out.text(std::string("V2.0\0\0\0\0", 8));
    out.be32(static_cast<std::uint32_t>(size));
    // Pads the header to the 2,048 bytes announced as the image offset; the four fields before it
    // take 4 + 4 + 8 + 4 = 20.
    out.zeros(2048 - 20);
    out.random(size - 2048);
}

// Both ends are included, and `high` must not be below `low`. between(rng, 10, 12) gives 10, 11 or
// 12.
std::uint64_t between(std::mt19937_64& rng, std::uint64_t low, std::uint64_t high)
{
    return low + rng() % (high - low + 1);
}

// A card-like image of `size` bytes.
void write_card_image(const fs::path& path, std::uint64_t size, bool quick)
{
    // Fixed seeds give the same sequence of items and gaps for the same size and mode, so runs on
    // one machine can be compared with each other.
    std::mt19937_64 rng(20261218);
    ImageWriter out(path, 7);
    write_zip(out, 2000, rng);
    const std::uint64_t largest_movie = quick ? 40 * MiB : 200 * MiB;
    while (true) {
        // One draw from 0 to 99 picks the type: 30 in 100 are JPEG, 8 PNG, 6 PDF, 12 WAV, 12
        // movies and 32 DPX. The same bounds are tested again further down to choose the writer,
        // so the two chains must be changed together.
        const int kind = static_cast<int>(rng() % 100);
        std::uint64_t item = 0;
        if (kind < 30) {
            item = between(rng, 1 * MiB, 8 * MiB);
        } else if (kind < 38) {
            item = between(rng, 256 * KiB, 2 * MiB);
        } else if (kind < 44) {
            item = between(rng, 128 * KiB, MiB);
        } else if (kind < 56) {
            item = between(rng, 10 * MiB, 50 * MiB);
        } else if (kind < 68) {
            item = between(rng, largest_movie / 4, largest_movie);
        } else {
            item = 12 * MiB;
        }
        const std::uint64_t gap = between(rng, 64 * KiB, 2 * MiB);
        // Checked before writing, so no item is cut off at the end of the image. The first item
        // that does not fit ends the loop even if a smaller one would: with 100 MiB left, a 150
        // MiB clip stops it and the rest becomes filler.
        if (out.position() + item + gap > size) {
            break;
        }
        if (kind < 30) {
            write_jpeg(out, item);
        } else if (kind < 38) {
            write_png(out, item);
        } else if (kind < 44) {
            write_pdf(out, item);
        } else if (kind < 56) {
            write_wav(out, item);
        } else if (kind < 68) {
            // Movies have the kinds 56 to 67; the even ones become QuickTime files and the odd
            // ones MP4, half of each on average.
            write_movie(out, item, kind % 2 == 0);
        } else {
            write_dpx(out, item);
        }
        if (rng() % 2 == 0) {
            out.zeros(gap);
        } else {
            out.random(gap);
        }
    }
    out.random(size - out.position());
}

// 256 MiB of random bytes with a JPEG and a ZIP header, neither ever
// closed, in every 16 KiB.
void write_dense_image(const fs::path& path, std::uint64_t size)
{
    ImageWriter out(path, 11);
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    // Each pass writes exactly 16 KiB, 4 + 8,188 bytes twice, so 256 MiB holds 16,384 pairs of
    // headers. Leaving 0xFF out of the filler means that no JPEG end marker can turn up by chance
    // and close one of them.
    while (out.position() + 16 * KiB <= size) {
        out.bytes(jpeg, sizeof jpeg);
        out.random(8 * KiB - 4, true);
        out.text("PK\x03\x04");
        out.random(8 * KiB - 4, true);
    }
    out.random(size - out.position(), true);
}

void write_zip_image(const fs::path& path, std::uint64_t size)
{
    std::mt19937_64 rng(5);
    ImageWriter out(path, 13);
    write_zip(out, 50000, rng);
    out.random(size - out.position());
}

void write_plain_image(const fs::path& path, std::uint64_t size)
{
    ImageWriter out(path, 17);
    out.random(size);
}

// Adds the sizes to `bytes` without resetting it, so the caller starts it at 0. The total is later
// the data volume for the throughput of the cp script.
void write_trash(const fs::path& trash, bool quick, std::uint64_t& bytes)
{
    std::mt19937_64 rng(3);
    fs::create_directories(trash / "A001" / "small");
    const std::uint64_t large[] = {200, 350, 500};
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t size = large[i] * 1'000'000 / (quick ? 10 : 1);
        write_random_file(trash / "A001" / ("A001C00" + std::to_string(i + 1) + ".mov"), size, 100 + i);
        bytes += size;
    }
    for (int i = 0; i < 2000; ++i) {
        // Drawn evenly on a logarithmic scale, so small files dominate: half of them are expected
        // below 32 KiB, the geometric middle of 4 and 256 KiB. An even draw over the bytes would
        // put that point near 130 KiB.
        const double exponent = std::uniform_real_distribution<double>(std::log(4096.0), std::log(262144.0))(rng);
        const auto size = static_cast<std::uint64_t>(std::exp(exponent));
        // 100 files to a folder: numbers 0 to 99 go into f0, and 1900 to 1999 into f19.
        const fs::path folder = trash / "A001" / "small" / ("f" + std::to_string(i / 100));
        fs::create_directories(folder);
        write_random_file(folder / ("sidecar_" + std::to_string(i) + ".xml"), size, 1000 + i);
        bytes += size;
    }
}

// ------------------------------------------------------------- the runs

void drop_file(const fs::path& path)
{
    ::sync();
    // DONTNEED drops only clean pages, so the data has to be on disk before the advice is given;
    // pages still waiting to be written would stay cached and warm up a cold run. Offset and
    // length 0 stand for the whole file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void warm_file(const fs::path& path)
{
    std::vector<char> buffer(4 * MiB);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

struct ProgramRun {
    double wall = 0.0;
    // ru_maxrss, which Linux reports in KiB; the tables divide it by 1024 to print MiB.
    long peak_kib = 0;
    // The raw value from wait4, to be taken apart with WIFEXITED and WEXITSTATUS, not the exit
    // code itself.
    int status = 0;
    std::string output;   // standard output
};

// Runs tsvo with `arguments`, its output kept, and measures its wall time
// and its own peak resident memory.
ProgramRun run_tsvo(const std::vector<std::string>& arguments, const fs::path& scratch)
{
    const fs::path out_path = scratch / "tsvo.out";
    const fs::path err_path = scratch / "tsvo.err";
    const std::string program = tsvo_program().string();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `all`, so that vector must be complete before this
    // loop and stay unchanged until the fork. execv also needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    // The child sends its output to files, so no pipe has to be drained while the clock runs. If
    // execv fails it leaves through _exit, because exit() would run the handlers main registers
    // with atexit, including the one that removes the work folder, while the parent still needs
    // it.
    if (child == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    // The clock is read here, right after the child has ended and before its output is loaded.
    // wait4 reports the usage of this one child, so an earlier, larger run does not show up in the
    // peak.
    ProgramRun run{seconds_since(start), usage.ru_maxrss, status, {}};
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    // Exit codes 0 and 1 count as a usable run; a higher code or death by a signal ends the
    // benchmark with the program's error text. The number printed is the raw status, so exit code
    // 2 appears as 512.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::ifstream errors(err_path);
        std::stringstream message;
        message << errors.rdbuf();
        std::fprintf(stderr, "tsvo failed (%d): %s\n", status, message.str().c_str());
        std::exit(1);
    }
    return run;
}

struct Scan {
    ProgramRun run;
    std::string scan_id;
    std::size_t candidates = 0;
};

// Goes through run_tsvo, so only the program's run is timed and not the parsing. Output that is
// not JSON, or lacks a key, throws instead of passing as a scan without candidates.
Scan scan(const fs::path& project, const fs::path& source, const fs::path& scratch)
{
    Scan result{run_tsvo({"recover", "scan", project.string(), source.string(), "--mode", "quick", "--json"}, scratch),
                {}, 0};
    const nlohmann::json json = nlohmann::json::parse(result.run.output);
    result.scan_id = json.at("scan_id").get<std::string>();
    result.candidates = json.at("candidates").size();
    return result;
}

struct Restore {
    ProgramRun run;
    std::uint64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t failed = 0;
};

// Needs the id of an earlier scan in the same project. Files that could not be restored are only
// counted in `failed` and shown in the table; they do not stop the benchmark.
Restore restore(const fs::path& project, const fs::path& destination, const std::string& scan_id,
                const fs::path& scratch)
{
    fs::create_directories(destination);
    Restore result{run_tsvo({"recover", "restore", project.string(), destination.string(), "--scan", scan_id,
                             "--allow-same-drive", "--json"},
                            scratch),
                   0, 0, 0};
    const nlohmann::json json = nlohmann::json::parse(result.run.output);
    result.bytes = json.at("bytes_recovered").get<std::uint64_t>();
    result.files = json.at("recovered_files").get<std::int64_t>();
    result.failed = json.at("failed_files").get<std::int64_t>();
    return result;
}

double gb_per_second(std::uint64_t bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / 1e9 / seconds : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    double size_gib = 1.5;
    fs::path parent;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            quick = true;
            // Options apply in the order given: `--quick --size 2` makes a 2 GiB image with the
            // smaller clips and trash files, while `--size 2 --quick` goes back to 0.25 GiB.
            size_gib = 0.25;
        } else if (argument == "--size" && i + 1 < argc) {
            size_gib = std::atof(argv[++i]);
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else {
            std::fprintf(stderr, "usage: recovery_bench [--quick] [--size GIB] [--dir PARENT]\n");
            return 2;
        }
    }
    // Also catches text that is not a number, for which atof returns 0.
    if (size_gib <= 0.0) {
        std::fprintf(stderr, "--size must be positive\n");
        return 2;
    }
    if (parent.empty()) {
        parent = default_parent();
    }
    // Rounded down to whole MiB: 1.5 GiB gives 1,536 MiB, and 0.3 GiB gives 307 instead of 307.2.
    const auto image_size = static_cast<std::uint64_t>(size_gib * static_cast<double>(GiB)) / MiB * MiB;
    const std::uint64_t hostile_size = 256 * MiB;
    // The card image and the trash folder count twice, since a restored copy lies beside each of
    // them, and the three hostile-test images once; one GiB is headroom. By default that makes
    // about 7.3 GB, with --quick about 2.6 GB.
    const std::uint64_t needed = 2 * image_size + 3 * hostile_size + 2 * (quick ? 110 : 1100) * 1'000'000ULL + GiB;
    if (free_bytes(parent) < needed) {
        std::fprintf(stderr, "not enough free space under %s (%.1f GB needed)\n", parent.c_str(),
                     static_cast<double>(needed) / 1e9);
        return 1;
    }
    std::printf("recovery_bench%s: image %.2f GiB under %s (%s, %s)\n", quick ? " --quick" : "", size_gib,
                parent.c_str(), file_system_name(file_system_type(parent)),
                memory_backed(parent) ? "MEMORY-BACKED: cold runs mean little" : "disk-backed");

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    const fs::path root = make_work_folder(parent, "tsvo-recovery-bench");
    // Set before the handler is registered. With atexit the folder is also removed when a helper
    // such as run_tsvo or ImageWriter gives up through std::exit.
    work_root = root;
    std::atexit(remove_work_root);
    ::setenv("TESSIVAR_FILE_VEXO_DATA_ROOT", (root / "state").c_str(), 1);
    const fs::path scratch = root / "scratch";
    const fs::path project = root / "project";
    fs::create_directories(scratch);
    fs::create_directories(project);
    run_tsvo({"init", project.string(), "--name", "Recovery Bench"}, scratch);

    auto start = Clock::now();
    const fs::path image = root / "card.img";
    write_card_image(image, image_size, quick);
    const fs::path plain = root / "plain.img";
    const fs::path dense = root / "dense.img";
    const fs::path zip = root / "zip50000.img";
    write_plain_image(plain, hostile_size);
    write_dense_image(dense, hostile_size);
    write_zip_image(zip, hostile_size);
    std::uint64_t trash_bytes = 0;
    const fs::path volume = root / "volume";
    write_trash(volume / ".Trashes", quick, trash_bytes);
    ::sync();
    std::printf("  data written in %.1f s\n", seconds_since(start));
    stop_if_interrupted();
    std::vector<Goal> goals;

    // Discovery against reading the medium at all.
    std::printf("\n  discovery of %.2f GB, quick mode:\n", static_cast<double>(image_size) / 1e9);
    std::printf("    %-6s %-22s %9s %8s %11s\n", "cache", "run", "seconds", "GB/s", "candidates");
    const std::string cat = "cat " + quoted(image) + " > /dev/null";
    Scan last_scan;
    for (const bool cold : {true, false}) {
        // Called before each of the two commands: whichever reads the image first leaves it in the
        // page cache, so a cold scan right after `cat` would otherwise be measured warm.
        const auto prepare = [&] { cold ? drop_file(image) : warm_file(image); };
        prepare();
        const Timing read = run_timed(cat);
        prepare();
        last_scan = scan(project, image, scratch);
        stop_if_interrupted();
        const char* cache = cold ? "cold" : "warm";
        std::printf("    %-6s %-22s %9.2f %8.2f\n", cache, "cat", read.wall, gb_per_second(image_size, read.wall));
        std::printf("    %-6s %-22s %9.2f %8.2f %11zu   (peak %ld MiB)\n", cache, "tsvo recover scan",
                    last_scan.run.wall, gb_per_second(image_size, last_scan.run.wall), last_scan.candidates,
                    last_scan.run.peak_kib / 1024);
        std::printf("    %-6s ratio scan / cat: %.2fx\n", cache, last_scan.run.wall / read.wall);
        // The warm ratio gets a limit of 1e9 to mark it as having no goal; the filter before
        // report_goals takes it out again.
        goals.push_back({std::string("discovery / cat, ") + cache, last_scan.run.wall / read.wall, cold ? 1.5 : 1e9});
    }
    std::fflush(stdout);

    // Untrusted layouts against a plain image of the same size.
    std::printf("\n  untrusted layouts, 256 MiB each, warm:\n");
    std::printf("    %-30s %9s %11s %10s %8s\n", "image", "seconds", "candidates", "peak MiB", "ratio");
    double plain_seconds = 0.0;
    // The plain image must stay first, because its time is the divisor for the other two.
    for (const auto& [path, label] : std::vector<std::pair<fs::path, std::string>>{
             {plain, "plain (random bytes)"}, {dense, "JPEG+ZIP headers, no footers"}, {zip, "ZIP of 50,000 entries"}}) {
        warm_file(path);
        const Scan result = scan(project, path, scratch);
        stop_if_interrupted();
        // Zero stands for "not measured yet", so the first scan sets the base and gets a ratio of
        // 1.00. If plain takes 0.40 s and dense 1.00 s, dense shows 2.50x and stays within the
        // limit of 3.
        if (plain_seconds == 0.0) {
            plain_seconds = result.run.wall;
        }
        const double ratio = result.run.wall / plain_seconds;
        std::printf("    %-30s %9.2f %11zu %10ld %7.2fx\n", label.c_str(), result.run.wall, result.candidates,
                    result.run.peak_kib / 1024, ratio);
        if (path != plain) {
            goals.push_back({"untrusted / plain, " + label, ratio, 3.0});
        }
    }
    std::fflush(stdout);

    // Restore of whole files against cp + sync + sha256sum.
    const Scan trash_scan = scan(project, volume, scratch);
    std::printf("\n  restore of a trash folder: %zu files, %.1f MB\n", trash_scan.candidates,
                static_cast<double>(trash_bytes) / 1e6);
    std::printf("    %-6s %-40s %9s %8s\n", "cache", "run", "seconds", "MB/s");
    const fs::path trash = volume / ".Trashes";
    for (const bool cold : {true, false}) {
        const auto prepare = [&] {
            ::sync();
            cold ? drop_tree(volume) : read_tree(volume);
        };
        const fs::path restored = root / "restored";
        prepare();
        const Restore ours = restore(project, restored, trash_scan.scan_id, scratch);
        // Removed outside the timed part, so that the warm pass again restores into an empty
        // folder and the space is free for the copy.
        fs::remove_all(restored);
        stop_if_interrupted();
        // This folder must not exist when cp starts. cp -r would otherwise place the tree one
        // level deeper, as copied/.Trashes, and the relative names in the list of sums would not
        // be found.
        const fs::path copied = root / "copied";
        const fs::path sums = root / "sums.sha256";
        prepare();
        // --reflink=never forces the data to be copied where the file system could merely share
        // the blocks. The sums are taken from inside the source with relative names such as
        // ./A001/A001C001.mov, so the same list can be checked from inside the copy.
        const Timing theirs = run_timed("cp -r --reflink=never " + quoted(trash) + " " + quoted(copied) + " && sync && cd "
                                        + quoted(trash) + " && find . -type f -print0 | xargs -0 sha256sum > "
                                        + quoted(sums) + " && cd " + quoted(copied) + " && sha256sum -c --quiet "
                                        + quoted(sums));
        fs::remove_all(copied);
        stop_if_interrupted();
        const char* cache = cold ? "cold" : "warm";
        std::printf("    %-6s %-40s %9.2f %8.1f   (%lld restored, %lld failed)\n", cache, "tsvo recover restore",
                    ours.run.wall, static_cast<double>(ours.bytes) / 1e6 / ours.run.wall,
                    static_cast<long long>(ours.files), static_cast<long long>(ours.failed));
        // The script's rate uses the bytes write_trash created, the restore's the bytes tsvo
        // reports as recovered; the two rates compare directly only when everything was restored.
        // The ratio below uses the times alone.
        std::printf("    %-6s %-40s %9.2f %8.1f\n", cache, "cp + sync + sha256sum + sha256sum -c", theirs.wall,
                    static_cast<double>(trash_bytes) / 1e6 / theirs.wall);
        std::printf("    %-6s ratio restore / script: %.2fx\n", cache, ours.run.wall / theirs.wall);
        goals.push_back({std::string("restore / cp+sync+sha256sum, ") + cache, ours.run.wall / theirs.wall, 1.0});
    }

    // Carved candidates of the card image.
    {
        const fs::path carved = root / "carved";
        warm_file(image);
        // `last_scan` still holds the warm scan, the second and last pass of the discovery loop,
        // so its id and its candidate count belong together.
        const Restore ours = restore(project, carved, last_scan.scan_id, scratch);
        std::printf("\n  restore of the image's %zu carved candidates, warm: %lld files, %.1f MB in %.2f s, "
                    "%.1f MB/s (no goal)\n",
                    last_scan.candidates, static_cast<long long>(ours.files), static_cast<double>(ours.bytes) / 1e6,
                    ours.run.wall, static_cast<double>(ours.bytes) / 1e6 / ours.run.wall);
        fs::remove_all(carved);
    }

    std::printf("\n");
    std::vector<Goal> with_limits;
    for (const Goal& goal : goals) {
        // Drops the entries marked with 1e9 as having no goal; the real limits are 1.0, 1.5 and
        // 3.0.
        if (goal.limit < 1e8) {
            with_limits.push_back(goal);
        }
    }
    report_goals(with_limits);
    return 0;
}

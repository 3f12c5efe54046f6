/*
 * Collects path-like strings from the text members of a ZIP archive. The size of the central
 * directory is first read straight from the end of the file, so that libzip is asked to open only
 * an archive whose directory is within the read limit. Members are then inflated one at a time in
 * memory and their tokens merged into one sorted list. A failure on the way drops everything
 * gathered, and the file's own project text is scanned instead.
 */
#include "services/project_files/archive_parser.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

#include <zip.h>

#include "core/text.hpp"
#include "services/project_files/path_tokens.hpp"
#include "services/project_files/project_text.hpp"
#include "services/project_files/reference_categories.hpp"

namespace tsvo::project_files {

namespace {

constexpr std::uint32_t END_OF_DIRECTORY = 0x06054b50;

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// the int it promotes to. The bytes 50 4B 05 06 give 0x06054b50 whatever the host's byte order.
std::uint32_t little_endian_32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The size of the central directory the end record announces; nothing
// when there is no end record (not a ZIP archive) or it is a ZIP64 one.
std::optional<std::uint64_t> central_directory_size(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    // The end record takes 22 bytes and may be followed by a comment of up to 65535, so it starts
    // within the last 65557 bytes.
    const std::streamoff tail = std::min<std::streamoff>(size, 22 + 65535);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    if (!in.read(bytes.data(), tail)) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Searched backwards, so the last signature wins. Starting 22 bytes before the end keeps the
    // size field at offset 12 inside the buffer; with fewer than 22 bytes the loop never runs.
    for (std::streamoff at = tail - 22; at >= 0; --at) {
        if (little_endian_32(data + at) == END_OF_DIRECTORY) {
            const std::uint32_t directory = little_endian_32(data + at + 12);
            if (directory == 0xFFFFFFFFu) {
                return std::nullopt;
            }
            return directory;
        }
    }
    return std::nullopt;
}

bool is_text_member(const QString& name)
{
    const QString extension = casefold(reference_extension(name));
    return extension == QStringLiteral(".txt") || extension == QStringLiteral(".json") ||
           extension == QStringLiteral(".xml");
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};

} // namespace

std::optional<QStringList> archive_member_tokens(const std::filesystem::path& file)
{
    const auto directory = central_directory_size(file);
    if (!directory || *directory > PROJECT_READ_LIMIT) {
        return std::nullopt;
    }
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(file.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        return std::nullopt;
    }
    // Members of every kind count, so a text member at index 250 or later is not looked at.
    const zip_int64_t entries = std::min<zip_int64_t>(zip_get_num_entries(archive.get(), 0), ARCHIVE_MEMBER_LIMIT);
    QStringList tokens;
    std::string text;
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &status) != 0 ||
            !(status.valid & ZIP_STAT_NAME)) {
            return std::nullopt;
        }
        if (!is_text_member(decode_dropping_invalid(status.name))) {
            continue;
        }
        // Tested after the name, so an encrypted member of another kind does not end the reading.
        if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method != ZIP_EM_NONE) {
            return std::nullopt;
        }
        const std::unique_ptr<zip_file_t, MemberCloser> member(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!member) {
            return std::nullopt;
        }
        // Read to the budget only, whatever the header says the size is.
        text.assign(ARCHIVE_MEMBER_TEXT_LIMIT, '\0');
        std::size_t filled = 0;
        // zip_fread may return less than asked for, so it is repeated until the budget is full or
        // it returns 0.
        while (filled < text.size()) {
            const zip_int64_t got = zip_fread(member.get(), text.data() + filled, text.size() - filled);
            if (got < 0) {
                return std::nullopt;
            }
            if (got == 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        text.resize(filled);
        tokens += extract_path_tokens(decode_dropping_invalid(text));
    }
    // Each member's tokens come sorted, but the joined list may not be, and unique drops only
    // neighbouring equals.
    std::sort(tokens.begin(), tokens.end(), code_point_less);
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

std::vector<ParsedReference> parse_archive_project(const std::filesystem::path& file)
{
    const QString usage = QStringLiteral("Archive Project Parser");
    auto tokens = archive_member_tokens(file);
    // An archive that was read but held no paths gives an empty list, not this fallback.
    if (!tokens) {
        tokens = extract_path_tokens(read_project_text(file));
    }
    std::vector<ParsedReference> references;
    for (const QString& token : *tokens) {
        references.push_back({token, usage, std::nullopt});
    }
    return references;
}

} // namespace tsvo::project_files

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace tsvo::project_files {

// The most of any project file that is ever read, and the most that gzip
// data may inflate to: project files come from other machines and other
// people, so no file can make a read take unbounded memory.
inline constexpr std::size_t PROJECT_READ_LIMIT = 64'000'000;

// The first `limit` bytes of a regular file. Anything else (missing, a
// folder, a FIFO or a device, judged after opening without blocking) or a
// read error gives nothing.
std::optional<std::string> read_leading_bytes(const std::filesystem::path& path,
                                              std::size_t limit = PROJECT_READ_LIMIT);

// The text of gzip data (members read one after another) inflated to at
// most `limit` bytes (the text from its beginning when it would be
// longer); nothing when the data is not gzip or is damaged before any
// text came out.
std::optional<std::string> gunzip_bounded(const std::string& bytes, std::size_t limit = PROJECT_READ_LIMIT);

// The text of a project file: its first bytes, inflated when they are gzip
// (the raw bytes when inflating fails), decoded as UTF-8 with undecodable
// bytes dropped. An unreadable file gives empty text.
QString read_project_text(const std::filesystem::path& path);

// UTF-8 decoding that drops what cannot be decoded.
QString decode_dropping_invalid(const std::string& bytes);

// The same, fed a block at a time: a sequence cut by the end of a block is
// completed by the next one, so the text equals that of the whole.
class DroppingDecoder {
public:
    // Appends the text of `bytes` to `text`; `last` for the final block.
    void feed(std::string_view bytes, bool last, QString& text);

private:
    std::string carry_;
};

// The first `limit` bytes of a regular file (as read_leading_bytes takes
// them), decoded as UTF-8 with undecodable bytes dropped, without gzip
// detection; read and decoded a block at a time. Empty when unreadable.
QString read_leading_text(const std::filesystem::path& path, std::size_t limit = PROJECT_READ_LIMIT);

} // namespace tsvo::project_files

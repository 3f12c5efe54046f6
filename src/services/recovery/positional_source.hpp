#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "utilities/file_descriptor.hpp"

namespace tsvo {

// Read-only random access to a disk image or device. read_at fills as much
// of `into` as it can from `offset` and returns the count; 0 means nothing
// is left there.
class PositionalSource {
public:
    virtual ~PositionalSource() = default;
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::byte> into) = 0;
    virtual std::uint64_t size() const = 0;
    // A hint that [offset, offset + length) is read next; sources that can
    // start reading it in the background do.
    virtual void prefetch(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
};

// Bytes held in memory; counts what it hands out so callers can check how
// much a reader asked for.
class MemorySource : public PositionalSource {
public:
    explicit MemorySource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read_at(std::uint64_t offset, std::span<std::byte> into) override;
    std::uint64_t size() const override { return bytes_.size(); }

    std::uint64_t bytes_served() const { return bytes_served_; }

private:
    std::vector<std::byte> bytes_;
    std::uint64_t bytes_served_ = 0;
};

// A file or device opened read-only (without updating its access time when
// the system allows it). size() is what fstat reports, 0 for most devices.
// Failures are OsError naming the file, with the system's message.
class FileSource : public PositionalSource {
public:
    explicit FileSource(const std::filesystem::path& path);

    std::size_t read_at(std::uint64_t offset, std::span<std::byte> into) override;
    std::uint64_t size() const override { return size_; }
    void prefetch(std::uint64_t offset, std::uint64_t length) override;

private:
    std::filesystem::path path_;   // named by read failures
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
};

} // namespace tsvo
